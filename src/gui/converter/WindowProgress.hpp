#pragma once

// The conversion's progress as the window shows it. The conversion calls it
// on its worker thread; the texts are handed to the window's thread, where
// the latest of each is shown (a burst of tiles costs one repaint, not one
// per tile). The pause before the final build is asked on the window's
// thread while the conversion waits for the answer.

#include "conversion/ConversionProgress.hpp"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace orvane::gui {

class WindowProgress final : public conversion::ConversionProgress {
public:
    /// What the window does with the reports, on its own thread.
    struct Display {
        std::function<void(const QString&)> status; // the source file's name
        std::function<void(const QString&)> datum;  // beside "Used datum:"
        std::function<void(const QString&)> label;  // the progress label
        std::function<void()> pause;                // asks the pause question; returns when answered
    };

    /// Reports go to `receiver`'s thread. `cancel` is the Cancel button's
    /// flag; `abandon` is set when the window goes away, which ends a wait
    /// for the pause question as a cancel.
    WindowProgress(QObject* receiver, Display display, const std::atomic<bool>& cancel,
                   const std::atomic<bool>& abandon);

    /// Called on the worker after every tile (tests act at a known point).
    void SetTileCutObserver(std::function<void()> observer) { m_tileCutObserver = std::move(observer); }

    void Status(std::string_view text) override;
    void Datum(std::string_view caption) override;
    void Label(std::string_view text) override;
    void TileCut(std::int64_t doneAtLevel, std::int64_t totalAtLevel, std::int32_t level, std::int64_t doneOverall,
                 std::int64_t totalOverall) override;
    bool CancelRequested() override;
    void PauseBeforeBuild() override;

private:
    struct Pending {
        std::mutex lock;
        std::optional<QString> status, datum, label;
        bool posted = false;
    };

    void Post();

    QPointer<QObject> m_receiver;
    std::shared_ptr<const Display> m_display;
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
    const std::atomic<bool>& m_cancel;
    const std::atomic<bool>& m_abandon;
    std::function<void()> m_tileCutObserver;
};

} // namespace orvane::gui
