/*
 * Range checks and text conversions for values set through automation, per-client merge lists,
 * start-switch parsing and the text of the D-Bus activation file. Every numeric limit is read from
 * shell::RuleOf(setting).automationRange, so the checks follow the settings table instead of
 * holding their own numbers. AutomationClients keeps a map from client name to that client's list
 * of files: Attach creates an empty list, the list calls read or change it by index, and Detach
 * reports when the last client has gone. Start switches take '-' or '/' in any case, and the
 * activation file's Exec line ends in -automation, which StartModeOf reads back as
 * StartMode::Automation.
 */
#include "automation/AutomationRules.hpp"

#include "shell/UserSettings.hpp"
#include "util/Error.hpp"
#include "util/NumberText.hpp"
#include "util/msg/Automation.hpp"
#include "util/msg/Conversion.hpp"

#include <algorithm>
#include <cctype>

namespace orvane::automation {

namespace {

const shell::IntRange& AutomationRange(shell::Setting setting)
{
    return shell::RuleOf(setting).automationRange;
}

} // namespace

// Each check throws an Error: the too-big message names the setting, the too-small one is shared.
void CheckQuality(std::int32_t value)
{
    if (value > AutomationRange(shell::Setting::Quality).max) throw Error(std::string(msg::kValueTooBigForQuality));
    if (value < AutomationRange(shell::Setting::Quality).min) throw Error(std::string(msg::kValueTooSmall));
}

void CheckScales(std::int32_t value)
{
    if (value > AutomationRange(shell::Setting::MapLevels).max) throw Error(std::string(msg::kValueTooBigForScales));
    if (value < AutomationRange(shell::Setting::MapLevels).min) throw Error(std::string(msg::kValueTooSmall));
}

// Only the upper bound is checked; a negative value passes and MapFitItem turns it into -1.
void CheckMapFit(std::int32_t value)
{
    if (value > AutomationRange(shell::Setting::MapFit).max) throw Error(std::string(msg::kValueTooBigForMapFit));
}

// Negative gives -1, a value above the automation maximum is clamped to that maximum, and anything
// else is returned unchanged.
std::int32_t MapFitItem(std::int32_t value)
{
    return value < 0 ? -1 : std::min(value, AutomationRange(shell::Setting::MapFit).max);
}

std::int32_t OffsetFromText(std::string_view fieldText)
{
    const auto value = ParseInt32(fieldText);
    if (!value) throw Error(msg::OffsetNotWholeNumber(std::string(fieldText)));
    return *value;
}

std::string OffsetText(std::int32_t value)
{
    return std::to_string(value);
}

// Measured in bytes, not characters; a length equal to kMaxPathBytes is accepted.
void CheckPathLength(std::string_view path)
{
    if (path.size() > kMaxPathBytes) throw Error(msg::PathTooLong(path.size(), kMaxPathBytes));
}

// Trailing slashes are trimmed and exactly one is added back: "a/b//" gives "a/b/", and "/" trims
// to empty and returns "/". Empty input is rejected before trimming.
std::string GoogleMvFolder(std::string_view folder)
{
    if (folder.empty()) throw Error(std::string(msg::kGoogleMvFolderEmpty));
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder) + '/';
}

// ---- clients and their merge lists ------------------------------------------------------

bool AutomationClients::Attach(const std::string& client)
{
    // try_emplace leaves an existing list untouched, so true comes back only for a client not yet
    // attached.
    return m_lists.try_emplace(client).second;
}

bool AutomationClients::Detach(const std::string& client)
{
    // True only when this call removed a client and none remain; detaching an unknown client gives
    // false even when the map is empty.
    return m_lists.erase(client) > 0 && m_lists.empty();
}

bool AutomationClients::IsAttached(const std::string& client) const
{
    return m_lists.find(client) != m_lists.end();
}

void AutomationClients::AddToMergeList(const std::string& client, std::string file)
{
    // operator[] creates the list of a client that was never attached, so adding attaches it
    // implicitly.
    m_lists[client].push_back(std::move(file));
}

std::int32_t AutomationClients::MergeListCount(const std::string& client) const
{
    const auto it = m_lists.find(client);
    return it == m_lists.end() ? 0 : static_cast<std::int32_t>(it->second.size());
}

const std::string& AutomationClients::MergeListItem(const std::string& client, std::int32_t index) const
{
    const auto it = m_lists.find(client);
    // A negative index, an unknown client and an index past the end all raise the same
    // out-of-bounds error.
    if (index < 0 || it == m_lists.end() || static_cast<std::size_t>(index) >= it->second.size())
        throw Error(msg::ListIndexOutOfBounds(index));
    return it->second[static_cast<std::size_t>(index)];
}

void AutomationClients::SetMergeListItem(const std::string& client, std::int32_t index, std::string file)
{
    const auto it = m_lists.find(client);
    if (index < 0 || it == m_lists.end() || static_cast<std::size_t>(index) >= it->second.size())
        throw Error(msg::ListIndexOutOfBounds(index));
    it->second[static_cast<std::size_t>(index)] = std::move(file);
}

std::vector<std::string> AutomationClients::MergeList(const std::string& client) const
{
    const auto it = m_lists.find(client);
    // Returns a copy, empty for an unknown client.
    return it == m_lists.end() ? std::vector<std::string>{} : it->second;
}

// ---- start modes and activation ------------------------------------------------------------

namespace {

bool IsSwitch(std::string_view argument, std::string_view name)
{
    // The argument must be exactly the name with one leading '-' or '/': "-automation" and
    // "/Automation" match, "--automation" does not.
    if (argument.size() != name.size() + 1 || (argument[0] != '-' && argument[0] != '/')) return false;
    return std::equal(name.begin(), name.end(), argument.begin() + 1, [](char a, char b) {
        // toupper gets an unsigned char so that bytes above 127 do not become negative values.
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

bool HasSwitch(std::span<const std::string> arguments, std::string_view name)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [name](const std::string& argument) { return IsSwitch(argument, name); });
}

} // namespace

bool IsStartSwitch(std::string_view argument)
{
    return IsSwitch(argument, "AUTOMATION") || IsSwitch(argument, "EMBEDDING") || IsSwitch(argument, "REGSERVER") ||
           IsSwitch(argument, "UNREGSERVER");
}

StartMode StartModeOf(std::span<const std::string> arguments)
{
    // The order of these tests sets precedence: REGSERVER wins over UNREGSERVER, and both win over
    // AUTOMATION or EMBEDDING.
    if (HasSwitch(arguments, "REGSERVER")) return StartMode::Register;
    if (HasSwitch(arguments, "UNREGSERVER")) return StartMode::Unregister;
    if (HasSwitch(arguments, "AUTOMATION") || HasSwitch(arguments, "EMBEDDING")) return StartMode::Automation;
    return StartMode::Standalone;
}

std::filesystem::path ActivationFilePath(const std::filesystem::path& dataHome)
{
    // For a data home of /home/u/.local/share this gives
    // /home/u/.local/share/dbus-1/services/<kBusName>.service.
    return dataHome / "dbus-1" / "services" / (std::string(kBusName) + ".service");
}

std::string ServiceExecQuote(std::string_view text)
{
    // The bus splits Exec like a shell: inside single quotes everything is
    // literal, so only the quote itself needs leaving and re-entering.
    std::string quoted = "'";
    for (const char c : text) {
        // A quote closes the quoting, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string ActivationFileText(const std::filesystem::path& programPath)
{
    // The quoted program path is followed by -automation, which IsStartSwitch accepts and
    // StartModeOf maps to StartMode::Automation when the bus starts the program.
    return "[D-BUS Service]\nName=" + std::string(kBusName) + "\nExec=" + ServiceExecQuote(programPath.string()) +
           " -automation\n";
}

} // namespace orvane::automation
