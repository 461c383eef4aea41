/*
 * Decides how the program starts as an automation server. For the registration switches it writes
 * or removes the activation file and yields an exit code before any window exists. In every other
 * mode it connects to the session bus, lifts the connection's read limit, builds the server, puts
 * the oversized-argument guard in front of it at the object path, and only then claims the bus
 * name. The guard is a child of the server, so freeing the server frees the guard too.
 */
#include "dbus/AutomationStart.hpp"

#include "automation/ActivationFile.hpp"
#include "automation/AutomationRules.hpp"
#include "dbus/AutomationServer.hpp"
#include "dbus/BusGuard.hpp"
#include "shell/FileTypeRegistration.hpp"
#include "util/msg/Automation.hpp"

#include <QDBusConnection>
#include <QDBusError>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace orvane::gui {

namespace {

// The running executable as the /proc/self/exe link names it, or an empty path when the link
// cannot be read; RegisterActivationFile receives that path as it is.
std::filesystem::path ProgramPath()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

} // namespace

std::optional<int> RunRegistrationSwitches(const std::vector<std::string>& arguments)
{
    const automation::StartMode mode = automation::StartModeOf(arguments);
    // Every mode other than the two switches yields nullopt, so main goes on to build the window.
    if (mode != automation::StartMode::Register && mode != automation::StartMode::Unregister) return std::nullopt;
    // getenv returns null for an unset variable; both values go to UserDataHome as they are.
    const std::filesystem::path dataHome = shell::UserDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    const automation::RegistrationOutcome outcome = mode == automation::StartMode::Register
                                                        ? automation::RegisterActivationFile(dataHome, ProgramPath())
                                                        : automation::UnregisterActivationFile(dataHome);
    (outcome.ok ? std::cout : std::cerr) << outcome.text << std::endl;
    // The outcome's text goes to standard output on success and to standard error on failure,
    // matching exit code 0 or 1.
    return outcome.ok ? 0 : 1;
}

std::unique_ptr<AutomationServer> StartAutomationServer(EditorSession& session)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::cerr << msg::AutomationNoSessionBus(bus.lastError().message().toStdString()) << std::endl;
        return nullptr;
    }
    // This runs before the server exists, so the raised limits are in force before any call can
    // arrive.
    KeepBusReadingOnItsThread(bus);
    auto server = std::make_unique<AutomationServer>(session, bus);
    // The guard stands at the object's path in front of the server and goes
    // with it (a child object).
    auto* guard = new OversizedArgumentGuard(*server, bus, server.get());
    // The guard, not the server, holds the path, so every call passes its length check first. On
    // either failure the server is freed on return, and with it the guard, whose destructor takes
    // the path off again if it held it.
    if (!guard->RegisterObject() || !server->ClaimBusName()) {
        std::cerr << msg::kAutomationNameTaken << std::endl;
        return nullptr;
    }
    return server;
}

} // namespace orvane::gui
