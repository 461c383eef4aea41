#pragma once

// The timing and the colours of the position-service tab, without widgets:
// when the poll timer fires, whether a poll may start, and how the "Last
// update" label looks after a poll.
//
//   Connect    -> connected; the timer fires after kFirstPollDelay
//   timer      -> interval kPollInterval from now on; a poll starts unless
//                 the previous request is still waiting for its answer
//   poll ended -> LookAfterPoll(result) colours the label
//   Connect    -> disconnected; the timer stops (a request on its way still
//                 ends and is shown)

#include "util/Rgb.hpp"
#include "vistrel/VistrelClient.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace orvane::vistrel {

inline constexpr std::chrono::milliseconds kFirstPollDelay{1000};
inline constexpr std::chrono::milliseconds kPollInterval{40000};


/// The "Secret" label: green when the secret matches, red otherwise.
Rgb SecretColour(bool matches);

/// The "Last update" label after a poll: its colour, whether its text
/// becomes the time of this poll (a failure keeps the time of the last
/// success), and its hint (the failure's text, else none).
struct LastUpdateLook {
    Rgb colour;
    bool showsPollTime = false;
    std::string hint;
    bool operator==(const LastUpdateLook&) const = default;
};
LastUpdateLook LookAfterPoll(const VistrelPollResult& result);

/// The poll timer's state.
class VistrelPollSchedule {
public:
    /// "Connect Vistrel" pressed: connects or disconnects; returns whether
    /// now connected.
    bool ToggleConnection();
    bool Connected() const { return m_connected; }
    /// The timer's interval: kFirstPollDelay after a connect, then
    /// kPollInterval.
    std::chrono::milliseconds Interval() const { return m_interval; }

    /// The timer fired: the interval becomes kPollInterval. Returns whether
    /// a request starts now (not while disconnected, nor while the previous
    /// one still waits); when it does, the poll counts as running.
    bool TimerFired();
    /// The running request ended (answered, failed or cancelled).
    void PollEnded() { m_pollRunning = false; }
    bool PollRunning() const { return m_pollRunning; }

private:
    bool m_connected = false;
    bool m_pollRunning = false;
    std::chrono::milliseconds m_interval = kFirstPollDelay;
};

} // namespace orvane::vistrel
