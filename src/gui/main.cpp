// orvane-studio: the desktop program, which also serves automation clients
// on the D-Bus session bus.

#include "dbus/AutomationServer.hpp"
#include "dbus/AutomationStart.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/ShortRequests.hpp"
#include "session/Texts.hpp"
#include "session/Translations.hpp"
#include "shell/FileTypeRegistration.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "widgets/Prompts.hpp"
#include "window/MainWindow.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // -regserver and -unregserver only write or remove the activation file.
    if (const auto exitCode = orvane::gui::RunRegistrationSwitches(std::vector<std::string>(argv + 1, argv + argc)))
        return *exitCode;

    QApplication application(argc, argv);
    QApplication::setApplicationName(orvane::gui::FromUtf8(orvane::msg::kApplicationName));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane-studio.png")));
    // Captions, hints and menus in the user's language (LANG, LC_MESSAGES).
    orvane::gui::InstallTranslations(QLocale::system(),
                                     orvane::gui::TranslationFolders(QCoreApplication::applicationDirPath()));

    // The package file type and the program's desktop entry are registered
    // at every start, beside the rest of the start-up; the program waits for
    // it only when it ends.
    orvane::gui::ShortRequests startup;
    QFile icon(QStringLiteral(":/orvane/orvane-studio.png"));
    std::string png;
    if (icon.open(QIODevice::ReadOnly)) png = icon.readAll().toStdString();
    startup.Run(
        [png = std::move(png)](const orvane::gui::ShortRequests::StopFlag&) { orvane::shell::RegisterFileType(png); });

    orvane::gui::CoreServices services;
    orvane::gui::EditorSession session(services);
    orvane::gui::DialogPrompts prompts;
    orvane::gui::MainWindow window(session, prompts);
    window.show();
    // In every other mode the automation object goes on the bus, so a client
    // can also attach to a window the user started. Showing the window has
    // loaded the settings, so no client's value is overwritten by them.
    const std::unique_ptr<orvane::gui::AutomationServer> automation = orvane::gui::StartAutomationServer(session);
    return QApplication::exec();
}
