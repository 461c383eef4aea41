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
/// The same for the external layout (*.qvo).
inline constexpr std::string_view kZentraMapExternalComment = "Zentra Map (external layout)";
/// The desktop entry's generic name and comment.
inline constexpr std::string_view kProgramGenericName = "Map Package Editor";
inline constexpr std::string_view kProgramComment =
    "Convert calibrated raster maps into tile packages for a mobile map viewer";

// ---- orvane-studio's command line ---------------------------------------------

inline constexpr std::string_view kStudioHelp =
    "Usage: orvane-studio [FILE.qvm|FILE.qvo...]\n"
    "       orvane-studio -regserver | -unregserver\n"
    "       orvane-studio --help | --version\n"
    "\n"
    "Orvane Studio converts calibrated raster maps into tile packages, shows online\n"
    "tile maps with a disk cache, compiles regions of them into packages, assembles\n"
    "packages and follows a GPS. A package named on the command line is imported\n"
    "into a custom layer of the map view (the window asks which).\n"
    "\n"
    "Switches (\"-\" or \"/\" and the name in any case):\n"
    "  -regserver            write the D-Bus activation file, so that the session\n"
    "                        bus starts the program for an automation client; end\n"
    "  -unregserver          remove that file; end\n"
    "  -automation, -embedding\n"
    "                        the mode the bus starts the program in\n"
    "  -h, --help            show this help and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n"
    "The window also serves the D-Bus session bus as OrvaneEditor.AutoApplication.\n"
    "See orvane-studio(1) for the files and environment variables.\n";

inline std::string StudioUnknownOption(std::string_view option)
{
    return "orvane-studio: unknown option " + std::string(option) + "\nTry 'orvane-studio --help'.";
}

/// A second package named on the command line: one is opened at a time.
inline std::string StudioOpensOnePackage(std::string_view file)
{
    return "orvane-studio: one package is opened at a time; not opened: " + std::string(file);
}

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
