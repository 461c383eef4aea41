// The main window around the converter: caption, status bar, the map
// page's layout, the import menu, the update check against a loopback
// server, the about window, and closing while a job runs.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "conversion/MapPackage.hpp"
#include "converter/ConverterPage.hpp"
#include "image/ImageCodecs.hpp"
#include "mappage/CompileTab.hpp"
#include "mappage/MapPage.hpp"
#include "mappage/MapView.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "shell/FileVersion.hpp"
#include "shell/MakerSite.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "tiles/Tile.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/AboutBox.hpp"
#include "window/MainWindow.hpp"
#include "window/SettingsFile.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <cmath>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;
namespace fs = std::filesystem;

namespace {

// Collects the text of each label that sits directly on the status bar, in the order findChildren
// returns them, so the panel check can compare the whole row at once; labels nested deeper inside
// the bar are not included.
QStringList StatusTexts(MainWindow& window)
{
    QStringList texts;
    for (QLabel* panel : window.statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        texts << panel->text();
    return texts;
}

/// A loopback server for tiles (any path below /osm/) and the version file,
/// and a maps.ini whose first source downloads from it.
struct UpdateServer {
    // Answers any path starting with /osm/ with the same grey PNG tile and anything unrecognised
    // with a 404, whatever tile coordinates the path names.
    orvane::test::HttpTestServer server;
    orvane::test::TempDir dir;
    // Held by pointer because the variable's value needs the server's URL and the file path, which
    // exist only inside the constructor body; being declared after server and dir, both env
    // holders are destroyed before them.
    std::unique_ptr<ScopedEnv> mapsIni;
    std::unique_ptr<ScopedEnv> makerSite;

    explicit UpdateServer(const std::string& versionFile)
    {
        // Every byte of the 256 x 256 RGB image is set to 200, so the tile is one flat grey and
        // any decodable answer will do for the download counters.
        image::RgbImage pixels(256, 256);
        std::fill_n(pixels.Data(), pixels.SizeBytes(), std::uint8_t{200});
        const std::vector<std::uint8_t> png = image::EncodePng(pixels);
        // The PNG bytes go into a std::string so they can be a response body, and the lambda
        // captures that string by value so it outlives this constructor's locals.
        const std::string pngText(png.begin(), png.end());
        server.SetFallback([pngText](const orvane::test::RecordedRequest& request) {
            // rfind with start position 0 only looks for the prefix at the very beginning, so this
            // is a starts-with test on the request path.
            if (request.path.rfind("/osm/", 0) == 0) return orvane::test::CannedResponse{200, pngText, {}, "image/png"};
            return orvane::test::CannedResponse{404, "missing"};
        });
        server.Set("/qve.txt", orvane::test::CannedResponse{200, versionFile});
        const std::string host = server.BaseUrl().substr(std::string("http://").size());
        // A single source section whose MT is 21 and whose URL points under /osm/, so requests for
        // map type 21 reach this server's fallback handler.
        orvane::test::WriteFile(dir / "maps.ini",
                                "[Local Mapnik]\nMT=21\nCachePath=OS\\SUR\\\nURL=" + host + "/osm/\n");
        mapsIni = std::make_unique<ScopedEnv>("ORVANE_MAPS_INI", Text(dir / "maps.ini"));
        // The program's site base becomes this server, which is why the download page opened after
        // the update question is built on BaseUrl.
        makerSite = std::make_unique<ScopedEnv>("ORVANE_MAKER_SITE", QString::fromStdString(server.BaseUrl()));
    }

    std::size_t VersionRequests() const
    {
        std::size_t n = 0;
        // The comparison's bool adds 0 or 1, so n counts only the requests for the version file
        // and ignores tile requests.
        for (const auto& request : server.Requests()) n += request.path == "/qve.txt";
        return n;
    }
};

/// Downloads one tile through the window's queue and waits for it.
void DownloadOneTile(CoreServices& services)
{
    // Map type 21 matches the MT written into maps.ini, so this tile is fetched from the loopback
    // source, and WaitForIdle blocks until the queue has drained.
    const auto tile = tiles::CreateTile(services.TileContext(), 0, 0, 1, 21, true);
    services.Downloads().WaitForIdle();
    // A failing QVERIFY returns only from this helper; the caller keeps running, so a failure here
    // shows up as a recorded failure and not as a stop of the test function.
    QVERIFY(services.Downloads().TileDownloaded());
}

/// Shows the about window, lets its animation run out, and checks what it
/// shows, the link's hover colours and its click.
void CheckAboutWindow(AboutBox& about, bool& checked)
{
    about.show();
    // Right after show the animation is running and the content panel stays hidden until it ends;
    // QTRY polls the event loop for up to 5 s while the animation runs out.
    QVERIFY(about.Animating());
    QVERIFY(!about.panel->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!about.Animating(), 5000);
    QVERIFY(about.panel->isVisible());
    // Once the animation is over its step counter has reached 26 and the hover timer has started,
    // which the hover checks below depend on.
    QCOMPARE(about.AnimationStep(), 26);
    QVERIFY(about.HoverTimerActive());
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.size(), QSize(345, 223));
    QCOMPARE(about.okButton->text(), QStringLiteral("ОК"));
    QVERIFY(about.okButton->isDefault());
    QCOMPARE(about.versionLabel->text(), QStringLiteral("Orvane Studio ") + FromUtf8(shell::GetFileVersionString()));
    QCOMPARE(about.linkLabel->text(), FromUtf8(shell::MakerSite()));

    // Hover: aqua while the pointer is on the link, blue once it has left.
    QCursor::setPos(about.linkLabel->mapToGlobal(QPoint(2, 2)));
    // The pointer is first moved onto the link and then the Enter event is delivered by hand, so
    // the label turns aqua without real mouse input.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(about.linkLabel, &enter);
    QCOMPARE(about.linkLabel->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    // A tick while QCursor still reports the pointer over the link keeps the aqua colour.
    about.HoverTick();
    QCOMPARE(about.linkLabel->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    // No Leave event is sent here: only the next tick, reading the pointer's new place at (300, 5)
    // of the box, off the link, turns it blue and stops the timer.
    QCursor::setPos(about.mapToGlobal(QPoint(300, 5)));
    about.HoverTick();
    QCOMPARE(about.linkLabel->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(!about.HoverTimerActive());

    // Clicking the link opens the maker site through the scripted prompts, which the about test
    // checks in prompts.opened.
    QTest::mouseClick(about.linkLabel, Qt::LeftButton);
    // Set only when every check above has passed, because each failing check returns early; the
    // caller's QVERIFY(checked) then reports that failure from inside the exec callback.
    checked = true;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void captionCarriesTheVersion()
    {
        WindowFixture f(false);
        // Before the window is shown the caption is the bare name; showing it appends the file
        // version after a space.
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Orvane Studio"));
        f.window->show();
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Orvane Studio ") + FromUtf8(shell::GetFileVersionString()));
    }

    void statusBarHasItsEightPanelsAndTimers()
    {
        WindowFixture f;
        // Eight labels in creation order; the empty texts are the value panels that stay blank
        // until the first status update fills them.
        QCOMPARE(StatusTexts(*f.window), QStringList({"Downloaded, Mb:", "", "Mem used, Mb:", "Mb",
                                                      "Tiles in mem:downloaded", "Lat", "Lon", ""}));
        f.window->UpdateStatusPanels();
        const QStringList texts = StatusTexts(*f.window);
        // With nothing downloaded yet the downloaded-megabytes panel shows two decimals of zero.
        QCOMPARE(texts[1], QStringLiteral("0.00"));
        // Memory in use is shown with exactly one decimal, for example "37.5", and must not be
        // zero while the program is running.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]$")).match(texts[3]).hasMatch(),
                 qPrintable(texts[3]));
        QVERIFY(texts[3] != QStringLiteral("0.0"));
        QCOMPARE(texts[4], QStringLiteral("Ready (0:0)"));
        // The status panels refresh every second and the update check is tried once a minute, and
        // both timers run from construction on.
        QCOMPARE(f.window->StatusTimer().interval(), 1000);
        QVERIFY(f.window->StatusTimer().isActive());
        QCOMPARE(f.window->UpdateCheckTimer().interval(), 60000);
        QVERIFY(f.window->UpdateCheckTimer().isActive());
    }

    void mapPageLaysOutItsControlsAroundAnEmptyPanel()
    {
        WindowFixture f(false);
        MapPage& m = *f.window->Map();
        // The side tab widget must be at least 180 pixels wide so its four tabs fit.
        const auto* sideTabs = Child<QTabWidget>(&m, "mapSideTabs");
        QStringList tabs;
        for (int i = 0; i < sideTabs->count(); ++i) tabs << sideTabs->tabText(i);
        QCOMPARE(tabs, QStringList({"Compile", "Settings", "GPS", "Vistrel"}));
        QVERIFY(sideTabs->width() >= 180);
        const auto* tileSources = Child<QComboBox>(&m, "tileSourceCombo");
        // Nine tile sources in the selector, of which index 7 is the first custom layer that
        // imports fill.
        QCOMPARE(tileSources->count(), 9);
        QCOMPARE(tileSources->itemText(7), QStringLiteral("Custom Map 1"));
        QCOMPARE(Child<QSlider>(&m, "zoomSlider")->minimum(), 1);
        QCOMPARE(Child<QSlider>(&m, "zoomSlider")->maximum(), 18);
        // The view must be placed inside the frame named mapPanel, not directly on the page.
        QCOMPARE(m.View().parentWidget(), Child<QFrame>(&m, "mapPanel"));
        QCOMPARE(Child<QCheckBox>(&m, "onlineCheck")->toolTip(),
                 QStringLiteral("Download missing tiles Скачивать недостающие блоки"));
        const auto* topPages = Child<QTabWidget>(f.window.get(), "topPages");
        QCOMPARE(topPages->tabText(0), QStringLiteral("Convertor"));
        QCOMPARE(topPages->tabText(1), QStringLiteral("Map"));
    }

    void importingAPackageFillsTheLayerAndShowsIt_data()
    {
        // Each row decides the answer to the layer question (true answers Yes) and which package
        // file from the same conversion is imported.
        QTest::addColumn<bool>("firstLayer");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("internalMapIntoCustomMap1") << true << "sheet.qvm";
        QTest::newRow("externalMapIntoCustomMap2") << false << "sheet.qvo";
    }

    void importingAPackageFillsTheLayerAndShowsIt()
    {
        QFETCH(bool, firstLayer);
        QFETCH(QString, chosen);
        WindowFixture f;
        const fs::path in = MakeFolder(f.dir / "in");
        // The command line's convert writes the packages into "in" with two levels; RunCli returns
        // its exit code, 0 on success.
        QCOMPARE(RunCli({"convert", "--levels", "2", Text(WriteTestMap(in)), Text(in / "sheet.qvm")}), 0);
        const fs::path package = in / chosen.toStdString();
        // Yes sends the import to layer 1, whose tiles land under MP/SUR; No sends it to layer 2,
        // under MP/MAP.
        f.prompts.onMessage = [&](const PromptCall&) { return firstLayer ? PromptAnswer::Yes : PromptAnswer::No; };
        // The multi-file dialog is answered once, with a list holding the single package.
        f.prompts.openFilesAnswers = {{Text(package)}};

        // The import button's menu holds exactly two actions, and the one at index 1 imports a
        // package.
        const QMenu* importMenu = Child<QToolButton>(f.window.get(), "importButton")->menu();
        QCOMPARE(importMenu->actions().size(), 2);
        importMenu->actions().at(1)->trigger();
        // WaitForJob blocks until the session's background job has finished, so the tile folders
        // are complete before they are compared.
        QVERIFY(WaitForJob(*f.session));

        const auto messages = f.prompts.Messages();
        // Exactly one message is expected: the layer question, with Yes/No buttons and a question
        // icon.
        QCOMPARE(messages.size(), size_t{1});
        QCOMPARE(messages[0].text, FromUtf8(msg::kImportWhereQuestion));
        QCOMPARE(messages[0].caption, FromUtf8(msg::kImportWhereCaption));
        QCOMPARE(messages[0].icon, PromptIcon::Question);
        QCOMPARE(messages[0].buttons, PromptButtons::YesNo);
        QCOMPARE(f.prompts.CallsOf(PromptCall::Kind::OpenFiles)[0].text, FromUtf8(msg::kAddFilesTitle));

        // The same tiles as the command line's import.
        const int layer = firstLayer ? 1 : 2;
        const fs::path cliCache = f.dir / "cli-cache";
        // The same package is imported by the command line into a separate cache, so equal folder
        // contents prove that both paths write identical tiles.
        QCOMPARE(RunCli({"import", "--layer", QString::number(layer), "--cache", Text(cliCache), Text(package)}), 0);
        const char* layerFolder = firstLayer ? "MP/SUR" : "MP/MAP";
        const auto imported = FolderContents(f.dir / "tiles" / layerFolder);
        QVERIFY(!imported.empty());
        QVERIFY(imported == FolderContents(cliCache / layerFolder));

        // The map page comes to the front on that layer, level and centre.
        const conversion::PackageHeader header = conversion::MapPackageReader::OpenChosen(package).Header();
        MapPage& m = *f.window->Map();
        mapview::MapViewModel& model = m.Model();
        QCOMPARE(Child<QTabWidget>(f.window.get(), "topPages")->currentWidget(), &m);
        // Layer 1 shows as map type 9 at selector index 7 and layer 2 as type 10 at index 8, and
        // the combo box has to follow the model.
        QCOMPARE(int(model.GetMapType()), firstLayer ? 9 : 10);
        QCOMPARE(model.MapIndex(), firstLayer ? 7 : 8);
        QCOMPARE(Child<QComboBox>(&m, "tileSourceCombo")->currentIndex(), firstLayer ? 7 : 8);
        QCOMPARE(model.Level(), int(header.startLevel));
        QCOMPARE(Child<QSlider>(&m, "zoomSlider")->value(), int(header.startLevel));
        // The model is prepared for a paint at its own size before its centre is read in degrees.
        model.PreparePaint(model.Width(), model.Height());
        // A tolerance of 1e-3 degrees allows for rounding between the header's centre and the
        // model's pixel centre.
        QVERIFY(std::abs(model.CentreLatitude() - header.CentreLat()) < 1e-3);
        QVERIFY(std::abs(model.CentreLongitude() - header.CentreLon()) < 1e-3);
    }

    void importingAnOziMapConvertsIntoTheLayerAndShowsIt()
    {
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        // Two levels here match "--levels 2" in the command line run that follows, so both produce
        // the same set of tiles.
        f.session->SetInteger(shell::Setting::MapLevels, 2);
        // No picks layer 2, hence the MP/MAP folder and map type 10 below.
        f.prompts.onMessage = [](const PromptCall&) { return PromptAnswer::No; };
        // This import uses the single-file dialog, so it gets one path, not a list.
        f.prompts.openFileAnswers = {Text(map)};

        Child<QAction>(f.window.get(), "importOziMapAction")->trigger();
        QVERIFY(WaitForJob(*f.session));

        const fs::path cliCache = f.dir / "cli-cache";
        QCOMPARE(RunCli({"import-map", "--layer", "2", "--levels", "2", "--cache", Text(cliCache), Text(map)}), 0);
        const auto imported = FolderContents(f.dir / "tiles/MP/MAP");
        QVERIFY(!imported.empty());
        QVERIFY(imported == FolderContents(cliCache / "MP/MAP"));
        QCOMPARE(Child<QTabWidget>(f.window.get(), "topPages")->currentWidget(), f.window->Map());
        QCOMPARE(int(f.window->Map()->Model().GetMapType()), 10);
        QCOMPARE(f.window->Map()->Model().Level(), 13);   // the lowest of the two levels
        QCOMPARE(f.prompts.Messages().size(), size_t{1}); // only the question
    }

    void theUpdateQuestionComesOnceAfterATileDownload()
    {
        // A version file announcing a build one newer than the running one must bring the
        // question; the spaces and CRLF around the number and the extra notes line must not stop
        // the number from being read.
        const std::int32_t running = shell::GetBuildNumber().value();
        UpdateServer server(" " + std::to_string(running + 1) + " \r\nnotes\r\n");
        WindowFixture f;
        // The check only fires after a tile has been downloaded, so one is fetched first.
        DownloadOneTile(*f.services);
        // The byte count is taken now so that the version file download can be shown to add to it.
        const std::int64_t tileBytes = f.services->DownloadedBytes();
        QSignalSpy finished(f.window.get(), &MainWindow::UpdateCheckFinished);

        // CheckForUpdates is what the minute timer's tick does; it is called directly here and the
        // spy waits up to 20 s for the finish signal.
        f.window->CheckForUpdates();
        QVERIFY(finished.wait(20000));

        // After one check the timer stops.
        QVERIFY(!f.window->UpdateCheckTimer().isActive());
        QCOMPARE(server.VersionRequests(), size_t{1});
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), size_t{1});
        QCOMPARE(messages[0].text, FromUtf8(msg::kNewVersionAvailable));
        QCOMPARE(messages[0].caption, FromUtf8(msg::kInformationCaption));
        QCOMPARE(messages[0].icon, PromptIcon::Question);
        QCOMPARE(messages[0].buttons, PromptButtons::YesNo);
        // Exactly one URL is opened, built on the base set through the site variable, so the
        // question was answered in a way that opens the download page.
        QCOMPARE(f.prompts.opened.size(), size_t{1});
        QCOMPARE(f.prompts.opened[0].toString(),
                 QString::fromStdString(server.server.BaseUrl() + "/site/download.php?list.4"));
        QVERIFY(f.services->DownloadedBytes() > tileBytes);

        // Never a second time in this run: the tick starts nothing.
        f.window->CheckForUpdates();
        // The second call finishes nothing, fetches nothing and asks nothing: the spy's count, the
        // request count and the message count all stay as they were.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(server.VersionRequests(), size_t{1});
        QCOMPARE(f.prompts.Messages().size(), size_t{1});
    }

    void noCheckBeforeATileWasDownloaded()
    {
        // The version file announces a much newer build, so only the missing tile download can
        // explain why nothing is asked.
        UpdateServer server("999999");
        WindowFixture f;
        QSignalSpy finished(f.window.get(), &MainWindow::UpdateCheckFinished);
        // The ticks start nothing while no tile has been downloaded.
        f.window->CheckForUpdates();
        f.window->CheckForUpdates();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(server.VersionRequests(), size_t{0});
        // The timer stays active so a later tick can still run the check once a tile has arrived.
        QVERIFY(f.window->UpdateCheckTimer().isActive());
        QVERIFY(f.prompts.Messages().empty());
    }

    void withoutAProxyInTheSettingsTilesAndTheUpdateCheckTakeTheEnvironments()
    {
        // The proxy answers the tile and the version file itself.
        orvane::test::HttpTestServer proxy;
        UpdateServer server("1\n");
        // The pixels are left as constructed; any PNG will do because only the routing of requests
        // is checked.
        image::RgbImage pixels(256, 256);
        const std::vector<std::uint8_t> png = image::EncodePng(pixels);
        // Every request sent through the proxy carries the full URL as its target, so the version
        // file is recognised by the end of that target and everything else gets the tile.
        proxy.SetFallback([pngText = std::string(png.begin(), png.end())](const orvane::test::RecordedRequest& r) {
            if (r.target.ends_with("/qve.txt")) return orvane::test::CannedResponse{200, "1\n"};
            return orvane::test::CannedResponse{200, pngText, {}, "image/png"};
        });
        // Only the http_proxy variable is set, with no proxy in the settings, so both the tile
        // download and the update check must take it from the environment.
        WindowFixture f(true, {{"http_proxy", QString::fromStdString(proxy.BaseUrl())}});
        DownloadOneTile(*f.services);
        QSignalSpy finished(f.window.get(), &MainWindow::UpdateCheckFinished);
        f.window->CheckForUpdates();
        QVERIFY(finished.wait(20000));
        const auto requests = proxy.Requests();
        // Two requests in the order they were made, the tile first and then the version file, each
        // addressed to the UpdateServer's URL and never sent there directly.
        QCOMPARE(requests.size(), std::size_t{2});
        QVERIFY(requests[0].target.starts_with(server.server.BaseUrl() + "/osm/"));
        QCOMPARE(requests[1].target, server.server.BaseUrl() + "/qve.txt");
        // The UpdateServer itself receives nothing, which proves both requests went through the
        // proxy.
        QCOMPARE(server.server.RequestCount(), std::size_t{0});
    }

    void noQuestionForAnEqualOrOlderBuild_data()
    {
        QTest::addColumn<int>("offset");
        // Offsets 0 and -1 give a version file naming the running build or the one before it.
        QTest::newRow("equal") << 0;
        QTest::newRow("older") << -1;
    }

    void noQuestionForAnEqualOrOlderBuild()
    {
        QFETCH(int, offset);
        const std::int32_t running = shell::GetBuildNumber().value();
        UpdateServer server(std::to_string(running + offset) + "\n");
        WindowFixture f;
        DownloadOneTile(*f.services);
        QSignalSpy finished(f.window.get(), &MainWindow::UpdateCheckFinished);
        f.window->CheckForUpdates();
        QVERIFY(finished.wait(20000));
        // The version file is still fetched exactly once; only the question and the opened page
        // are skipped.
        QCOMPARE(server.VersionRequests(), size_t{1});
        QVERIFY(f.prompts.Messages().empty());
        QVERIFY(f.prompts.opened.empty());
    }

    void aboutWindowAnimatesThenShowsItsPanel()
    {
        WindowFixture f;
        bool checked = false;
        // Replaces the modal exec: the callback receives the dialog, runs the checks, presses OK
        // and returns the dialog's result; the cast to a reference throws std::bad_cast if some
        // other dialog arrives.
        f.prompts.onExec = [&](QDialog& dialog) {
            auto& about = dynamic_cast<AboutBox&>(dialog);
            CheckAboutWindow(about, checked);
            about.okButton->click();
            return about.result();
        };
        // Triggering the action leads, through the scripted prompts, to the onExec callback above,
        // and the flag is checked after it returns.
        Child<QAction>(f.window.get(), "aboutAction")->trigger();
        QVERIFY(checked);
        QCOMPARE(f.prompts.CallsOf(PromptCall::Kind::Exec).size(), size_t{1});
        QCOMPARE(f.prompts.opened.size(), size_t{1});
        // The link click in the checks is the only thing that opens a URL, and it opens the maker
        // site.
        QCOMPARE(f.prompts.opened[0].toString(), FromUtf8(shell::MakerSite()));
    }

    void aCompileAndAConversionNeverRunTogether()
    {
        GatedTileServer tiles;
        TileServerMapsIni mapsIni(tiles);
        WindowFixture f(true, {{"ORVANE_MAPS_INI", mapsIni.Path()}});
        MapPage& m = *f.window->Map();
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        const fs::path out = MakeFolder(f.dir / "out");
        f.session->SetInteger(shell::Setting::MapLevels, 2);
        // A region of the server's layer in the compile list.
        Child<QComboBox>(&m, "tileSourceCombo")->setCurrentIndex(4);
        Child<QSpinBox>(&m, "compileLevelSpin")->setValue(13);
        // The selection is passed straight to the compile tab, as a marking on the map would hand
        // it over.
        m.Compile().SelectionMade({55.80, 37.50, 55.70, 37.70});
        Child<QToolButton>(&m, "addRegionButton")->click();
        auto* compile = Child<QPushButton>(&m, "compileMapButton");
        QVERIFY(compile->isEnabled());
        auto* convert = Child<QAction>(f.window.get(), "convertMapAction");

        // A conversion runs, held at its first tile: "Compile map..." is
        // off, and a compile asked for anyway asks nothing and starts nothing.
        FirstTileHold hold(*f.session);
        f.prompts.openFileAnswers = {Text(map)};
        f.prompts.saveFileAnswers = {Text(out / "converted.qvm")};
        convert->trigger();
        // Waiting until at least one tile has been cut makes sure the conversion is really
        // running, held at its first tile, before the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(hold.TilesCut() > 0, 60000);
        QVERIFY(!compile->isEnabled());
        // The number of prompt calls is taken first; calling CompileMap directly gets past the
        // disabled button, and an unchanged count shows that no dialog was opened.
        const std::size_t asked = f.prompts.calls.size();
        m.Compile().CompileMap();
        QCOMPARE(f.prompts.calls.size(), asked);
        QCOMPARE(f.session->RunningJob(), JobKind::Conversion);
        // Releasing the hold lets the conversion finish, after which the package exists and
        // compiling is enabled again.
        hold.Release();
        QVERIFY(WaitForJob(*f.session));
        QVERIFY(fs::exists(out / "converted.qvm"));
        QVERIFY(compile->isEnabled());

        // A compile runs, its tiles held back by the server: the actions
        // that start a conversion are off, and one asked for anyway asks
        // nothing and starts nothing.
        tiles.Close();
        f.prompts.saveFileAnswers = {Text(out / "compiled.qvm")};
        compile->click();
        QCOMPARE(f.session->RunningJob(), JobKind::RegionCompile);
        QVERIFY(!convert->isEnabled());
        const std::size_t askedNow = f.prompts.calls.size();
        // All three actions that start a conversion are called directly, past their disabled menu
        // entries, and none of them may ask anything.
        f.window->ConvertMap();
        f.window->ExportToGoogleMv();
        f.window->Assemble();
        QCOMPARE(f.prompts.calls.size(), askedNow);
        // Opening the server lets the compile's tiles through so it can finish and write its
        // package.
        tiles.Open();
        QVERIFY(WaitForJob(*f.session));
        QVERIFY(fs::exists(out / "compiled.qvm"));
        QVERIFY(convert->isEnabled());
    }

    void closingDuringAConversionCancelsItAndClosesAfterwards()
    {
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        const fs::path package = MakeFolder(f.dir / "out") / "sheet.qvm";
        f.session->SetInteger(shell::Setting::MapLevels, 2);
        f.prompts.openFileAnswers = {Text(map)};
        f.prompts.saveFileAnswers = {Text(package)};
        // Counts tile cuts across threads; fetch_add returns the old value, so only the first cut
        // asks for the close.
        std::atomic<int> tiles{0};
        // The observer runs off the GUI thread: BlockingQueuedConnection has the close run on the
        // window's thread while the conversion waits at its first tile until close has returned.
        f.session->SetTileCutObserver([&] {
            if (tiles.fetch_add(1) == 0)
                QMetaObject::invokeMethod(f.window.get(), "close", Qt::BlockingQueuedConnection);
        });
        Child<QAction>(f.window.get(), "convertMapAction")->trigger();
        // trigger returns with the conversion started in the background, so the window is still
        // visible at this point.
        QVERIFY(f.window->isVisible());
        QVERIFY(WaitForJob(*f.session));
        QVERIFY(!f.window->isVisible());
        // The job is cancelled by the close, so the output package is never written and no message
        // is shown.
        QVERIFY(!fs::exists(package));
        QVERIFY(f.prompts.Messages().empty());
        shell::UserSettings saved;
        // Setting zero first makes sure that the 2 read back comes from the file the close wrote,
        // not from the struct's default.
        saved.mapLevels = 0;
        QVERIFY(LoadUserSettingsFile(Text(f.dir / "config/Orvane.conf"), saved).Complete());
        QCOMPARE(saved.mapLevels, 2);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
