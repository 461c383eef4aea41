#pragma once

// Hands values from a worker thread to the window's thread, where only the
// latest one is delivered: a burst of values (tile after tile of a
// conversion, a compile's queue length, GPS fixes) costs one call on the
// window's thread, not one per value.
//
// Post may be called from any thread. The delivery runs on `receiver`'s
// thread; `receiver` must outlive every Post (the job or receiver thread
// that posts is joined before it goes). A delivery still on its way when
// `receiver` goes is dropped with it.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane::gui {

template <class Value>
class LatestValuePoster {
public:
    LatestValuePoster(QObject* receiver, std::function<void(const Value&)> deliver)
        : m_receiver(receiver), m_shared(std::make_shared<Shared>())
    {
        m_shared->deliver = std::move(deliver);
    }

    void Post(Value value)
    {
        {
            const std::lock_guard lock(m_shared->lock);
            m_shared->pending = std::move(value);
            if (m_shared->posted) return;
            m_shared->posted = true;
        }
        QMetaObject::invokeMethod(
            m_receiver,
            [shared = m_shared] {
                std::optional<Value> latest;
                {
                    const std::lock_guard lock(shared->lock);
                    latest.swap(shared->pending);
                    shared->posted = false;
                }
                if (latest) shared->deliver(*latest);
            },
            Qt::QueuedConnection);
    }

private:
    struct Shared {
        std::mutex lock;
        std::optional<Value> pending;
        bool posted = false;
        std::function<void(const Value&)> deliver;
    };

    QObject* m_receiver;
    std::shared_ptr<Shared> m_shared;
};

} // namespace orvane::gui
