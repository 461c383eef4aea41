// orvane_screenshot_tour OUTPUT_FOLDER: shows every page and dialog of the
// main window and writes a PNG of each into OUTPUT_FOLDER, for people who
// review the window (scripts/screenshots.sh runs it under Xvfb). Questions
// are answered from a script; message boxes and dialogs are shown without
// a modal loop long enough to be photographed.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "conversion/ConverterPage.hpp"
#include "conversion/FileChooser.hpp"
#include "mapview/MapPage.hpp"
#include "shell/AboutBox.hpp"
#include "shell/CoreServices.hpp"
#include "shell/MainWindow.hpp"
#include "shell/Texts.hpp"
#include "support/TempDir.hpp"
#include "util/Messages.hpp"
#include "util/msg/MainWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;

namespace {

QString g_folder;
int g_failures = 0;

/// Lets the window system draw what was just shown or changed.
void Settle()
{
    QApplication::processEvents();
    QTest::qWait(150);
}

/// The window as the X server shows it (the widget's own rendering when the
/// platform cannot grab).
void Shot(QWidget& widget, const char* name)
{
    Settle();
    QPixmap pixmap;
    if (QScreen* screen = widget.screen()) pixmap = screen->grabWindow(widget.winId());
    if (pixmap.isNull()) pixmap = widget.grab();
    const QString path = g_folder + u'/' + QString::fromLatin1(name);
    if (!pixmap.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

/// A message box as the program shows it, photographed and closed.
void ShotMessage(QWidget* owner, const PromptCall& call, const char* name)
{
    std::unique_ptr<QMessageBox> box(CreateMessageBox(owner, call.text, call.caption, call.icon, call.buttons));
    box->show();
    Shot(*box, name);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(Q(msg::kApplicationName));
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane_screenshot_tour OUTPUT_FOLDER\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);

    orvane::test::TempDir work;
    const ScopedEnv cache("ORVANE_CACHE", Text(work / "tiles"));
    CoreServices services;
    ScriptedPrompts prompts;
    MainWindow window(services, prompts, Text(work / "Orvane.conf"));
    window.move(0, 0);
    window.show();

    Shot(window, "01-converter-settings.png");
    window.TopPages()->setCurrentIndex(1);
    const char* tabShots[] = {"02-map-compile.png", "03-map-settings.png", "04-map-gps.png", "05-map-vistrel.png"};
    for (int i = 0; i < 4; ++i) {
        window.Map()->sideTabs->setCurrentIndex(i);
        Shot(window, tabShots[i]);
    }
    window.Map()->sideTabs->setCurrentIndex(0);
    window.TopPages()->setCurrentIndex(0);

    // A conversion: the progress page part way, the pause question, the
    // closing message.
    const std::filesystem::path in = work / "in";
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(work / "out");
    const std::filesystem::path map = WriteTestMap(in);
    window.Converter()->levelsSlider->setValue(2);
    window.Converter()->pauseCheck->setChecked(true);
    prompts.openFileAnswers = {Text(map)};
    prompts.saveFileAnswers = {Text(work / "out/sheet.qvm")};
    std::atomic<int> tiles{0};
    window.SetTileCutObserver([&] {
        if (tiles.fetch_add(1) == 12)
            QMetaObject::invokeMethod(
                &window, [&] { Shot(window, "06-progress.png"); }, Qt::BlockingQueuedConnection);
    });
    prompts.onMessage = [&](const PromptCall& call) {
        if (call.caption == Q(msg::kPauseCaption)) ShotMessage(&window, call, "07-pause-question.png");
        else if (call.caption == Q(msg::kDoneCaption)) ShotMessage(&window, call, "08-map-ready.png");
        else if (call.caption == Q(msg::kGoogleMvReminderCaption))
            ShotMessage(&window, call, "09-googlemv-reminder.png");
        else if (call.caption == Q(msg::kImportWhereCaption)) ShotMessage(&window, call, "10-import-question.png");
        return call.buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    };
    window.convertMapAction->trigger();
    if (!WaitForJob(window)) ++g_failures;
    window.SetTileCutObserver(nullptr);
    window.Converter()->pauseCheck->setChecked(false);

    window.exportGoogleMvAction->trigger(); // the reminder; the folder chooser is cancelled
    window.importOziMapAction->trigger();   // the question; the open dialog is cancelled

    // The assembly's file chooser with two files, and the about window once
    // its animation has run.
    prompts.openFilesAnswers = {{Text(work / "out/sheet.qvm"), Text(work / "out/sheet.qvo")}};
    prompts.onExec = [&](QDialog& dialog) {
        if (auto* chooser = dynamic_cast<FileChooser*>(&dialog)) {
            chooser->addFilesButton->click();
            chooser->show();
            Shot(*chooser, "11-file-chooser.png");
        } else if (auto* about = dynamic_cast<AboutBox*>(&dialog)) {
            about->show();
            if (!QTest::qWaitFor([about] { return !about->Animating(); }, 5000)) ++g_failures;
            Shot(*about, "12-about.png");
        }
        dialog.hide();
        return int(QDialog::Rejected);
    };
    window.assembleAction->trigger();
    window.aboutAction->trigger();

    window.close();
    return g_failures == 0 ? 0 : 1;
}
