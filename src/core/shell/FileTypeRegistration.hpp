#pragma once

// Registration of the package file types with the desktop at start. An
// installed program brings its desktop entry, MIME types and icons in the
// system's data folders (share/applications, share/mime/packages,
// share/icons); then nothing is written per user. A program run from
// anywhere else (the build tree, a portable copy) registers itself per
// user, below the data home (XDG base directories):
//   applications/<id>.desktop                the program, opening *.qvm and *.qvo
//   mime/packages/<id>.xml                   the two types; then update-mime-database
//   icons/hicolor/NxN/apps/<id>.png          the icon, when one is given
// where <id> is DesktopId(). Every file at these fixed paths is read without
// blocking, only when it is a regular file of sane size, and written under
// a name of its own that replaces it, so a FIFO, a device or a link planted
// there neither stops the program nor leads the write elsewhere.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

/// The id of the desktop entry, its icon and the MIME package: the window
/// program's name, "orvane-studio" (set by the build: ORVANE_DESKTOP_ID).
std::string_view DesktopId();
/// The internal layout's type (*.qvm) and the external layout's (*.qvo).
inline constexpr std::string_view kQvmMimeType = "application/x-zentramap";
inline constexpr std::string_view kQvoMimeType = "application/x-zentramap-external";

/// The per-user data folder: $XDG_DATA_HOME when it is an absolute path,
/// else $HOME/.local/share; empty when neither is usable. Arguments are the
/// two variables' values (null when unset).
std::filesystem::path UserDataHome(const char* xdgDataHome, const char* home);

/// The system's data folders: the absolute entries of $XDG_DATA_DIRS, else
/// /usr/local/share and /usr/share (null: unset).
std::vector<std::filesystem::path> SystemDataFolders(const char* xdgDataDirs);

/// The shared-mime-info package that declares the two types; the same text
/// is installed as share/mime/packages/<id>.xml.
std::string QvmMimePackage();

/// The per-user desktop entry that starts `programPath` with the files to
/// open (%F). It carries the line kPerUserEntryMark, so that it is known
/// as this program's own when an installed entry makes it redundant.
std::string ProgramDesktopEntry(const std::filesystem::path& programPath);
inline constexpr std::string_view kPerUserEntryMark = "X-Orvane-Per-User=true";

/// The Exec value that runs `path` with no arguments: quoted, with the
/// characters the desktop entry format reserves escaped.
std::string DesktopExecQuote(std::string_view path);

/// Largest file read back at a registration path; a real one is a few
/// kilobytes (an icon some tens).
inline constexpr std::uint64_t kMaxRegistrationFileBytes = 1u << 20;

/// When one of `systemDataFolders` holds applications/<id>.desktop, the
/// program is installed: a per-user entry this program wrote earlier (it
/// carries kPerUserEntryMark) and a per-user MIME package equal to the
/// installed one are removed, nothing is written. Otherwise writes the
/// files below `dataHome` (only those whose content differs) and runs
/// update-mime-database on dataHome/mime when the package changed or the
/// database is missing, if that tool is installed. The files that earlier
/// versions wrote under other names are removed. `iconPng` is a square PNG
/// image, or empty for none. False when a file could not be written or
/// removed; never throws.
bool RegisterFileTypeIn(const std::filesystem::path& dataHome,
                        const std::vector<std::filesystem::path>& systemDataFolders,
                        const std::filesystem::path& programPath, std::string_view iconPng) noexcept;

/// RegisterFileTypeIn for the user's data home, the system's data folders
/// and the running program; failures are ignored.
void RegisterFileType(std::string_view iconPng = {}) noexcept;

} // namespace orvane::shell
