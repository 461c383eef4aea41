#pragma once

// The delay between the level track bar and the view: the level changes one
// second after the bar last moved, once, however many steps it took. Times
// are whatever monotonic milliseconds the caller counts in.
//
// The widget, on the bar's change (while the view is visible): shows
// Position() in the level label, calls Moved(position, now) and (re)starts
// a single-shot timer for Deadline() - now. On that timer: if Tick(now,
// model.Level()) gives a level, SetLevel it, show it and repaint. When code
// moves the bar to the view's level (the wheel, a stored place), it calls
// Follow(level) first, so no change is pending.
//
//   idle --Moved--> waiting --Moved--> waiting (deadline moves on)
//   waiting --Tick at/after deadline--> idle (level returned if it differs)
//   any --Follow--> idle

#include <chrono>
#include <cstdint>
#include <optional>

namespace orvane::mapview {

class LevelChangeDelay {
public:
    using Time = std::chrono::milliseconds;
    static constexpr Time kDelay{1000};

    /// The bar moved to `position` at `now`: the delay starts again.
    void Moved(std::int32_t position, Time now);

    /// A timer tick at `now`, the view showing `viewLevel`. Before the
    /// deadline, or with nothing pending, nothing happens. At or after it
    /// the delay ends and the bar's position is returned when it differs
    /// from the view's level.
    std::optional<std::int32_t> Tick(Time now, std::int32_t viewLevel);

    /// The bar now shows the view's level; nothing is pending.
    void Follow(std::int32_t level);

    bool Waiting() const { return m_deadline.has_value(); }
    /// When the pending change is due; nullopt when none is.
    std::optional<Time> Deadline() const { return m_deadline; }
    std::int32_t Position() const { return m_position; }

private:
    std::int32_t m_position = 1;
    std::optional<Time> m_deadline;
};

} // namespace orvane::mapview
