#pragma once

// Texts of the application shell: update check and file-type registration.

#include <string>
#include <string_view>

namespace orvane::msg {

inline constexpr std::string_view kProgramTitle = "Orvane Studio";
inline constexpr std::string_view kNewVersionAvailable =
    "New version is available for download. Open Download site section?";
inline constexpr std::string_view kInformationCaption = "Information";
/// Description of the package file type (*.qvm) in the desktop's file types.
inline constexpr std::string_view kZentraMapComment = "Zentra Map";

/// A settings file that is not a plain file of a sensible size (a FIFO, a
/// device, a link, a folder, megabytes of keys), moved aside at start.
inline std::string SettingsFileSetAside(const std::string& path, const std::string& cause, const std::string& aside)
{
    return "The settings file \"" + path + "\" was not read (" + cause + "); it was moved to \"" + aside +
           "\" and the program starts with the default settings.";
}
/// The same when it could not be moved: nothing is read or written this run.
inline std::string SettingsFileRefused(const std::string& path, const std::string& cause, const std::string& error)
{
    return "The settings file \"" + path + "\" was not read (" + cause + ") and could not be moved aside (" + error +
           "); the settings are neither read nor saved in this run.";
}
/// The cause for a link, which is not followed.
inline constexpr std::string_view kSettingsFileIsLink = "it is a symbolic link";

} // namespace orvane::msg
