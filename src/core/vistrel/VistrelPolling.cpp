/*
 * Gives the label colours after a poll, and keeps the poll timer's state: a connect sets the short
 * first delay, and each firing switches to the long interval and starts a poll only when connected
 * and idle.
 */
#include "vistrel/VistrelPolling.hpp"

namespace orvane::vistrel {

Rgb SecretColour(bool matches)
{
    return matches ? kRgbGreen : kRgbRed;
}

LastUpdateLook LookAfterPoll(const VistrelPollResult& result)
{
    switch (result.State()) {
    case VistrelPollState::Updated: return {kRgbGreen, true, {}};
    case VistrelPollState::NoUsers: return {kRgbYellow, true, {}};
    case VistrelPollState::Failed: break;
    }
    // Failed breaks out of the switch to here, as would any state not listed: red, the time kept,
    // and the failure's text as hint.
    return {kRgbRed, false, result.errorText};
}

bool VistrelPollSchedule::ToggleConnection()
{
    m_connected = !m_connected;
    if (m_connected) m_interval = kFirstPollDelay;
    return m_connected;
}

bool VistrelPollSchedule::TimerFired()
{
    m_interval = kPollInterval;
    if (!m_connected || m_pollRunning) return false;
    m_pollRunning = true;
    return true;
}

} // namespace orvane::vistrel
