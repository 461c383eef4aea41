#pragma once

// Short requests of the window that must not wait on its thread: the update
// check, the position-service poll, the start-up registration. One rule for
// all of them:
//  - Run starts the work on a thread of its own at once. The work gets a
//    stop flag and hands it to whatever may block (an HTTP transfer ends
//    when it is set).
//  - What the work returns is handed to `deliver` on the window's thread.
//  - When the helper goes (the window closes), every request still running
//    is told to stop and waited for; a result not yet delivered is dropped.
// Long jobs go through the JobRunner instead.

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

namespace orvane::gui {

class ShortRequests : public QObject {
    Q_OBJECT

public:
    using StopFlag = std::atomic<bool>;

    explicit ShortRequests(QObject* parent = nullptr);
    /// Tells every running request to stop and waits for it.
    ~ShortRequests() override;

    /// Runs `work` on a thread of its own; its result goes to `deliver` on
    /// this object's thread.
    template <class Result>
    void Run(std::function<Result(const StopFlag& stop)> work, std::function<void(Result)> deliver)
    {
        Start([this, work = std::move(work), deliver = std::move(deliver)](std::uint64_t id, const StopFlag& stop) {
            Result result = work(stop);
            QMetaObject::invokeMethod(
                this,
                [this, id, deliver, result = std::move(result)]() mutable {
                    Finished(id);
                    deliver(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    /// Runs `work`, which hands nothing back.
    void Run(std::function<void(const StopFlag& stop)> work);

    /// Requests whose thread has not been waited for yet.
    std::size_t Running() const { return m_requests.size(); }

private:
    struct Request {
        std::shared_ptr<StopFlag> stop;
        std::thread thread;
    };

    void Start(std::function<void(std::uint64_t id, const StopFlag& stop)> body);
    /// Waits for the request's thread, which has done its work.
    void Finished(std::uint64_t id);

    std::map<std::uint64_t, Request> m_requests;
    std::uint64_t m_nextId = 0;
};

} // namespace orvane::gui
