#include "converter/JobRunner.hpp"

#include "util/Error.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/Texts.hpp"

#include <QMetaObject>

#include <exception>
#include <sys/resource.h>
#include <unistd.h>

namespace orvane::gui {

namespace {

/// Scheduling niceness of a job's threads: the window's thread keeps about
/// three times their share of a busy processor.
constexpr int kJobNiceness = 5;

} // namespace

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

JobRunner::~JobRunner()
{
    if (m_worker.joinable()) m_worker.join();
}

bool JobRunner::Start(std::function<void()> job)
{
    if (m_running) return false;
    if (m_worker.joinable()) m_worker.join();
    m_running = true;
    m_worker = std::thread([this, job = std::move(job)] {
        // The job and the threads it starts (they inherit this) yield to the
        // window's thread when the processors are busy.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kJobNiceness);
        JobEnd end = JobEnd::Succeeded;
        QString errorText;
        try {
            job();
        } catch (const Cancelled&) {
            end = JobEnd::Cancelled;
        } catch (const std::bad_alloc&) {
            end = JobEnd::Failed;
            errorText = FromUtf8(msg::kJobOutOfMemory);
        } catch (const std::exception& e) {
            end = JobEnd::Failed;
            errorText = QString::fromUtf8(e.what());
        } catch (...) {
            end = JobEnd::Failed;
            errorText = FromUtf8(msg::kJobUnknownFailure);
        }
        QMetaObject::invokeMethod(
            this, [this, end, errorText] { JoinWorker(end, errorText); }, Qt::QueuedConnection);
    });
    return true;
}

void JobRunner::JoinWorker(JobEnd end, const QString& errorText)
{
    if (m_worker.joinable()) m_worker.join();
    m_running = false;
    emit Finished(end, errorText);
}

} // namespace orvane::gui
