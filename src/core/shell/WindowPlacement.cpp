/*
 * Reads and writes the window's remembered rectangle and maximised flag as text values in a
 * settings store, and fits a rectangle onto a screen's area. Reading parses every number in full,
 * so one unreadable value drops the whole placement. FitOnScreen settles the size first and then
 * places each axis with FitSpan, in 64-bit arithmetic.
 */
#include "shell/WindowPlacement.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace orvane::shell {

namespace {

// Only a value stored as text counts, and from_chars must consume all of it: "12px", " 12", "+12"
// or an empty text give nullopt, as does a number beyond 32 bits.
std::optional<std::int32_t> ReadInteger(SettingsStore& store, std::string_view name)
{
    std::string text;
    if (store.Read(name, text) != SettingsStore::Found::Text) return std::nullopt;
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

/// The start of a span of `length` moved by the least distance into the
/// span from `low` of `room` (to its start when it does not fit).
std::int64_t FitSpan(std::int64_t start, std::int64_t length, std::int64_t low, std::int64_t room)
{
    // A span as long as the room or longer starts at low; otherwise its start is clamped to [low,
    // low + room - length]. Example: start 1900, length 400, low 0, room 1920 gives 1520.
    if (length >= room) return low;
    return std::clamp(start, low, low + room - length);
}

} // namespace

std::optional<WindowPlacement> ReadWindowPlacement(SettingsStore& store)
{
    const auto x = ReadInteger(store, "X");
    const auto y = ReadInteger(store, "Y");
    const auto width = ReadInteger(store, "Width");
    const auto height = ReadInteger(store, "Height");
    // A width or height of zero or below counts as missing, so the caller gets nullopt.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    WindowPlacement placement;
    placement.normal = {*x, *y, *width, *height};
    std::string maximized;
    placement.maximized =
        store.Read("Maximized", maximized) == SettingsStore::Found::Text && (maximized == "true" || maximized == "1");
    return placement;
}

bool WriteWindowPlacement(SettingsStore& store, const WindowPlacement& placement)
{
    bool written = store.Write("X", std::to_string(placement.normal.x));
    // The Write call comes before "&& written", so every value is still written after an earlier
    // refusal.
    written = store.Write("Y", std::to_string(placement.normal.y)) && written;
    written = store.Write("Width", std::to_string(placement.normal.width)) && written;
    written = store.Write("Height", std::to_string(placement.normal.height)) && written;
    written = store.Write("Maximized", placement.maximized ? "true" : "false") && written;
    return written;
}

WindowRect FitOnScreen(const WindowRect& window, const WindowRect& screen, std::int32_t minWidth,
                       std::int32_t minHeight)
{
    // The minimum wins over the screen: a screen 300 wide with minWidth 400 gives width 400, which
    // FitSpan then puts at screen.x. A minimum of 0 or below still yields at least 1.
    const std::int64_t width =
        std::max<std::int64_t>(std::min<std::int64_t>(window.width, screen.width), std::max(minWidth, 1));
    const std::int64_t height =
        std::max<std::int64_t>(std::min<std::int64_t>(window.height, screen.height), std::max(minHeight, 1));
    const std::int64_t x = FitSpan(window.x, width, screen.x, screen.width);
    const std::int64_t y = FitSpan(window.y, height, screen.y, screen.height);
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(width),
            static_cast<std::int32_t>(height)};
}

} // namespace orvane::shell
