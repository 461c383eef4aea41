// The converter page drives the same conversion, export and assembly as
// the command line: what the controls say reaches the core unchanged (the
// packages and caches are byte-identical to those of `orvane`), and the
// window's side of a run (dialogs, Cancel, the pause question, the closing
// message, the disabled actions) behaves as the user expects.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "converter/ConverterPage.hpp"
#include "converter/FileChooser.hpp"
#include "geotiff/GeoTiffFixture.hpp"
#include "mappage/MapPage.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "support/TempDir.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/MainWindow.hpp"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <atomic>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;
namespace fs = std::filesystem;

namespace {

using shell::Setting;

/// The window's controls a test uses.
QAction* ActionOf(const WindowFixture& f, const char* name)
{
    // Finds an action on the main window by its object name.
    return Child<QAction>(f.window.get(), name);
}

bool SameBytes(const fs::path& a, const fs::path& b)
{
    // False when either file is missing, so two absent files never count as equal.
    return fs::exists(a) && fs::exists(b) && orvane::test::ReadFile(a) == orvane::test::ReadFile(b);
}

/// 1 when every action that starts a job is enabled, 0 when every one is
/// disabled, -1 for a mixture.
int JobActionsEnabled(const WindowFixture& f)
{
    // The seven controls that start a job. For example, all seven enabled gives 1, none gives 0,
    // and three of them gives -1.
    const bool states[] = {ActionOf(f, "convertMapAction")->isEnabled(),
                           ActionOf(f, "exportGoogleMvAction")->isEnabled(),
                           ActionOf(f, "assembleAction")->isEnabled(),
                           ActionOf(f, "geoTiffAction")->isEnabled(),
                           Child<QToolButton>(f.window.get(), "importButton")->isEnabled(),
                           ActionOf(f, "importOziMapAction")->isEnabled(),
                           ActionOf(f, "importPackageAction")->isEnabled()};
    int enabled = 0;
    for (bool state : states) enabled += state;
    return enabled == 0 ? 0 : enabled == int(std::size(states)) ? 1 : -1;
}

} // namespace

class ConverterPageTest : public QObject {
    Q_OBJECT

private slots:
    void packageMatchesTheCommandLine_data()
    {
        // Each row sets quality, level count, PNG tiles, fit index, border handling and the two
        // offsets as text.
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("png");
        QTest::addColumn<int>("mapFit");
        QTest::addColumn<bool>("ignoreBorder");
        QTest::addColumn<QString>("dx");
        QTest::addColumn<QString>("dy");
        QTest::newRow("defaultsOnTwoLevels") << 30 << 2 << false << 0 << true << "0"
                                             << "0";
        QTest::newRow("everyControlChanged") << 55 << 3 << true << 1 << false << "5"
                                             << "-3";
        QTest::newRow("greaterFitCoarseQuality") << 80 << 2 << false << 2 << true << "-12"
                                                 << "7";
    }

    void packageMatchesTheCommandLine()
    {
        QFETCH(int, quality);
        QFETCH(int, levels);
        QFETCH(bool, png);
        QFETCH(int, mapFit);
        QFETCH(bool, ignoreBorder);
        QFETCH(QString, dx);
        QFETCH(QString, dy);
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        // The window and the command line write into separate folders under the same file name, so
        // their outputs can be compared byte for byte.
        const fs::path package = MakeFolder(f.dir / "window") / "sheet.qvm";
        // The controls, as the user sets them.
        ConverterPage& c = *f.window->Converter();
        Child<QSlider>(&c, "qualitySlider")->setValue(quality);
        Child<QSlider>(&c, "levelsSlider")->setValue(levels);
        Child<QCheckBox>(&c, "pngCheck")->setChecked(png);
        const char* fitNames[] = {"mapFitSmallerRadio", "mapFitEvenSmallerRadio", "mapFitGreaterRadio"};
        // Index 0 checks the smaller fit, 1 the even smaller fit and 2 the greater fit; the same
        // index goes to --fit.
        Child<QRadioButton>(&c, fitNames[mapFit])->setChecked(true);
        Child<QCheckBox>(&c, "ignoreBorderCheck")->setChecked(ignoreBorder);
        Child<QLineEdit>(&c, "offsetXEdit")->setText(dx);
        Child<QLineEdit>(&c, "offsetYEdit")->setText(dy);
        // One answer for the map's open dialog and one for the package's save dialog.
        f.prompts.openFileAnswers = {Text(map)};
        f.prompts.saveFileAnswers = {Text(package)};

        ActionOf(f, "convertMapAction")->trigger();
        QVERIFY(WaitForJob(*f.session));

        // The command line equivalent of the controls: the offsets pass as typed, PNG adds --png,
        // and a cleared border box adds --no-ignore-border, so ignoring the border is the default
        // on both sides.
        QStringList args = {"convert",
                            "--quality",
                            QString::number(quality),
                            "--levels",
                            QString::number(levels),
                            "--fit",
                            QString::number(mapFit),
                            "--dx",
                            dx,
                            "--dy",
                            dy};
        if (png) args << "--png";
        if (!ignoreBorder) args << "--no-ignore-border";
        const fs::path cliPackage = MakeFolder(f.dir / "cli") / "sheet.qvm";
        QString output;
        args << Text(map) << Text(cliPackage);
        // The tool's output is printed when it fails or when the packages differ.
        QVERIFY2(RunCli(args, &output) == 0, qPrintable(output));
        QVERIFY2(SameBytes(package, cliPackage), qPrintable(output));
        // The .qvo file beside each package must match too.
        QVERIFY(SameBytes(fs::path(package).replace_extension(".qvo"), fs::path(cliPackage).replace_extension(".qvo")));

        // The dialogs as the user saw them, then the folder and the message.
        const auto opens = f.prompts.CallsOf(PromptCall::Kind::OpenFile);
        QCOMPARE(opens.size(), size_t{1});
        QCOMPARE(opens[0].text, FromUtf8(msg::kOpenMapTitle));
        QCOMPARE(opens[0].filter, FromUtf8(msg::kOpenMapFilter));
        const auto saves = f.prompts.CallsOf(PromptCall::Kind::SaveFile);
        QCOMPARE(saves.size(), size_t{1});
        QCOMPARE(saves[0].text, FromUtf8(msg::kExportMapTitle));
        QCOMPARE(saves[0].filter, FromUtf8(msg::kExportMapOrMBTilesFilter));
        QCOMPARE(f.prompts.opened.size(), size_t{1});
        // The folder opened after the run is the one holding the package.
        QCOMPARE(f.prompts.opened[0], QUrl::fromLocalFile(Text(f.dir / "window")));
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1});
        QVERIFY(messages[0].text.startsWith(QStringLiteral("Map ready. Used levels from ")));
        // The closing text contains "\n\r" in that order, which is matched literally here.
        QVERIFY(messages[0].text.contains(QStringLiteral("\n\rWhen correcting map offset you must use M=")));
        QCOMPARE(messages[0].caption, FromUtf8(msg::kDoneCaption));
        QCOMPARE(messages[0].icon, PromptIcon::Information);
        QVERIFY(!c.ProgressShown());
        // Every job action is enabled again once the run is over.
        QCOMPARE(JobActionsEnabled(f), 1);

        // The dialogs start from the names chosen last time.
        f.prompts.calls.clear();
        ActionOf(f, "convertMapAction")->trigger();
        QCOMPARE(f.prompts.CallsOf(PromptCall::Kind::OpenFile)[0].current, Text(map));
    }

    void googleMvExportMatchesTheCommandLine_data()
    {
        // Runs the export once with the folder as chosen and once with a trailing slash; both must
        // write the same files as the command line.
        QTest::addColumn<bool>("trailingSeparator");
        QTest::newRow("folderAsChosen") << false;
        QTest::newRow("folderEndingInSeparator") << true;
    }

    void googleMvExportMatchesTheCommandLine()
    {
        QFETCH(bool, trailingSeparator);
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        const fs::path folder = MakeFolder(f.dir / "GoogleMV");
        f.session->SetInteger(Setting::MapLevels, 2);
        f.session->SetInteger(Setting::Quality, 10); // has no effect on PNG tiles
        f.session->SetOffsetText(Offset::X, QStringLiteral("4"));
        // The folder chooser is answered first; the map's open dialog comes after it.
        f.prompts.folderAnswers = {Text(folder) + (trailingSeparator ? QStringLiteral("/") : QString())};
        f.prompts.openFileAnswers = {Text(map)};

        ActionOf(f, "exportGoogleMvAction")->trigger();
        QVERIFY(WaitForJob(*f.session));

        const fs::path cliFolder = MakeFolder(f.dir / "cli");
        // --levels 2 and --dx 4 match the session settings above; no quality is passed.
        QCOMPARE(RunCli({"export-gm", "--levels", "2", "--dx", "4", Text(map), Text(cliFolder)}), 0);
        const auto written = FolderContents(folder);
        QVERIFY(!written.empty());
        // The trees must be equal and not empty, so an export that wrote nothing cannot pass.
        QVERIFY(written == FolderContents(cliFolder));
        QVERIFY(fs::is_directory(folder / "Cache/mt/14"));

        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1}); // the reminder; no closing message
        QCOMPARE(messages[0].caption, FromUtf8(msg::kGoogleMvReminderCaption));
        QCOMPARE(messages[0].text, FromUtf8(msg::kGoogleMvReminder));
        QCOMPARE(messages[0].icon, PromptIcon::Information);
        const auto folders = f.prompts.CallsOf(PromptCall::Kind::ChooseFolder);
        QCOMPARE(folders.size(), size_t{1});
        QCOMPARE(folders[0].text, FromUtf8(msg::kGoogleMvFolderTitle));
        QVERIFY(f.prompts.opened.empty());
    }

    void cancellingTheFolderChooserWritesNothing()
    {
        WindowFixture f;
        // No folder answer is queued, so the chooser counts as cancelled: no map is asked for and
        // no job starts.
        ActionOf(f, "exportGoogleMvAction")->trigger();
        QVERIFY(!f.session->JobRunning());
        QVERIFY(f.prompts.CallsOf(PromptCall::Kind::OpenFile).empty());
    }

    void assemblyThroughTheFileChooserMatchesTheCommandLine()
    {
        WindowFixture f;
        const fs::path in = MakeFolder(f.dir / "in");
        const fs::path a = in / "a.qvm", b = in / "b.qvm", c = in / "c.qvm";
        // Neighbouring sheets whose tiles partly coincide.
        QCOMPARE(RunCli({"convert", "--levels", "2", Text(WriteTestMap(in, "north", 37.6, 55.80)), Text(a)}), 0);
        QCOMPARE(RunCli({"convert", "--levels", "3", "--no-ignore-border", Text(WriteTestMap(in, "east", 37.65, 55.75)),
                         Text(b)}),
                 0);
        QCOMPARE(RunCli({"convert", "--levels", "1", Text(WriteTestMap(in, "west", 37.58, 55.78)), Text(c)}), 0);
        // c is added through its .qvo file rather than its .qvm.
        const fs::path cExternal = fs::path(c).replace_extension(".qvo");

        // Add a, b and the external map of c; remove b; c moves up, down
        // and up again: the list is c, a.
        f.prompts.openFilesAnswers = {{Text(a), Text(b), Text(cExternal)}};
        // Runs inside the chooser's exec. After adding, the list is a, b, c.qvo; removing row 1
        // leaves a, c.qvo. Up makes it c.qvo, a; down gives a, c.qvo; up gives c.qvo, a again.
        f.prompts.onExec = [](QDialog& dialog) {
            auto& chooser = dynamic_cast<FileChooser&>(dialog);
            chooser.addFilesButton->click();
            chooser.filesList->setCurrentRow(1);
            chooser.removeButton->click();
            chooser.filesList->setCurrentRow(1);
            chooser.upButton->click();
            chooser.downButton->click();
            chooser.downButton->click(); // already last: nothing happens
            chooser.upButton->click();
            chooser.upButton->click(); // already first: nothing happens
            chooser.assembleButton->click();
            // Returns the result set by the Assemble click, which lets the action go on to the
            // save dialog.
            return chooser.result();
        };
        const fs::path package = MakeFolder(f.dir / "window") / "all.qvm";
        f.prompts.saveFileAnswers = {Text(package)};

        ActionOf(f, "assembleAction")->trigger();
        QVERIFY(WaitForJob(*f.session));
        // The chooser keeps its list after closing, in the order built above.
        QCOMPARE(f.window->AssemblyChooser()->Files(), QStringList({Text(cExternal), Text(a)}));

        const fs::path cliPackage = MakeFolder(f.dir / "cli") / "all.qvm";
        QString output;
        // The command line gets the inputs in the same order, with c.qvo first.
        QCOMPARE(RunCli({"assemble", Text(cliPackage), Text(cExternal), Text(a)}, &output), 0);
        QVERIFY(SameBytes(package, cliPackage));
        QVERIFY(SameBytes(fs::path(package).replace_extension(".qvo"), fs::path(cliPackage).replace_extension(".qvo")));

        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1});
        QVERIFY(messages[0].text.startsWith(QStringLiteral("Assembled map contains ")));
        QVERIFY(messages[0].text.endsWith(QStringLiteral(" map tiles.")));
        QCOMPARE(messages[0].caption, FromUtf8(msg::kInfoCaption));
        QCOMPARE(f.prompts.opened.size(), size_t{1});
        QCOMPARE(f.prompts.opened[0], QUrl::fromLocalFile(Text(f.dir / "window")));
        const auto adds = f.prompts.CallsOf(PromptCall::Kind::OpenFiles);
        QCOMPARE(adds[0].text, FromUtf8(msg::kAddFilesTitle));
        QCOMPARE(adds[0].filter, FromUtf8(msg::kAssemblyInputsFilter)); // MBTiles files too
        QCOMPARE(f.prompts.CallsOf(PromptCall::Kind::Exec)[0].text, FromUtf8(msg::kSelectFilesCaption));
    }

    void anEmptyOrCancelledChooserAsksForNoName()
    {
        WindowFixture f;
        // First run: Assemble is clicked on an empty list.
        f.prompts.onExec = [](QDialog& dialog) {
            dynamic_cast<FileChooser&>(dialog).assembleButton->click();
            return dialog.result();
        };
        ActionOf(f, "assembleAction")->trigger();
        f.prompts.onExec = nullptr; // Cancel
        ActionOf(f, "assembleAction")->trigger();
        // Neither run reached the save dialog, and no job started.
        QVERIFY(f.prompts.CallsOf(PromptCall::Kind::SaveFile).empty());
        QVERIFY(!f.session->JobRunning());
    }

    void cancelDuringCuttingKeepsTheTemporaryTilesAndWritesNoPackage()
    {
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        const fs::path package = MakeFolder(f.dir / "out") / "sheet.qvm";
        f.session->SetInteger(Setting::MapLevels, 2);
        f.prompts.openFileAnswers = {Text(map)};
        f.prompts.saveFileAnswers = {Text(package)};
        // After the first tile, press Cancel (on the window's thread) and
        // only then let the conversion go on.
        std::atomic<int> tilesCut{0};
        auto* cancel = Child<QPushButton>(f.window->Converter(), "cancelButton");
        f.session->SetTileCutObserver([&] {
            // BlockingQueuedConnection runs the click on the button's thread and holds the
            // observer until the click returns. This way the cancel is registered before the
            // conversion goes on.
            if (tilesCut.fetch_add(1) == 0) QMetaObject::invokeMethod(cancel, "click", Qt::BlockingQueuedConnection);
        });

        ActionOf(f, "convertMapAction")->trigger();
        QVERIFY(f.window->Converter()->ProgressShown());
        QVERIFY(WaitForJob(*f.session));

        // Exactly one tile was cut: the conversion stopped before cutting a second one.
        QCOMPARE(tilesCut.load(), 1);
        QVERIFY(!fs::exists(package));
        QVERIFY(!fs::exists(fs::path(package).replace_extension(".qvo")));
        // The single cut tile stays in out/tmptiles.
        QCOMPARE(FolderContents(f.dir / "out/tmptiles").size(), size_t{1});
        QVERIFY(f.prompts.Messages().empty());
        QVERIFY(f.prompts.opened.empty());
        QVERIFY(!f.window->Converter()->ProgressShown());
        QCOMPARE(JobActionsEnabled(f), 1);
    }

    void cancelDuringTheFinalBuildLeavesTheEarlierPackage()
    {
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        const fs::path package = MakeFolder(f.dir / "out") / "sheet.qvm";
        f.session->SetInteger(Setting::MapLevels, 2);
        // A one-level package is first written by the command line under the same name; the
        // cancelled run must leave it byte for byte as it was.
        QCOMPARE(RunCli({"convert", "--quiet", "--levels", "1", Text(map), Text(package)}), 0);
        const std::string qvmBefore = orvane::test::ReadFile(package);
        const std::string qvoBefore = orvane::test::ReadFile(fs::path(package).replace_extension(".qvo"));
        f.prompts.openFileAnswers = {Text(map)};
        f.prompts.saveFileAnswers = {Text(package)};
        // Cancel once the last tile is in: only the last step is left.
        auto* cancel = Child<QPushButton>(f.window->Converter(), "cancelButton");
        // done equals total only for the last tile, so Cancel comes when only the final build is
        // left.
        f.session->SetTileBuiltObserver([&](std::int64_t done, std::int64_t total) {
            if (done == total) QMetaObject::invokeMethod(cancel, "click", Qt::BlockingQueuedConnection);
        });

        ActionOf(f, "convertMapAction")->trigger();
        QVERIFY(WaitForJob(*f.session));

        QVERIFY(orvane::test::ReadFile(package) == qvmBefore);
        QVERIFY(orvane::test::ReadFile(fs::path(package).replace_extension(".qvo")) == qvoBefore);
        QCOMPARE(FolderContents(f.dir / "out").size(), size_t{2}); // no scratch or temporary package file
        QVERIFY(f.prompts.Messages().empty());                     // no "Map ready"
        // The status panel's tooltip states that the cancel wrote no package.
        QCOMPARE(Child<QLabel>(f.window.get(), "statusTextPanel")->toolTip(),
                 QStringLiteral("Cancelled; no package was written."));
        QCOMPARE(JobActionsEnabled(f), 1);
    }

    void thePauseQuestionComesInEveryTargetAndTheBuildWaits_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("package") << "package";
        QTest::newRow("googleMv") << "googleMv";
        QTest::newRow("customLayer") << "customLayer";
    }

    void thePauseQuestionComesInEveryTargetAndTheBuildWaits()
    {
        QFETCH(QString, target);
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        const fs::path package = MakeFolder(f.dir / "out") / "sheet.qvm";
        f.session->SetBoolean(Setting::MakePause, true);
        f.session->SetInteger(Setting::MapLevels, 2);
        f.prompts.openFileAnswers = {Text(map)};
        f.prompts.saveFileAnswers = {Text(package)};
        f.prompts.folderAnswers = {Text(MakeFolder(f.dir / "GoogleMV"))};

        // Each field starts at a value that the later checks reject, so a pause that never came
        // fails all of them.
        struct AtPause {
            bool asked = false;
            bool jobRunning = false;
            bool progressShown = false;
            int actionsEnabled = 1;
            bool packageWritten = true;
            std::size_t temporaryTiles = 0;
        } atPause;
        // Records the session, page and file state at the moment the pause prompt shows.
        f.prompts.onMessage = [&](const PromptCall& call) {
            if (call.caption == FromUtf8(msg::kPauseCaption)) {
                atPause.asked = true;
                atPause.jobRunning = f.session->JobRunning();
                atPause.progressShown = f.window->Converter()->ProgressShown();
                atPause.actionsEnabled = JobActionsEnabled(f);
                atPause.packageWritten = fs::exists(package);
                atPause.temporaryTiles = FolderContents(f.dir / "out/tmptiles").size();
            }
            // Ok for a prompt with only an Ok button, Yes for any other prompt.
            return call.buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Yes;
        };

        // The customLayer target runs the Ozi map import action.
        if (target == "package") ActionOf(f, "convertMapAction")->trigger();
        else if (target == "googleMv") ActionOf(f, "exportGoogleMvAction")->trigger();
        else ActionOf(f, "importOziMapAction")->trigger();
        QVERIFY(WaitForJob(*f.session));

        QVERIFY(atPause.asked);
        QVERIFY(atPause.jobRunning);
        QVERIFY(atPause.progressShown);
        // 0 means every job action was disabled during the pause.
        QCOMPARE(atPause.actionsEnabled, 0);
        int pauses = 0;
        for (const PromptCall& call : f.prompts.Messages()) {
            if (call.caption != FromUtf8(msg::kPauseCaption)) continue;
            ++pauses;
            QCOMPARE(call.text, FromUtf8(msg::kPauseText));
            QCOMPARE(call.icon, PromptIcon::Information);
            QCOMPARE(call.buttons, PromptButtons::Ok);
        }
        // The pause question came once in the run.
        QCOMPARE(pauses, 1);
        if (target == "package") {
            // Every tile was cut and waited in tmptiles; the package came after.
            QVERIFY(!atPause.packageWritten);
            QVERIFY(atPause.temporaryTiles > 0);
            QVERIFY(fs::exists(package));
        }
        // After the run, every job action is enabled again.
        QCOMPARE(JobActionsEnabled(f), 1);
    }

    void offsetFieldsTakeOnlyTheKeysOfANumber()
    {
        WindowFixture f;
        for (QLineEdit* field : {Child<QLineEdit>(f.window->Converter(), "offsetXEdit"),
                                 Child<QLineEdit>(f.window->Converter(), "offsetYEdit")}) {
            field->clear();
            // Letters and commas are refused, so the field stays empty.
            QTest::keyClicks(field, QStringLiteral("a,"));
            QCOMPARE(field->text(), QString());
            QTest::keyClicks(field, QStringLiteral("-12"));
            QCOMPARE(field->text(), QStringLiteral("-12"));
            field->clear();
            // A decimal point is accepted while typing, and "3." remains after Backspace.
            QTest::keyClicks(field, QStringLiteral("3.5"));
            QCOMPARE(field->text(), QStringLiteral("3.5"));
            QTest::keyClick(field, Qt::Key_Backspace);
            QCOMPARE(field->text(), QStringLiteral("3."));
        }
    }

    void anOffsetThatIsNotAWholeNumberStopsBeforeTheDialogs()
    {
        WindowFixture f;
        // The field accepts "1.5", but the action needs a whole number and stops with an error
        // before any file dialog.
        Child<QLineEdit>(f.window->Converter(), "offsetYEdit")->setText(QStringLiteral("1.5"));
        ActionOf(f, "convertMapAction")->trigger();
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1});
        QCOMPARE(messages[0].text, QStringLiteral("'1.5' is not a valid integer value"));
        QCOMPARE(messages[0].caption, FromUtf8(msg::kApplicationName));
        QCOMPARE(messages[0].icon, PromptIcon::Error);
        QVERIFY(f.prompts.CallsOf(PromptCall::Kind::OpenFile).empty());
    }

    void aFailedConversionShowsItsMessageAndReturnsToTheSettings()
    {
        WindowFixture f;
        const fs::path in = MakeFolder(f.dir / "in");
        // A .map file with no calibration, so the conversion fails once the dialogs are answered.
        orvane::test::WriteFile(in / "broken.map", "not a calibration\r\n");
        f.prompts.openFileAnswers = {Text(in / "broken.map")};
        f.prompts.saveFileAnswers = {Text(MakeFolder(f.dir / "out") / "x.qvm")};
        ActionOf(f, "convertMapAction")->trigger();
        QVERIFY(WaitForJob(*f.session));
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1});
        QCOMPARE(messages[0].caption, FromUtf8(msg::kApplicationName));
        QCOMPARE(messages[0].icon, PromptIcon::Error);
        // The text comes from the conversion, so only its presence is checked.
        QVERIFY(!messages[0].text.isEmpty());
        QVERIFY(!f.window->Converter()->ProgressShown());
        QVERIFY(f.prompts.opened.empty());
    }

    void anInvalidProxyPortIsReportedAndKeepsThePreviousPort()
    {
        WindowFixture f;
        auto* port = Child<QLineEdit>(f.window->Map(), "proxyPortEdit");
        port->clear();
        // Each keystroke reaches the download settings: after typing 8080, the port is 8080 with
        // no prompt.
        QTest::keyClicks(port, QStringLiteral("8080"));
        QCOMPARE(f.services->Downloads().ProxySettings().port, 8080);
        QVERIFY(f.prompts.Messages().empty());

        port->selectAll();
        // Emptying the field reports an invalid integer. The port keeps its last valid value,
        // 8080, in both the downloads and the session, while the field stays empty.
        QTest::keyClick(port, Qt::Key_Backspace);
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1});
        QCOMPARE(messages[0].text, QStringLiteral("'' is not a valid integer value"));
        QCOMPARE(messages[0].caption, FromUtf8(msg::kApplicationName));
        QCOMPARE(messages[0].icon, PromptIcon::Error);
        QCOMPARE(f.services->Downloads().ProxySettings().port, 8080);
        QCOMPARE(f.session->Integer(Setting::ProxyPort), 8080);
        QVERIFY(port->text().isEmpty());
    }

    void geoTiffActionWritesTheCalibrationBesideTheImage()
    {
        WindowFixture f;
        // Names the GeoTIFF library through ORVANE_QVEGEOTIFF while library is in scope.
        const ScopedEnv library("ORVANE_QVEGEOTIFF", QStringLiteral(ORVANE_QVEGEOTIFF_LIBRARY));
        orvane::test::GeoTiffSheet sheet;
        sheet.keys = orvane::test::UserMercator(4326);
        // The name has two dots: area.old.tif gives area.old_QV.MAP beside it, so only the last
        // extension is replaced.
        const fs::path tiff = MakeFolder(f.dir / "in") / "area.old.tif";
        orvane::test::WriteGeoTiff(tiff, sheet);
        f.prompts.openFileAnswers = {Text(tiff)};

        ActionOf(f, "geoTiffAction")->trigger();
        QVERIFY(WaitForJob(*f.session));

        const fs::path map = f.dir / "in/area.old_QV.MAP";
        QVERIFY(fs::exists(map));
        const auto opens = f.prompts.CallsOf(PromptCall::Kind::OpenFile);
        QCOMPARE(opens.size(), size_t{1});
        // The title has two spaces after Convert, and it is compared as it stands.
        QCOMPARE(opens[0].text, QStringLiteral("Convert  GeoTIFF map..."));
        QCOMPARE(opens[0].filter, QStringLiteral("GeoTIFF (*.tif)|*.tif"));
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1});
        QCOMPARE(messages[0].text, QStringLiteral("Map file created: ") + Text(map));
        QCOMPARE(messages[0].caption, QStringLiteral("Info"));
        QCOMPARE(messages[0].icon, PromptIcon::Information);
    }

    void geoTiffActionReportsAFileItCannotOpen()
    {
        WindowFixture f;
        const ScopedEnv library("ORVANE_QVEGEOTIFF", QStringLiteral(ORVANE_QVEGEOTIFF_LIBRARY));
        const fs::path notTiff = MakeFolder(f.dir / "in") / "plain.tif";
        // A file named .tif that is not a TIFF: the action reports it and writes no calibration.
        orvane::test::WriteFile(notTiff, "not a TIFF");
        f.prompts.openFileAnswers = {Text(notTiff)};
        ActionOf(f, "geoTiffAction")->trigger();
        QVERIFY(WaitForJob(*f.session));
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1});
        QCOMPARE(messages[0].text, QStringLiteral("Can't open TIFF!"));
        QCOMPARE(messages[0].caption, FromUtf8(msg::kApplicationName));
        QCOMPARE(messages[0].icon, PromptIcon::Error);
        QVERIFY(!fs::exists(f.dir / "in/plain_QV.MAP"));
    }

    void qualityPreviewShowsTheCompressedSample()
    {
        WindowFixture f;
        ConverterPage& c = *f.window->Converter();
        auto* slider = Child<QSlider>(&c, "qualitySlider");
        auto* compressed = Child<QLabel>(&c, "compressedTileImage");
        // At 70 the caption shows the compressed sample's size in whole kilobytes, PreviewBytes
        // divided by 1024.
        slider->setValue(70);
        QCOMPARE(Child<QLabel>(&c, "qualityNumberLabel")->text(), QStringLiteral("70"));
        const qsizetype colour = c.PreviewBytes();
        QCOMPARE(Child<QLabel>(&c, "compressedTileCaption")->text(),
                 QStringLiteral("Compressed map image tile %1 kb").arg(colour / 1024));
        QVERIFY(!compressed->pixmap().isNull());
        // A lower quality gives a smaller sample.
        slider->setValue(5);
        QVERIFY(c.PreviewBytes() < colour);
        // An automation client's or the settings file's value shows the same.
        f.session->SetInteger(Setting::Quality, 70);
        QCOMPARE(slider->value(), 70);
        QCOMPARE(c.PreviewBytes(), colour);
        Child<QCheckBox>(&c, "grayscaleCheck")->setChecked(true);
        // Grayscale shrinks the sample, and the shown pixmap is grayscale.
        QVERIFY(c.PreviewBytes() < colour);
        QVERIFY(compressed->pixmap().toImage().isGrayscale());
    }
};

QTEST_MAIN(ConverterPageTest)
#include "ConverterPage_test.moc"
