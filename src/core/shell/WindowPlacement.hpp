#pragma once

// The main window's place between runs: its size and position (as it is
// when not maximised) and whether it is maximised, kept in a settings group
// of its own ("Window") as "X", "Y", "Width", "Height" and "Maximized".
//
// A remembered place is put back within the screen's free area: a window
// larger than the screen shrinks to it (never below the window's own
// minimum), and one lying partly or wholly off the screen moves onto it by
// the least distance. A screen that went away or changed its size between
// runs therefore never hides the window.

#include "shell/UserSettings.hpp"

#include <cstdint>
#include <optional>

namespace orvane::shell {

/// The settings group of the window's place.
inline constexpr const char* kWindowSettingsGroup = "Window";

struct WindowRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const WindowRect&) const = default;
};

struct WindowPlacement {
    WindowRect normal; // the place when not maximised
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

/// The stored place; nullopt unless the four numbers are there as 32-bit
/// integers with a positive width and height. "Maximized" is true for
/// "true" or "1", false when absent or anything else.
std::optional<WindowPlacement> ReadWindowPlacement(SettingsStore& store);

/// Writes the five values; false when the store refused one of them.
bool WriteWindowPlacement(SettingsStore& store, const WindowPlacement& placement);

/// `window` put within `screen` (the screen's free area), as the header
/// says; its size is at least minWidth x minHeight.
WindowRect FitOnScreen(const WindowRect& window, const WindowRect& screen, std::int32_t minWidth,
                       std::int32_t minHeight);

} // namespace orvane::shell
