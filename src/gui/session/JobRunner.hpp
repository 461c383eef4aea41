#pragma once

// The window's long jobs (conversion, GoogleMV export, imports, assembly,
// GeoTIFF export, region compile), one at a time across the whole window,
// each on a worker thread so that the window keeps answering.
//
// Life of a job:
//   submitted -> waiting   (another job runs, or others wait before it)
//             -> starting  (its turn: Job::start runs on the window's thread
//                           and returns the work, reading the settings now)
//   starting  -> running   (the work runs on the worker)
//             -> ended     (start threw an Error: Failed, nothing ran)
//   running   -> ended     (Job::ended runs on the window's thread after the
//                           worker has been joined; then the next waiting
//                           job starts)
//   waiting   -> dropped   (DropWaitingOf: its client left the bus, and
//                           nobody is told; DropAllWaiting: the window
//                           closes, and its `ended` hears Cancelled)
//
// Every job has a JobControl of its own: its Cancel flag and the flag that
// tells it the window has gone. Nothing another caller does touches a job
// that runs or waits, and Job::ended is called exactly once for every job
// that is not dropped with its client.
//
// The work returns normally, throws orvane::Cancelled for the user's Cancel,
// or throws an error whose text the window shows (std::bad_alloc reads "out
// of memory").

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace orvane::gui {

enum class JobKind {
    Conversion,     // into a package
    GoogleMvExport, // into the GoogleMV cache
    OziImport,      // a conversion into a custom layer
    Assembly,
    PackageImport,
    GeoTiffExport,
    RegionCompile,
};

/// Whether the converter page's progress page belongs to this job.
constexpr bool IsConversion(JobKind kind)
{
    return kind == JobKind::Conversion || kind == JobKind::GoogleMvExport || kind == JobKind::OziImport;
}

enum class JobEnd { Succeeded, Cancelled, Failed };

/// The flags one job's work looks at, from any thread.
struct JobControl {
    /// The user's Cancel (or the window closing).
    std::atomic<bool> cancel{false};
    /// The window is going away: nothing will answer a question any more.
    std::atomic<bool> abandoned{false};
    bool Stopping() const { return cancel.load() || abandoned.load(); }
};

struct Job {
    JobKind kind = JobKind::Conversion;
    /// Who asked: an automation client's bus name, or empty for the user.
    QString owner;
    /// On the window's thread when the job's turn comes: takes what the job
    /// needs (the settings as they are now) and returns the work for the
    /// worker. An Error thrown here ends the job as Failed with its text.
    std::function<std::function<void()>(const std::shared_ptr<JobControl>& control)> start;
    /// On the window's thread when the job has ended: how, and the error's
    /// text when it failed.
    std::function<void(JobEnd end, const QString& errorText)> ended;
};

class JobRunner : public QObject {
    Q_OBJECT

public:
    explicit JobRunner(QObject* parent = nullptr);
    /// Cancels the running job, tells it the window has gone and waits for
    /// its worker. Waiting jobs are dropped without their `ended`.
    ~JobRunner() override;

    /// Starts `job` when nothing runs or waits, else puts it at the end of
    /// the queue.
    void Submit(Job job);

    bool Running() const { return m_running.has_value(); }
    std::optional<JobKind> RunningKind() const { return m_running; }
    std::size_t WaitingCount() const { return m_waiting.size(); }

    /// Asks the running job to stop; waiting jobs are not touched.
    void CancelRunning();
    /// Drops the waiting jobs of `owner` without calling their `ended`.
    void DropWaitingOf(const QString& owner);
    /// Drops every waiting job; each one's `ended` is told it was cancelled.
    void DropAllWaiting();

signals:
    /// A job's work begins on the worker.
    void JobStarted(orvane::gui::JobKind kind);
    /// A job ended (after its `ended` ran).
    void JobFinished(orvane::gui::JobKind kind, orvane::gui::JobEnd end);
    /// The runner became busy or idle.
    void RunningChanged(bool running);

private:
    void StartNext();
    void Launch(Job job);
    void WorkerEnded(JobEnd end, const QString& errorText);

    std::deque<Job> m_waiting;
    std::optional<JobKind> m_running;
    std::function<void(JobEnd, const QString&)> m_ended;
    std::shared_ptr<JobControl> m_control;
    std::thread m_worker;
    bool m_startScheduled = false;
};

} // namespace orvane::gui
