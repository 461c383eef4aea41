/*
 * Moved records the position and sets the deadline a second ahead; Tick clears a due deadline,
 * even when it returns nothing; Follow cancels any pending change.
 */
#include "mapview/LevelChangeDelay.hpp"

namespace orvane::mapview {

void LevelChangeDelay::Moved(std::int32_t position, Time now)
{
    m_position = position;
    m_deadline = now + kDelay;
}

std::optional<std::int32_t> LevelChangeDelay::Tick(Time now, std::int32_t viewLevel)
{
    if (!m_deadline || now < *m_deadline) return std::nullopt;
    m_deadline.reset();
    if (m_position == viewLevel) return std::nullopt;
    return m_position;
}

void LevelChangeDelay::Follow(std::int32_t level)
{
    m_position = level;
    m_deadline.reset();
}

} // namespace orvane::mapview
