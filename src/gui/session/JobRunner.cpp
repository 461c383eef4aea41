#include "session/JobRunner.hpp"

#include "session/Texts.hpp"
#include "util/Error.hpp"
#include "util/msg/DesktopProgram.hpp"

#include <QMetaObject>

#include <exception>
#include <sys/resource.h>
#include <unistd.h>

namespace orvane::gui {

namespace {

/// Scheduling niceness of a job's threads: the window's thread keeps about
/// three times their share of a busy processor.
constexpr int kJobNiceness = 5;

/// Runs `work`, sorting what it throws into how the job ended.
std::pair<JobEnd, QString> RunWork(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Cancelled&) {
        return {JobEnd::Cancelled, {}};
    } catch (const std::bad_alloc&) {
        return {JobEnd::Failed, FromUtf8(msg::kJobOutOfMemory)};
    } catch (const std::exception& e) {
        return {JobEnd::Failed, QString::fromUtf8(e.what())};
    } catch (...) {
        return {JobEnd::Failed, FromUtf8(msg::kJobUnknownFailure)};
    }
    return {JobEnd::Succeeded, {}};
}

} // namespace

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

JobRunner::~JobRunner()
{
    m_waiting.clear();
    if (m_control) {
        m_control->abandoned = true;
        m_control->cancel = true;
    }
    if (m_worker.joinable()) m_worker.join();
}

void JobRunner::Submit(Job job)
{
    m_waiting.push_back(std::move(job));
    if (!Running() && !m_startScheduled) StartNext();
}

void JobRunner::StartNext()
{
    m_startScheduled = false;
    while (!Running() && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        Launch(std::move(job));
    }
}

void JobRunner::Launch(Job job)
{
    auto control = std::make_shared<JobControl>();
    std::function<void()> work;
    try {
        work = job.start(control);
    } catch (const Error& e) {
        if (job.ended) job.ended(JobEnd::Failed, QString::fromUtf8(e.what()));
        return;
    }
    if (m_worker.joinable()) m_worker.join();
    m_running = job.kind;
    m_ended = std::move(job.ended);
    m_control = std::move(control);
    emit RunningChanged(true);
    emit JobStarted(job.kind);
    m_worker = std::thread([this, work = std::move(work)] {
        // The job and the threads it starts (they inherit this) yield to the
        // window's thread when the processors are busy.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kJobNiceness);
        const auto [end, errorText] = RunWork(work);
        QMetaObject::invokeMethod(
            this, [this, end, errorText] { WorkerEnded(end, errorText); }, Qt::QueuedConnection);
    });
}

void JobRunner::WorkerEnded(JobEnd end, const QString& errorText)
{
    if (m_worker.joinable()) m_worker.join();
    const JobKind kind = *m_running;
    m_running.reset();
    m_control.reset();
    std::function<void(JobEnd, const QString&)> ended = std::move(m_ended);
    m_ended = nullptr;
    // The next waiting job starts once this one's end has been handled (a
    // message it shows may run an event loop of its own meanwhile).
    if (!m_waiting.empty()) {
        m_startScheduled = true;
        QMetaObject::invokeMethod(this, &JobRunner::StartNext, Qt::QueuedConnection);
    }
    emit RunningChanged(false);
    if (ended) ended(end, errorText);
    emit JobFinished(kind, end);
}

void JobRunner::CancelRunning()
{
    if (m_control) m_control->cancel = true;
}

void JobRunner::DropWaitingOf(const QString& owner)
{
    std::erase_if(m_waiting, [&owner](const Job& job) { return job.owner == owner; });
}

void JobRunner::DropAllWaiting()
{
    std::deque<Job> dropped;
    dropped.swap(m_waiting);
    for (Job& job : dropped)
        if (job.ended) job.ended(JobEnd::Cancelled, {});
}

} // namespace orvane::gui
