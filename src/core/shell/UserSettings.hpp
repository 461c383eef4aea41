#pragma once

// The user's settings kept between runs: eighteen named values in a small
// key-value store (an INI file in the desktop program), read once when the
// main window is first shown and written once when it closes.
//
// Reading applies the values in a fixed order onto the current ones. A value
// that is absent leaves its current value. A value of the wrong type (an
// integer or Boolean whose text is not a whole number, a text that is not a
// single text) ends the reading there: what came before stays applied, the
// rest keep their current values. Integers outside their control's range
// take the nearest end of the range. Booleans are written as 0 or 1; any
// whole number other than 0 reads as true.
//
// Writing stores all eighteen values in a fixed order and stops at the first
// value the store refuses.

#include "util/HttpClient.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// Ranges of the controls the values drive.
inline constexpr std::int32_t kMinQuality = 0;
inline constexpr std::int32_t kMaxQuality = 80;
inline constexpr std::int32_t kMinMapLevels = 1;
inline constexpr std::int32_t kMaxMapLevels = 6;
inline constexpr std::int32_t kMapFitItems = 3;           // smaller, even smaller, greater
inline constexpr std::int32_t kCoordinateFormatItems = 3; // GG.GGGGG, GG MM.MMM, GG MM SS.S
inline constexpr std::int32_t kCoordinateDatumItems = 2;  // WGS84, PULKOVO1942
inline constexpr std::int32_t kTopLevelPages = 2;         // Convertor, Map

/// The eighteen values with their defaults (a first start).
struct UserSettings {
    std::int32_t quality = 30;         // Quality: JPEG quality of the base level, 0..80
    std::int32_t mapLevels = 4;        // MapLevels: levels of scaling, 1..6
    bool png = false;                  // PNG
    bool gray = false;                 // Gray: grayscale preview
    bool ignoreBorder = true;          // IgBor
    std::int32_t mapFit = 0;           // MapFit: 0..2
    bool makePause = false;            // MakePause: pause at build
    HttpProxy proxy;                   // ProxyPasw, ProxyPort, ProxyServ, ProxyUser
    bool onlineMode = true;            // OnlineMode
    std::int32_t coordinateFormat = 0; // CF: 0..2
    std::int32_t coordinateDatum = 0;  // CD: 0..1
    bool grid = false;                 // Grid
    std::string vistrelLogin;          // VLLogin
    std::string vistrelSecret;         // VLSecret (read only when VLLogin exists)
    std::int32_t tabActive = 0;        // TabActive: 0 converter page, 1 map page
};

bool operator==(const UserSettings& a, const UserSettings& b);

/// The value names in the order they are written.
inline constexpr std::array<std::string_view, 18> kUserSettingNames = {
    "Quality",   "MapLevels", "PNG",        "Gray", "IgBor", "MapFit", "MakePause", "ProxyPasw", "ProxyPort",
    "ProxyServ", "ProxyUser", "OnlineMode", "CF",   "CD",    "Grid",   "VLLogin",   "VLSecret",  "TabActive",
};

struct LoadOutcome {
    /// Name of the value of the wrong type where reading stopped; empty
    /// when every value present was applied.
    std::string stoppedAt;
    bool Complete() const { return stoppedAt.empty(); }
};

/// Applies the stored values onto `settings` in this order: Quality,
/// MapLevels; PNG, Gray; Ignore border set, then IgBor; MapFit, MakePause;
/// ProxyPasw, ProxyPort, ProxyServ, ProxyUser; OnlineMode; CF, CD; Grid;
/// VLLogin and, only when VLLogin exists, VLSecret (absent reads as empty);
/// TabActive.
LoadOutcome LoadUserSettings(SettingsStore& store, UserSettings& settings);

/// Writes the eighteen values in the order of kUserSettingNames and returns
/// how many were written: all of them, or those before the first refusal.
std::size_t SaveUserSettings(SettingsStore& store, const UserSettings& settings);

/// Text forms of stored values.
std::string SettingText(std::int32_t value);
std::string SettingText(bool value);
/// A whole number (blanks around it ignored); nullopt when the text is not one.
std::optional<std::int32_t> ParseSettingInteger(std::string_view text);
/// A whole number, true when not 0; nullopt when the text is not one.
std::optional<bool> ParseSettingBoolean(std::string_view text);

} // namespace orvane::shell
