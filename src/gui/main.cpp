// orvane-studio: the desktop program, which also serves automation clients
// on the D-Bus session bus.

#include "dbus/AutomationServer.hpp"
#include "dbus/AutomationStart.hpp"
#include "dbus/LauncherProgress.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/ShortRequests.hpp"
#include "session/TerminationSignals.hpp"
#include "session/Texts.hpp"
#include "session/Translations.hpp"
#include "shell/FileTypeRegistration.hpp"
#include "shell/StudioCommandLine.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "util/msg/Shell.hpp"
#include "widgets/Prompts.hpp"
#include "window/MainWindow.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QSessionManager>
#include <QTimer>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using orvane::shell::StudioCommandLine;
    // --help and --version are answered before the toolkit starts, so they
    // work without a display.
    const std::vector<std::string> rawArguments(argv + 1, argv + argc);
    switch (orvane::shell::EarlyRequest(rawArguments)) {
    case StudioCommandLine::Request::Help: std::cout << orvane::shell::StudioHelpText(); return 0;
    case StudioCommandLine::Request::Version: std::cout << "orvane-studio " << ORVANE_VERSION << "\n"; return 0;
    default: break;
    }
    // -regserver and -unregserver only write or remove the activation file.
    if (const auto exitCode = orvane::gui::RunRegistrationSwitches(rawArguments)) return *exitCode;

    QApplication application(argc, argv);
    QApplication::setApplicationName(orvane::gui::FromUtf8(orvane::msg::kApplicationName));
    // The desktop entry's id: Wayland matches the window to its entry by it.
    QGuiApplication::setDesktopFileName(orvane::gui::FromUtf8(orvane::shell::DesktopId()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane-studio.png")));
    // Captions, hints and menus in the user's language (LANG, LC_MESSAGES).
    orvane::gui::InstallTranslations(QLocale::system(),
                                     orvane::gui::TranslationFolders(QCoreApplication::applicationDirPath()));

    // What is left once Qt has taken its own options.
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1))
        arguments.push_back(QFile::encodeName(argument).toStdString());
    const StudioCommandLine line = orvane::shell::ParseStudioCommandLine(arguments);
    if (line.request == StudioCommandLine::Request::Refused) {
        std::cerr << line.error << std::endl;
        return 2;
    }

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
    // A logout or SIGTERM ends the program as "Exit" does.
    orvane::gui::TerminationSignals termination;
    QObject::connect(&termination, &orvane::gui::TerminationSignals::Received, &window,
                     &orvane::gui::MainWindow::CloseForSessionEnd);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.CloseForSessionEnd(); });
    // In every other mode the automation object goes on the bus, so a client
    // can also attach to a window the user started. Showing the window has
    // loaded the settings, so no client's value is overwritten by them.
    const std::unique_ptr<orvane::gui::AutomationServer> automation = orvane::gui::StartAutomationServer(session);
    // A conversion's progress on the program's icon in the dock.
    orvane::gui::LauncherProgress launcher(session);
    if (!line.files.empty()) {
        for (std::size_t i = 1; i < line.files.size(); ++i)
            std::cerr << orvane::msg::StudioOpensOnePackage(line.files[i]) << std::endl;
        const QString file = QFile::decodeName(line.files.front().c_str());
        QTimer::singleShot(0, &window, [&window, file] { window.OpenPackage(file); });
    }
    return QApplication::exec();
}
