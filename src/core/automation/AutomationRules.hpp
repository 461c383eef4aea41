#pragma once

// The rules of the automation interface, apart from D-Bus and widgets:
// the range checks of the option properties, the offset fields read as
// whole numbers, the GoogleMV folder's trailing separator, the per-client
// merge lists and who is attached, the start-mode switches and the D-Bus
// activation file. The adaptor in the desktop program only forwards to
// these and to the window.
//
// Checks throw orvane::Error with the text the client receives.

#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::automation {

/// Names on the session bus.
inline constexpr std::string_view kBusName = "OrvaneEditor.AutoApplication";
inline constexpr std::string_view kObjectPath = "/AutoApplication";
inline constexpr std::string_view kInterfaceName = "OrvaneEditor.IAutoApplication";
/// The one error name of every failed call; the message is the failure's text.
inline constexpr std::string_view kErrorName = "OrvaneEditor.AutoApplication.Error";

/// Longest string argument a call may carry, in UTF-16 units: far above
/// every real argument (a path is at most kMaxPathBytes). A longer one is
/// refused unread, before the object keeps, checks or shows it.
inline constexpr std::int64_t kMaxAutomationStringLength = 65536;

/// The ranges a client may set come from the settings table
/// (shell::SettingRule::automationRange): Quality 5 to 80 (the track bar goes
/// lower, a client may not), Scales 1 to 6, MapFit up to 2 (a negative value
/// clears the selection).

/// Throws unless the value lies in Quality's range.
void CheckQuality(std::int32_t value);
/// Throws unless the value lies in MapLevels' range.
void CheckScales(std::int32_t value);
/// Throws when the value lies above MapFit's range; a negative value is
/// accepted.
void CheckMapFit(std::int32_t value);
/// The map fit item a checked value selects: 0..2, or -1 (none) for a
/// negative value.
std::int32_t MapFitItem(std::int32_t value);

/// The text of an offset field as a whole number; throws with the
/// invalid-integer text when it is not one ("-", "1.5", "").
std::int32_t OffsetFromText(std::string_view fieldText);
/// The field text a value writes: its decimal form.
std::string OffsetText(std::int32_t value);

/// Longest path a client may pass: the system's limit (PATH_MAX, which
/// counts the terminating zero byte).
inline constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;
/// Throws when `path` is longer than kMaxPathBytes, before it is used or
/// shown anywhere.
void CheckPathLength(std::string_view path);

/// The GoogleMV folder with exactly one trailing '/': trailing separators
/// are removed, then one is appended. Throws for an empty folder.
std::string GoogleMvFolder(std::string_view folder);

/// The clients of the automation object, each known by its unique bus
/// name, and the merge list each one owns. A client is attached from its
/// first call until it leaves the bus; leaving frees its merge list.
class AutomationClients {
public:
    /// Notes that `client` used the object; true when it was not attached.
    bool Attach(const std::string& client);
    /// `client` left the bus: forgets it and its merge list. True when it
    /// was attached and no other client remains (the last one left).
    bool Detach(const std::string& client);
    bool IsAttached(const std::string& client) const;
    bool AnyAttached() const { return !m_lists.empty(); }
    std::size_t AttachedCount() const { return m_lists.size(); }

    /// The merge list of an attached client (attaches it).
    void AddToMergeList(const std::string& client, std::string file);
    std::int32_t MergeListCount(const std::string& client) const;
    /// Throws "List index out of bounds (i)" outside 0 to count - 1.
    const std::string& MergeListItem(const std::string& client, std::int32_t index) const;
    void SetMergeListItem(const std::string& client, std::int32_t index, std::string file);
    std::vector<std::string> MergeList(const std::string& client) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_lists;
};

enum class StartMode {
    Standalone, // started by the user: a window that also serves automation
    Automation, // -automation / -embedding: started for a client
    Register,   // -regserver: write the activation file and end
    Unregister, // -unregserver: remove it and end
};

/// The start mode of a command line (arguments after the program name).
/// A switch is "-" or "/" followed by its name in any case; registration
/// wins over unregistration, which wins over the automation switches.
StartMode StartModeOf(std::span<const std::string> arguments);

/// $dataHome/dbus-1/services/OrvaneEditor.AutoApplication.service
std::filesystem::path ActivationFilePath(const std::filesystem::path& dataHome);
/// The activation file: the bus name and the command that starts
/// `programPath` in automation mode (quoted for the bus's command parser).
std::string ActivationFileText(const std::filesystem::path& programPath);
/// `text` as one word of a D-Bus service file's Exec line.
std::string ServiceExecQuote(std::string_view text);

} // namespace orvane::automation
