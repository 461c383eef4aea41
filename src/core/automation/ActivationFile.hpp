#pragma once

// Registration of the automation server with the session bus: the D-Bus
// activation file below the user's data folder, which lets the bus start
// the program when a client calls its bus name.

#include <filesystem>
#include <string>

namespace orvane::automation {

struct RegistrationOutcome {
    bool ok = false;
    /// What to print: where the file went, or why it could not.
    std::string text;
};

/// Writes $dataHome/dbus-1/services/OrvaneEditor.AutoApplication.service
/// naming `programPath`, creating the folders. Never throws.
RegistrationOutcome RegisterActivationFile(const std::filesystem::path& dataHome,
                                           const std::filesystem::path& programPath) noexcept;
/// Removes that file; a missing file is no failure. Never throws.
RegistrationOutcome UnregisterActivationFile(const std::filesystem::path& dataHome) noexcept;

} // namespace orvane::automation
