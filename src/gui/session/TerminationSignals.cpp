/*
 * Turns SIGTERM, SIGINT and SIGHUP into Received through a pipe. The handler writes the signal's
 * number as one byte into the non-blocking pipe. A QSocketNotifier on the read end wakes the event
 * loop, and ReadPipe drains the bytes and emits one Received per byte. The global write end is how
 * the handler finds the pipe, and the destructor puts the saved handlers back before clearing it
 * and closing both ends.
 */
#include "session/TerminationSignals.hpp"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::gui {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

/// The write end of the live object's pipe; -1 when there is none.
std::atomic<int> g_writeEnd{-1};

extern "C" void WriteSignalNumber(int signalNumber)
{
    // errno is saved and put back because write may change it under whatever code the signal
    // interrupted.
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        // Only the low byte is written; the three numbers handled here all fit in it.
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1); // a full pipe has enough to wake us
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // On failure no handler is installed, and the destructor's check on m_pipe[0] skips the
    // cleanup.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return; // the signals keep their default action
    g_writeEnd.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
    struct sigaction action = {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that the handler interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &m_previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (m_pipe[0] < 0) return;
    // The handlers are put back first, so a later signal never writes into a pipe that is being
    // closed.
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
    g_writeEnd.store(-1);
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignals::ReadPipe()
{
    unsigned char bytes[16];
    ssize_t got = 0;
    // The read end is non-blocking: once the pipe is empty, read returns -1 and the loop ends. The
    // pipe is drained 16 bytes at a time.
    while ((got = ::read(m_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < got; ++i) emit Received(bytes[i]);
}

} // namespace orvane::gui
