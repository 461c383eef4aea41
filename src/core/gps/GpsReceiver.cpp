/*
 * Reads NMEA text from a serial device or a gpsd connection on a background thread and reports
 * through callbacks. The constructor starts the thread, which opens the source named by the port
 * name. The thread then waits with poll on the device and on an eventfd that a stop request
 * signals, appends each read to m_buffer, and hands complete lines to HandleLine, which updates
 * m_fix from accepted sentences. Every callback runs on that thread, and anything it throws is
 * swallowed. The destructor requests stop and joins.
 */
#include "gps/GpsReceiver.hpp"

#include "gps/GpsdConnection.hpp"
#include "gps/SerialPort.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvane::gps {

namespace {

/// Calls a notification; what it throws stays here.
template <class Callback, class... Args>
void Notify(const Callback& callback, Args&&... args) noexcept
{
    // An empty callback is skipped.
    if (!callback) return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (...) {}
}

/// An eventfd that a stop request makes readable, so that waiting for data
/// ends at once.
class Wakeup {
public:
    // The descriptor is non-blocking, so Signal never stalls. A failure leaves -1, which ReadPort
    // checks.
    Wakeup() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Wakeup()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    int Handle() const noexcept { return m_fd; }
    void Signal() const noexcept
    {
        const std::uint64_t one = 1;
        // The result is ignored: a counter that is already nonzero still keeps poll awake.
        [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
    }

private:
    int m_fd;
};

} // namespace

GpsReceiver::GpsReceiver(std::string portName, GpsCallbacks callbacks)
    : m_portName(std::move(portName)), m_callbacks(std::move(callbacks)),
      m_thread([this](std::stop_token stop) { Run(std::move(stop)); })
{}

GpsReceiver::~GpsReceiver()
{
    // The stop request runs the stop_callback, which signals the eventfd and ends a poll waiting
    // with no timeout.
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
}

void GpsReceiver::Terminate() noexcept
{
    // This only requests the stop. The thread finishes later, calls OnEnd, and is joined by the
    // destructor.
    m_thread.request_stop();
}

void GpsReceiver::Run(std::stop_token stop) noexcept
{
    try {
        ReadPort(stop);
    } catch (...) {
        // Only allocation can fail here; the thread just ends.
    }
    // OnEnd follows every exit, including those already reported through OnError or
    // OnDeviceClosed.
    Notify(m_callbacks.OnEnd);
}

void GpsReceiver::ReadPort(const std::stop_token& stop)
{
    SerialPort port;
    GpsdConnection gpsd;
    const Wakeup wakeup;
    // A stop requested before this line runs the callback at once, so the eventfd is already
    // readable when poll starts.
    const std::stop_callback onStop(stop, [&wakeup]() noexcept { wakeup.Signal(); });
    int device = -1;
    if (wakeup.Handle() < 0) {
        Notify(m_callbacks.OnError, msg::ErrorConnectingTo(m_portName, SystemErrorText(errno), {}));
        return;
    }
    if (NamesGpsd(m_portName)) {
        const auto address = ParseGpsdAddress(m_portName);
        if (!address) {
            Notify(m_callbacks.OnError, msg::GpsdPortInvalid(m_portName, InvalidGpsdPort(m_portName)));
            return;
        }
        if (!gpsd.Open(*address, wakeup.Handle())) {
            // The wakeup was given to Open, so a stop can cut the connect short, and that is not
            // reported as an error.
            if (stop.stop_requested()) return;
            // Name-resolution text is preferred over the errno text.
            const std::string reason =
                !gpsd.ResolveError().empty() ? gpsd.ResolveError() : SystemErrorText(gpsd.Error());
            Notify(m_callbacks.OnError, msg::ErrorConnectingTo(m_portName, reason, msg::kGpsdNotListening));
            return;
        }
        device = gpsd.Handle();
    } else {
        if (!port.Open(m_portName)) {
            Notify(m_callbacks.OnError, port.FailureText(m_portName));
            return;
        }
        device = port.Handle();
    }
    auto closed = [this](const std::string& cause) { Notify(m_callbacks.OnDeviceClosed, cause); };

    std::array<char, kReadChunkSize> chunk{};
    std::array<pollfd, 2> waits{pollfd{device, POLLIN, 0}, pollfd{wakeup.Handle(), POLLIN, 0}};
    while (!stop.stop_requested()) {
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            closed(SystemErrorText(errno));
            return;
        }
        if (stop.stop_requested()) return;
        // Only the device's events are examined. A wake from the eventfd is seen through
        // stop_requested above.
        const short events = waits[0].revents;
        if ((events & POLLNVAL) != 0) {
            closed(SystemErrorText(EBADF));
            return;
        }
        if (events == 0) continue;
        // POLLHUP or POLLERR without data still leads here, and read then reports end or an errno.
        const ssize_t count = ::read(device, chunk.data(), m_buffer.NextReadSize());
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            closed(SystemErrorText(errno));
            return;
        }
        if (count == 0) { // a terminal hung up, a pipe whose writer is gone, the end of a recorded file
            closed(std::string(msg::kGpsEndOfData));
            return;
        }
        m_buffer.Append(std::span<const char>(chunk.data(), static_cast<std::size_t>(count)));
        // After a stop, lines in the last chunk are not parsed.
        if (stop.stop_requested()) return;
        m_buffer.TakeLines([this](std::string_view line) { HandleLine(line); });
    }
}

void GpsReceiver::HandleLine(std::string_view line) noexcept
{
    // The current fix is passed in, so a sentence changes only its own part, GGA the position and
    // RMC the motion.
    const auto fix = HandleSentence(line, m_fix);
    if (!fix) return;
    m_fix = *fix;
    Notify(m_callbacks.OnFix, m_fix);
}

} // namespace orvane::gps
