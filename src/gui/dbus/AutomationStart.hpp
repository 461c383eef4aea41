#pragma once

// The start modes of the program as an automation server: registration
// and unregistration of the D-Bus activation file (which end the program
// before any window), and putting the automation object on the session bus
// in every other mode.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::gui {

class AutomationServer;
class EditorSession;

/// For -regserver and -unregserver: writes or removes the activation file,
/// prints what it did and returns the exit code. nullopt in the other modes,
/// which start the window.
std::optional<int> RunRegistrationSwitches(const std::vector<std::string>& arguments);

/// The automation object of `session` on the session bus under its bus
/// name. Null when there is no session bus or another instance owns the
/// name; the reason is written to standard error and the window runs alone.
std::unique_ptr<AutomationServer> StartAutomationServer(EditorSession& session);

} // namespace orvane::gui
