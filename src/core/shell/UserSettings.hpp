#pragma once

// The user's settings kept between runs: eighteen named values in a small
// key-value store (an INI file in the desktop program), read once when the
// main window is first shown and written once when it closes.
//
// kSettingRules is the one description of the eighteen values: the name the
// file keeps each under, its type and default, the range of its control (or
// the items of a choice), and what automation clients and the command line
// may set it to. The settings page, the settings file, the automation range
// checks and the command line's option checks all read it.
//
// Reading applies the values in the table's order onto the current ones. A
// value that is absent leaves its current value. A value of the wrong type
// (an integer or Boolean whose text is not a whole number, a text that is
// not a single text) ends the reading there: what came before stays
// applied, the rest keep their current values. Integers outside their
// range take the nearest end of the range. Booleans are written as 0 or 1;
// any whole number other than 0 reads as true. Two values have rules of
// their own: Ignore border is switched on before IgBor is read (so that an
// absent IgBor means on), and VLSecret is read only when VLLogin exists (an
// absent VLSecret then reads as empty).
//
// Writing stores all eighteen values in the table's order and stops at the
// first value the store refuses.

#include "util/HttpClient.hpp"
#include "util/msg/DesktopProgram.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::shell {

/// Where the settings live: named texts.
class SettingsStore {
public:
    enum class Found {
        Absent,  // no value of that name
        Text,    // a single text
        NotText, // something else (a list, binary data): a value of the wrong type
    };

    virtual ~SettingsStore() = default;
    /// What the store holds under `name`; `text` is set when it is Text.
    virtual Found Read(std::string_view name, std::string& text) = 0;
    /// Stores `text` under `name`; false when the store could not.
    virtual bool Write(std::string_view name, std::string_view text) = 0;
};

/// The eighteen values, in the order the file holds them.
enum class Setting {
    Quality,          // JPEG quality of the base level
    MapLevels,        // levels of scaling
    Png,              // "PNG format"
    Gray,             // "Grayscale" (the preview only)
    IgnoreBorder,     // "Ignore border"
    MapFit,           // " Map fit " item
    MakePause,        // "Pause at build"
    ProxyPassword,    // proxy of the downloads and the update check
    ProxyPort,        //
    ProxyServer,      //
    ProxyUser,        //
    OnlineMode,       // "Online": download missing tiles
    CoordinateFormat, // coordinate notation of the map view
    CoordinateDatum,  // datum of the map view's coordinates
    Grid,             // the map view's coordinate grid
    VistrelLogin,     // position-service login
    VistrelSecret,    // position-service secret (its password is never kept)
    TabActive,        // the top-level page shown
};
inline constexpr std::size_t kSettingCount = 18;

enum class SettingType { Integer, Boolean, Text };

/// A closed range of whole numbers.
struct IntRange {
    std::int32_t min;
    std::int32_t max;
    constexpr bool Contains(std::int64_t value) const { return value >= min && value <= max; }
};
inline constexpr IntRange kAnyInt32{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};

/// What the program knows of one value.
struct SettingRule {
    Setting setting;
    /// The name in the settings file (an outside interface: never renamed).
    std::string_view key;
    SettingType type;
    /// Integer and Boolean (0 or 1); a Text defaults to empty.
    std::int32_t defaultValue = 0;
    /// Integer: the range of its control; a value read from the file is
    /// clamped into it. For a choice: 0 to the number of items less one.
    IntRange range = kAnyInt32;
    /// A choice: the captions of its items, in order.
    std::span<const std::string_view> items = {};
    /// What an automation client may set (Quality, Scales, MapFit); a value
    /// outside is refused with the property's own message.
    IntRange automationRange = kAnyInt32;
    /// What the command line's option for it accepts (convert's --quality
    /// on the encoder's 0..100 scale, --levels, --fit).
    IntRange optionRange = kAnyInt32;

    constexpr bool IsChoice() const { return !items.empty(); }
};

inline constexpr std::string_view kMapFitItems[] = {msg::kMapFitSmaller, msg::kMapFitEvenSmaller, msg::kMapFitGreater};
inline constexpr std::string_view kTopLevelPageItems[] = {msg::kConverterPageCaption, msg::kMapPageCaption};

namespace detail {
constexpr IntRange ItemRange(std::span<const std::string_view> items)
{
    return IntRange{0, static_cast<std::int32_t>(items.size()) - 1};
}
} // namespace detail

inline constexpr std::array<SettingRule, kSettingCount> kSettingRules = {{
    {Setting::Quality, "Quality", SettingType::Integer, 30, {0, 80}, {}, {5, 80}, {0, 100}},
    {Setting::MapLevels, "MapLevels", SettingType::Integer, 4, {1, 6}, {}, {1, 6}, {1, 6}},
    {Setting::Png, "PNG", SettingType::Boolean, 0},
    {Setting::Gray, "Gray", SettingType::Boolean, 0},
    {Setting::IgnoreBorder, "IgBor", SettingType::Boolean, 1},
    {Setting::MapFit,
     "MapFit",
     SettingType::Integer,
     0,
     detail::ItemRange(kMapFitItems),
     kMapFitItems,
     {kAnyInt32.min, 2},
     detail::ItemRange(kMapFitItems)},
    {Setting::MakePause, "MakePause", SettingType::Boolean, 0},
    {Setting::ProxyPassword, "ProxyPasw", SettingType::Text},
    {Setting::ProxyPort, "ProxyPort", SettingType::Integer, 0},
    {Setting::ProxyServer, "ProxyServ", SettingType::Text},
    {Setting::ProxyUser, "ProxyUser", SettingType::Text},
    {Setting::OnlineMode, "OnlineMode", SettingType::Boolean, 1},
    {Setting::CoordinateFormat, "CF", SettingType::Integer, 0, detail::ItemRange(msg::kCoordinateFormatItems),
     msg::kCoordinateFormatItems},
    {Setting::CoordinateDatum, "CD", SettingType::Integer, 0, detail::ItemRange(msg::kCoordinateDatumItems),
     msg::kCoordinateDatumItems},
    {Setting::Grid, "Grid", SettingType::Boolean, 0},
    {Setting::VistrelLogin, "VLLogin", SettingType::Text},
    {Setting::VistrelSecret, "VLSecret", SettingType::Text},
    {Setting::TabActive, "TabActive", SettingType::Integer, 0, detail::ItemRange(kTopLevelPageItems),
     kTopLevelPageItems},
}};

/// The rule of one value.
constexpr const SettingRule& RuleOf(Setting setting)
{
    return kSettingRules[static_cast<std::size_t>(setting)];
}

/// The eighteen values, at their defaults unless changed.
struct UserSettings {
    std::int32_t quality = RuleOf(Setting::Quality).defaultValue;
    std::int32_t mapLevels = RuleOf(Setting::MapLevels).defaultValue;
    bool png = RuleOf(Setting::Png).defaultValue != 0;
    bool gray = RuleOf(Setting::Gray).defaultValue != 0;
    bool ignoreBorder = RuleOf(Setting::IgnoreBorder).defaultValue != 0;
    /// The selected item; -1 when an automation client cleared the selection.
    std::int32_t mapFit = RuleOf(Setting::MapFit).defaultValue;
    bool makePause = RuleOf(Setting::MakePause).defaultValue != 0;
    HttpProxy proxy; // ProxyPasw, ProxyPort, ProxyServ, ProxyUser
    bool onlineMode = RuleOf(Setting::OnlineMode).defaultValue != 0;
    std::int32_t coordinateFormat = RuleOf(Setting::CoordinateFormat).defaultValue;
    std::int32_t coordinateDatum = RuleOf(Setting::CoordinateDatum).defaultValue;
    bool grid = RuleOf(Setting::Grid).defaultValue != 0;
    std::string vistrelLogin;
    std::string vistrelSecret;
    std::int32_t tabActive = RuleOf(Setting::TabActive).defaultValue;
};

bool operator==(const UserSettings& a, const UserSettings& b);

/// One value of `settings` by its rule: an Integer as it is, a Boolean as 0
/// or 1 (IntegerValue), a Text (TextValue). Asking for the other type is a
/// programming error (std::logic_error).
std::int32_t IntegerValue(const UserSettings& settings, Setting setting);
const std::string& TextValue(const UserSettings& settings, Setting setting);
/// Sets an Integer or Boolean (non-zero is true) value as it is, and a Text.
void SetIntegerValue(UserSettings& settings, Setting setting, std::int32_t value);
void SetTextValue(UserSettings& settings, Setting setting, std::string value);

struct LoadOutcome {
    /// Name of the value of the wrong type where reading stopped; empty
    /// when every value present was applied.
    std::string stoppedAt;
    bool Complete() const { return stoppedAt.empty(); }
};

/// Applies the stored values onto `settings` (see above).
LoadOutcome LoadUserSettings(SettingsStore& store, UserSettings& settings);

/// Writes the eighteen values in the table's order and returns how many were
/// written: all of them, or those before the first refusal.
std::size_t SaveUserSettings(SettingsStore& store, const UserSettings& settings);

/// Text forms of stored values.
std::string SettingText(std::int32_t value);
std::string SettingText(bool value);
/// A whole number (blanks around it ignored); nullopt when the text is not one.
std::optional<std::int32_t> ParseSettingInteger(std::string_view text);
/// A whole number, true when not 0; nullopt when the text is not one.
std::optional<bool> ParseSettingBoolean(std::string_view text);

} // namespace orvane::shell
