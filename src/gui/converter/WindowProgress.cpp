/*
 * Carries a conversion's reports from its worker thread to the window's thread and coalesces them.
 * Each report stores the latest status, datum or label in the shared Pending block under its mutex
 * and posts a queued call only if none is pending; that call takes all stored texts and passes
 * them to the Display callbacks. Cancel is read from two atomic flags. The pause question is
 * posted to the window's thread and its answer is polled so the wait can end when the window is
 * abandoned.
 */
#include "converter/WindowProgress.hpp"

#include "util/Error.hpp"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <future>

namespace orvane::gui {

namespace {

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Polling interval of the pause wait: an abandoned window is noticed within about 50 ms.
constexpr std::chrono::milliseconds kAbandonCheck{50};

} // namespace

WindowProgress::WindowProgress(QObject* receiver, Display display, const std::atomic<bool>& cancel,
                               const std::atomic<bool>& abandon)
    : m_receiver(receiver), m_display(std::make_shared<const Display>(std::move(display))), m_cancel(cancel),
      m_abandon(abandon)
{}

void WindowProgress::Status(std::string_view text)
{
    {
        const std::lock_guard lock(m_pending->lock);
        // Overwrites a text not yet shown, so only the newest one reaches the window.
        m_pending->status = FromUtf8(text);
    }
    Post();
}

void WindowProgress::Datum(std::string_view caption)
{
    {
        const std::lock_guard lock(m_pending->lock);
        m_pending->datum = FromUtf8(caption);
    }
    Post();
}

void WindowProgress::Label(std::string_view text)
{
    {
        const std::lock_guard lock(m_pending->lock);
        m_pending->label = FromUtf8(text);
    }
    Post();
}

void WindowProgress::TileCut(std::int64_t, std::int64_t, std::int32_t, std::int64_t, std::int64_t)
{
    // The tile counts are ignored; only the observer, if any, is told.
    if (m_tileCutObserver) m_tileCutObserver();
}

bool WindowProgress::CancelRequested()
{
    // Either the Cancel button or the window's going away stops the conversion.
    return m_cancel.load() || m_abandon.load();
}

void WindowProgress::Post()
{
    {
        const std::lock_guard lock(m_pending->lock);
        // A call already queued has not yet cleared posted, so it still reads the text just stored
        // under this same lock.
        if (m_pending->posted) return;
        m_pending->posted = true;
    }
    QObject* receiver = m_receiver.data();
    // Once the receiver is destroyed, QPointer yields null and nothing is posted.
    if (!receiver) return;
    QMetaObject::invokeMethod(
        receiver,
        [pending = m_pending, display = m_display] {
            std::optional<QString> status, datum, label;
            {
                const std::lock_guard lock(pending->lock);
                // swap leaves each pending slot empty, so a text is shown once.
                status.swap(pending->status);
                datum.swap(pending->datum);
                label.swap(pending->label);
                pending->posted = false;
            }
            // The callbacks run after the lock is released, so the worker never waits on the mutex
            // while the window updates.
            if (status && display->status) display->status(*status);
            if (datum && display->datum) display->datum(*datum);
            if (label && display->label) display->label(*label);
        },
        Qt::QueuedConnection);
}

void WindowProgress::PauseBeforeBuild()
{
    QObject* receiver = m_receiver.data();
    // Without a receiver or a pause callback, the conversion goes on without asking.
    if (!receiver || !m_display->pause) return;
    // The promise is shared with the queued call because this function may leave by Cancelled
    // before that call runs.
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> done = answered->get_future();
    QMetaObject::invokeMethod(
        receiver,
        [answered, display = m_display] {
            display->pause();
            answered->set_value();
        },
        Qt::QueuedConnection);
    // Only the abandon flag ends this wait; the Cancel flag is not checked here.
    while (done.wait_for(kAbandonCheck) != std::future_status::ready)
        if (m_abandon.load()) throw Cancelled();
    // A window that went away drops the question unanswered.
    if (m_abandon.load()) throw Cancelled();
}

} // namespace orvane::gui
