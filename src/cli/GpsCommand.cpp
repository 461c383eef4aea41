// orvane gps DEVICE: the fixes of a GPS receiver, one line each, until Ctrl-C
// (exit 130). DEVICE is a serial device (":BAUD" sets its speed) or gpsd
// ("gpsd", "gpsd://HOST[:PORT]"). A device that cannot be opened, or that
// closes while it is read, is reported and ends the command with exit 1.

#include "Commands.hpp"

#include "gps/GpsReceiver.hpp"
#include "gps/PortField.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::cli {

namespace {

// The write end of the pipe the main thread waits on: a signal writes 'i'
// to it, the receiver's end notification 'e'.
volatile std::sig_atomic_t g_wakeFd = -1;

extern "C" void OnGpsInterrupt(int)
{
    const char byte = 'i';
    [[maybe_unused]] const auto written = ::write(g_wakeFd, &byte, 1);
}

/// Latitude, longitude, speed (km/h) and course (degrees) with nine
/// decimals and '.', separated by single blanks.
std::string FixLine(const gps::GpsFix& fix)
{
    return FormatFixed(fix.Latitude, 9) + ' ' + FormatFixed(fix.Longitude, 9) + ' ' + FormatFixed(fix.Speed, 9) + ' ' +
           FormatFixed(fix.Course, 9) + '\n';
}

/// The pipe and the handlers of SIGINT and SIGTERM, given back as found.
class Wakeups {
public:
    Wakeups()
    {
        if (::pipe2(m_pipe, O_CLOEXEC) != 0) throw Error(std::string(msg::kGpsCannotCreatePipe));
        g_wakeFd = m_pipe[1];
        struct sigaction action {};
        action.sa_handler = OnGpsInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~Wakeups()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        g_wakeFd = -1;
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    Wakeups(const Wakeups&) = delete;
    Wakeups& operator=(const Wakeups&) = delete;

    void Signal(char byte) const { [[maybe_unused]] const auto written = ::write(m_pipe[1], &byte, 1); }
    /// Blocks until a byte arrives and returns it.
    char Wait() const
    {
        char byte = 0;
        while (::read(m_pipe[0], &byte, 1) < 0 && errno == EINTR) {}
        return byte;
    }

private:
    int m_pipe[2] = {-1, -1};
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

int RunGps(const ParsedCommand& commandLine)
{
    const auto& positionals = commandLine.Operands();
    if (positionals.size() != 1) throw UsageError{"expected one DEVICE"};
    const std::string& portName = positionals[0];
    // Say what is wrong with a speed or a gpsd port before the receiver tries.
    if (const auto problem = gps::PortNameProblem(portName)) throw Error(*problem);

    const Wakeups wakeups;
    std::mutex endMutex;
    std::string error;
    std::string closedCause;
    char reason = 0;
    {
        gps::GpsReceiver receiver(portName, {[](gps::GpsFix fix) {
                                                 const std::string line = FixLine(fix);
                                                 std::fwrite(line.data(), 1, line.size(), stdout);
                                                 std::fflush(stdout);
                                             },
                                             [&](const std::string& text) {
                                                 const std::lock_guard lock(endMutex);
                                                 error = text;
                                             },
                                             [&wakeups]() { wakeups.Signal('e'); },
                                             [&](const std::string& cause) {
                                                 const std::lock_guard lock(endMutex);
                                                 closedCause = cause;
                                             }});
        reason = wakeups.Wait();
    } // stops and joins the receiver
    if (!error.empty()) throw Error(error);
    if (reason == 'i') return kExitCancelled;
    // The receiver ended by itself: the device is gone.
    throw Error(msg::GpsDeviceClosed(portName, closedCause));
}

} // namespace

const Command& GpsCommand()
{
    static const Command command{
        .name = "gps",
        .summary = "Print one line per GPS fix (latitude, longitude, speed in km/h, course in degrees) read as NMEA "
                   "from a serial device or from gpsd, until Ctrl-C.",
        .operands = {{"DEVICE[:BAUD]", OperandKind::Device}},
        .run = RunGps,
        .notes = "DEVICE is a serial device (/dev/ttyUSB0, or ttyUSB0 for a name under /dev/), a pseudo-terminal, a "
                 "pipe or a recorded file; BAUD sets the line speed of a serial device, which otherwise stays as "
                 "found. DEVICE gpsd or gpsd://HOST[:PORT] (default 127.0.0.1:2947) reads the receiver through gpsd, "
                 "which asks it for the NMEA sentences. A device that closes ends the command with exit 1.",
    };
    return command;
}

} // namespace orvane::cli
