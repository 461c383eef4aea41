// orvane-studio: the desktop program, which also serves automation clients
// on the D-Bus session bus.

#include "dbus/AutomationServer.hpp"
#include "dbus/AutomationStart.hpp"
#include "shell/FileTypeRegistration.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/CoreServices.hpp"
#include "window/MainWindow.hpp"
#include "window/Prompts.hpp"
#include "window/Texts.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    // -regserver and -unregserver only write or remove the activation file.
    if (const auto exitCode = orvane::gui::RunRegistrationSwitches(std::vector<std::string>(argv + 1, argv + argc)))
        return *exitCode;

    // The package file type and the program's desktop entry are registered
    // at every start, beside the rest of the start-up. (Qt is touched on
    // this thread first, which makes it Qt's main thread.)
    QFile icon(QStringLiteral(":/orvane/orvane-studio.png"));
    std::string png;
    if (icon.open(QIODevice::ReadOnly)) png = icon.readAll().toStdString();
    std::jthread registration([png = std::move(png)] { orvane::shell::RegisterFileType(png); });

    QApplication application(argc, argv);
    QApplication::setApplicationName(orvane::gui::FromUtf8(orvane::msg::kApplicationName));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane-studio.png")));

    orvane::gui::CoreServices services;
    orvane::gui::DialogPrompts prompts;
    orvane::gui::MainWindow window(services, prompts);
    window.show();
    // In every other mode the automation object goes on the bus, so a client
    // can also attach to a window the user started. Showing the window has
    // loaded the settings, so no client's value is overwritten by them.
    const std::unique_ptr<orvane::gui::AutomationServer> automation = orvane::gui::StartAutomationServer(window);
    return QApplication::exec();
}
