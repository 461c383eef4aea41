#pragma once

// One long job at a time (a conversion, an assembly, an import) on a worker
// thread, so that the window keeps answering while it runs. The job is a
// function that returns normally, throws orvane::Cancelled for the user's
// Cancel, or throws an error whose text the window shows; Finished reports
// which, on the window's thread, after the worker has been joined.

#include <QObject>
#include <QString>

#include <functional>
#include <thread>

namespace orvane::gui {

enum class JobEnd { Succeeded, Cancelled, Failed };

class JobRunner : public QObject {
    Q_OBJECT

public:
    explicit JobRunner(QObject* parent = nullptr);
    /// Waits for a running job.
    ~JobRunner() override;

    /// Starts `job` unless one runs; returns whether it started. `job`
    /// must not touch widgets: it reports through thread-safe means.
    bool Start(std::function<void()> job);
    bool Running() const { return m_running; }

signals:
    /// The job ended; `errorText` is set when it failed.
    void Finished(orvane::gui::JobEnd end, const QString& errorText);

private:
    void JoinWorker(JobEnd end, const QString& errorText);

    std::thread m_worker;
    bool m_running = false;
};

} // namespace orvane::gui
