#pragma once

// The GPS receiver: one thread that reads NMEA sentences from a serial
// device, or from gpsd (port name "gpsd" or "gpsd://HOST[:PORT]", see
// GpsdConnection), and hands each new fix to its owner.
//
// Life cycle: running (created; opening, then reading) -> stopping
// (Terminate called; the wait for data is woken at once) -> ended (port
// closed and given back as found; OnEnd called). A port that cannot be
// opened reports ErrorConnectingTo(port name as typed) with the system's
// reason and its usual cure through OnError, and ends. A device that closes or fails to read (unplugged, the other end
// of a terminal or pipe gone, the end of a recorded file) ends the receiver too: OnDeviceClosed learns why, and nothing
// is reported as an error.

#include "gps/GpsFix.hpp"
#include "gps/Nmea.hpp"

#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace orvane::gps {

/// The receiver's notifications. All run on the receiver's thread, so an
/// owner that draws posts them to its own thread; none may destroy the
/// receiver. Exceptions they throw are swallowed. Any may be empty.
struct GpsCallbacks {
    /// After each accepted GGA or RMC sentence: a copy of the whole record.
    std::function<void(GpsFix)> OnFix;
    /// The text of a failure the user should see, before OnEnd.
    std::function<void(const std::string&)> OnError;
    /// Last call of the thread, after the port has been closed.
    std::function<void()> OnEnd;
    /// The device closed or a read failed, not on request: the cause ("end
    /// of data", or strerror's text of the read error), before OnEnd. The
    /// window leaves it empty (the receiver just ends); the command line
    /// reports it.
    std::function<void(const std::string& cause)> OnDeviceClosed;
};

class GpsReceiver {
public:
    /// Stores the port name and starts the thread. The callbacks are
    /// in place before the first sentence is handled.
    GpsReceiver(std::string portName, GpsCallbacks callbacks);
    /// Asks the thread to stop and waits for its end.
    ~GpsReceiver();
    GpsReceiver(const GpsReceiver&) = delete;
    GpsReceiver& operator=(const GpsReceiver&) = delete;

    /// Asks the thread to stop without waiting. Bytes read after
    /// the request are not handled.
    void Terminate() noexcept;

    /// The port name as typed by the user.
    const std::string& PortName() const noexcept { return m_portName; }

private:
    void Run(std::stop_token stop) noexcept;
    void ReadPort(const std::stop_token& stop);
    void HandleLine(std::string_view line) noexcept;

    const std::string m_portName;
    const GpsCallbacks m_callbacks;
    // Used by the receiver's thread only.
    LineBuffer m_buffer;
    GpsFix m_fix;
    std::jthread m_thread; // last: starts once everything above exists
};

} // namespace orvane::gps
