#pragma once

// The user's settings file: an INI file read and written through QSettings,
// $XDG_CONFIG_HOME/Orvane/Orvane.conf (~/.config/Orvane/Orvane.conf). The
// eighteen values of the main window stand at its top level; the map view
// keeps its place in the group "QE_4OrvaneEditor".
//
// The file holds the proxy password and the position-service secret, so it
// is created readable by its owner only (mode 0600) and set back to that
// mode whenever it is written.
//
// Before the file is opened it is checked without blocking: anything but a
// plain file of at most kMaxSettingsFileBytes (a FIFO, a device, a link, a
// folder, a file of millions of keys) is moved aside to "<name>.refused"
// with a message on standard error, and the program goes on with the
// defaults, writing a new file when it closes.

#include "shell/UserSettings.hpp"

#include <QString>

#include <cstdint>
#include <memory>

class QSettings;

namespace orvane::gui {

/// $XDG_CONFIG_HOME/Orvane/Orvane.conf, as QStandardPaths finds the folder.
QString DefaultSettingsFilePath();

/// The group in which the map view keeps its state.
inline constexpr const char* kMapViewSettingsGroup = "QE_4OrvaneEditor";

/// A settings store on the top level of one QSettings INI file.
class QtSettingsStore final : public shell::SettingsStore {
public:
    explicit QtSettingsStore(QSettings& settings) : m_settings(settings) {}
    Found Read(std::string_view name, std::string& text) override;
    bool Write(std::string_view name, std::string_view text) override;

private:
    QSettings& m_settings;
};

/// A real settings file holds well under a kilobyte.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 1024 * 1024;

/// Checks what stands at `path` (see above) and moves aside what may not be
/// read. True when the file may be opened: it is missing or a plain file of
/// a sensible size.
bool CheckSettingsFile(const QString& path);

/// Opens the file for the settings: checks it (CheckSettingsFile), creates its folder (mode 0700) and the
/// file itself (mode 0600) when missing, and sets an existing file back to
/// mode 0600. Returns null when the file can be neither opened nor created.
std::unique_ptr<QSettings> OpenSettingsFile(const QString& path);

/// Writes what `settings` holds to disk and keeps the file at mode 0600;
/// false when the file could not be written.
bool CloseSettingsFile(QSettings& settings);

/// Reads the file's values onto `values` (see shell::LoadUserSettings).
/// Nothing is read when the file cannot be opened.
shell::LoadOutcome LoadUserSettingsFile(const QString& path, shell::UserSettings& values);
/// Writes the eighteen values; false when nothing or not all could be written.
bool SaveUserSettingsFile(const QString& path, const shell::UserSettings& values);

} // namespace orvane::gui
