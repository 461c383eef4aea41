// The "Compile" tab against a loopback tile server: the size captions of
// a marked region, the red edits, "+" and "-", the plan files, and a
// compile on its worker with its progress page, its result and Cancel.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "conversion/MapPackage.hpp"
#include "geo/TileGrid.hpp"
#include "image/ImageCodecs.hpp"
#include "mappage/CompileTab.hpp"
#include "mappage/MapPage.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "support/AnswerGate.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <set>
#include <tuple>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;
namespace fs = std::filesystem;

namespace {

constexpr int kMapnikIndex = 4; // "OpenStreetMap Mapnik" in the layer selector
// The model is set to this type and the selector to kMapnikIndex; both must name the same source,
// as the list captions ending in "OpenStreetMap Mapnik" show.
constexpr tiles::MapType kMapnik = tiles::kOsmMapnik;

// Edges in the order top latitude, left longitude, bottom latitude, right longitude, as the four
// edits show them; at level 13 this region spans 3 by 3 tiles, 768x768 pixels.
const mapview::RegionEdges kExample{55.80, 37.50, 55.70, 37.70};

/// The region from the centre of cell (c0, r0) to the centre of (c1, r1).
mapview::RegionEdges RegionOfCells(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1,
                                   std::int32_t level)
{
    // A cell is 256 pixels wide, so its centre lies at cell*256+128 in the level's pixel space.
    // For example, column 2474 gives x = 633344 + 128 = 633472. Rows map to latitudes and columns
    // to longitudes, so a region from centre to centre covers the cells from (c0, r0) through (c1,
    // r1), which the tile counts in the tests rely on.
    return {geo::PixelYToLat(r0 * 256 + 128, level), geo::PixelXToLon(c0 * 256 + 128, level),
            geo::PixelYToLat(r1 * 256 + 128, level), geo::PixelXToLon(c1 * 256 + 128, level)};
}

/// The "Compile" tab's controls.
struct CompileControls {
    // Each control is looked up on the page by its object name, so the tests depend on the tab
    // keeping these names.
    explicit CompileControls(const MapPage& page)
        : topLatEdit(Child<QLineEdit>(&page, "topLatEdit")), leftLonEdit(Child<QLineEdit>(&page, "leftLonEdit")),
          bottomLatEdit(Child<QLineEdit>(&page, "bottomLatEdit")),
          rightLonEdit(Child<QLineEdit>(&page, "rightLonEdit")),
          compileLevelSpin(Child<QSpinBox>(&page, "compileLevelSpin")),
          mapDimensionLabel(Child<QLabel>(&page, "mapDimensionLabel")),
          tileCountLabel(Child<QLabel>(&page, "tileCountLabel")),
          addRegionButton(Child<QToolButton>(&page, "addRegionButton")),
          deleteRegionButton(Child<QToolButton>(&page, "deleteRegionButton")),
          savePlanButton(Child<QToolButton>(&page, "savePlanButton")),
          openPlanButton(Child<QToolButton>(&page, "openPlanButton")),
          compileList(Child<QListWidget>(&page, "compileList")),
          compileMapButton(Child<QPushButton>(&page, "compileMapButton")),
          tilesLeftLabel(Child<QLabel>(&page, "tilesLeftLabel")),
          compileCancelButton(Child<QPushButton>(&page, "compileCancelButton")),
          pages(Child<QStackedWidget>(&page, "mapPages")), mapPanel(Child<QWidget>(&page, "mapPanel"))
    {}

    QLineEdit* topLatEdit;
    QLineEdit* leftLonEdit;
    QLineEdit* bottomLatEdit;
    QLineEdit* rightLonEdit;
    QSpinBox* compileLevelSpin;
    QLabel* mapDimensionLabel;
    QLabel* tileCountLabel;
    QToolButton* addRegionButton;
    QToolButton* deleteRegionButton;
    QToolButton* savePlanButton;
    QToolButton* openPlanButton;
    QListWidget* compileList;
    QPushButton* compileMapButton;
    QLabel* tilesLeftLabel;
    QPushButton* compileCancelButton;
    QStackedWidget* pages;
    QWidget* mapPanel;
};

// Takes the environment by value and appends ORVANE_MAPS_INI pointing at the test's maps file, so
// the page reads its tile sources from the loopback server while the caller's variables are kept.
Environment WithMapsIni(const TileServerMapsIni& mapsIni, Environment environment)
{
    environment.emplace_back("ORVANE_MAPS_INI", mapsIni.Path());
    return environment;
}

/// A map page whose tile sources download from the test's server into the
/// test's cache, in the environment the test adds.
struct CompileFixture {
    // The order of these members matters: members initialise in declaration order, mapsIni needs
    // tiles, fixture is built from mapsIni's path, and the references and controls below need
    // fixture's page.
    GatedTileServer tiles;
    TileServerMapsIni mapsIni{tiles};
    PageFixture fixture;
    // References into fixture, bound once it is built; they stay valid as long as this
    // CompileFixture lives.
    orvane::test::TempDir& dir = fixture.dir;
    ScriptedPrompts& prompts = fixture.prompts;
    MapPage& page = *fixture.page;
    CompileControls c{page};

    explicit CompileFixture(const Environment& environment = {}) : fixture(WithMapsIni(mapsIni, environment))
    {
        page.Model().SetMapType(kMapnik);
        auto* tileSources = Child<QComboBox>(&page, "tileSourceCombo");
        // The blocker keeps the combo's index change from emitting, so no handler runs for it and
        // the model keeps the type set just above.
        const QSignalBlocker block(tileSources);
        tileSources->setCurrentIndex(kMapnikIndex);
    }

    CompileTab& Tab() { return page.Compile(); }
    EditorSession& Session() { return *fixture.session; }

    /// A region marked on the map at `level`, then "+".
    void AddRegion(const mapview::RegionEdges& edges, int level)
    {
        // The level is set first so the marked region is sized at it; SelectionMade stands for a
        // marking on the map, which "+" requires.
        c.compileLevelSpin->setValue(level);
        Tab().SelectionMade(edges);
        c.addRegionButton->click();
    }

    /// Compiles the list into `name` and waits for the end.
    void Compile(const fs::path& name)
    {
        // The spy exists before the start, so a finish that arrives while StartCompile runs is
        // still counted.
        QSignalSpy finished(&Tab(), &CompileTab::CompileFinished);
        StartCompile(name);
        QVERIFY(finished.wait(30000));
    }

    /// The tile cache's image files.
    std::vector<fs::path> CacheFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "tiles"))
            if (entry.is_regular_file() && entry.path().extension() != ".validators") files.push_back(entry.path());
        return files;
    }

    QStringList ListTexts() const
    {
        QStringList texts;
        for (int i = 0; i < c.compileList->count(); ++i) texts << c.compileList->item(i)->text();
        return texts;
    }

    bool ProgressPageShown() const
    {
        // Tells the progress page from the map by the name of the stacked widget's current page.
        return c.pages->currentWidget()->objectName() == QStringLiteral("compileProgressPage");
    }

    /// Answers the save dialog with `name` and starts the compile.
    void StartCompile(const fs::path& name)
    {
        // The answer is queued before the click because the button opens the save dialog at once;
        // with nothing queued the dialog counts as cancelled, as cancelledSaveDialogStartsNothing
        // shows.
        prompts.saveFileAnswers.push_back(Text(name));
        c.compileMapButton->click();
    }
};

bool IsRed(const QLineEdit* edit)
{
    // Only a Base colour of exactly pure red counts; any other shade reads as not red.
    return edit->palette().color(QPalette::Base) == QColor(255, 0, 0);
}

using Cells = std::set<std::tuple<int, int, int>>;

/// The cells of a package's tiles, in file order.
std::vector<std::tuple<int, int, int>> PackageCells(const fs::path& qvm)
{
    std::vector<std::tuple<int, int, int>> cells;
    // Reads the package with the Internal layout and keeps the reader's tile order, so a cell
    // packed twice makes the vector longer than the set of cells.
    const conversion::MapPackageReader reader(qvm, conversion::PackageLayout::Internal);
    for (const conversion::PackageTile& tile : reader.Tiles()) cells.emplace_back(tile.x, tile.y, tile.level);
    return cells;
}

} // namespace

class CompileTabTest : public QObject {
    Q_OBJECT

private slots:
    // Before any marking the captions hold their initial texts. After SelectionMade at level 13,
    // each edit shows its edge with five decimals. The captions read 768x768 and 9, which is 3 by
    // 3 tiles of 256 pixels each.
    void exampleRegionShowsItsDimensionAndTileCount()
    {
        CompileFixture f;
        QCOMPARE(f.c.mapDimensionLabel->text(), QStringLiteral("10000x?"));
        QCOMPARE(f.c.tileCountLabel->text(), QStringLiteral("a x b"));
        f.c.compileLevelSpin->setValue(13);
        f.Tab().SelectionMade(kExample);
        QCOMPARE(f.c.topLatEdit->text(), QStringLiteral("55.80000"));
        QCOMPARE(f.c.leftLonEdit->text(), QStringLiteral("37.50000"));
        QCOMPARE(f.c.bottomLatEdit->text(), QStringLiteral("55.70000"));
        QCOMPARE(f.c.rightLonEdit->text(), QStringLiteral("37.70000"));
        QCOMPARE(f.c.mapDimensionLabel->text(), QStringLiteral("768x768"));
        QCOMPARE(f.c.tileCountLabel->text(), QStringLiteral("9"));
        // The view's selection takes the edits' values.
        QCOMPARE(f.page.Model().Selection(), kExample);
        // No prompt was raised while marking the region.
        QVERIFY(f.prompts.calls.empty());
    }

    void editsTurnRedOnTextThatIsNoNumberAndTheViewFollowsTheOthers()
    {
        CompileFixture f;
        f.c.compileLevelSpin->setValue(13);
        f.Tab().SelectionMade(kExample);
        // The edit is cleared and then typed into, so it receives key events, which is what turns
        // it red.
        f.c.rightLonEdit->clear();
        QTest::keyClicks(f.c.rightLonEdit, QStringLiteral("37.7x"));
        QVERIFY(IsRed(f.c.rightLonEdit));
        QVERIFY(!IsRed(f.c.topLatEdit));
        QCOMPARE(f.c.tileCountLabel->text(), QStringLiteral("9")); // sizes need four numbers
        // Removing the x leaves 37.7, a valid number, so the red goes away.
        QTest::keyClick(f.c.rightLonEdit, Qt::Key_Backspace);
        QVERIFY(!IsRed(f.c.rightLonEdit));

        // setText also reaches the model. The dimension caption is checked against
        // UpdateRegionSize for the new edges at level 13 rather than against a fixed string.
        f.c.topLatEdit->setText(QStringLiteral("55.9"));
        QCOMPARE(f.page.Model().Selection().topLat, 55.9);
        QCOMPARE(f.c.mapDimensionLabel->text(),
                 FromUtf8(mapview::UpdateRegionSize({55.9, 37.5, 55.7, 37.7}, 13).mapDimText));
        QVERIFY(f.c.mapDimensionLabel->text() != QStringLiteral("768x768"));

        // A level change with a bad edit reports the conversion error.
        f.c.leftLonEdit->setText(QStringLiteral("east"));
        QVERIFY(IsRed(f.c.leftLonEdit));
        // The level change recomputes the sizes from the edits. The left edit's "east" fails to
        // convert, and exactly one error prompt comes of it.
        f.c.compileLevelSpin->setValue(12);
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].text, FromUtf8(msg::NotAFloatingPointValue("east")));
        QCOMPARE(messages[0].icon, PromptIcon::Error);
    }

    void plusAddsOnlyARegionMarkedOnTheMap()
    {
        CompileFixture f;
        f.c.compileLevelSpin->setValue(13);
        // Typing all four edits gives a valid region and a tile count of 9, yet "+" adds nothing,
        // because only a region passed to SelectionMade is added.
        for (auto [edit, text] : {std::pair{f.c.topLatEdit, "55.8"}, std::pair{f.c.leftLonEdit, "37.5"},
                                  std::pair{f.c.bottomLatEdit, "55.7"}, std::pair{f.c.rightLonEdit, "37.7"}}) {
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        QCOMPARE(f.c.tileCountLabel->text(), QStringLiteral("9"));
        f.c.addRegionButton->click();
        QCOMPARE(f.c.compileList->count(), 0);
        QVERIFY(!f.c.compileMapButton->isEnabled());

        // The same edges, this time marked through SelectionMade, are added and enable Compile;
        // the caption carries the level, the tile count and the source.
        f.Tab().SelectionMade(kExample);
        f.c.addRegionButton->click();
        QCOMPARE(f.ListTexts(), QStringList{QStringLiteral("13/9:OpenStreetMap Mapnik")});
        QVERIFY(f.c.compileMapButton->isEnabled());

        // An empty marking makes the next "+" add nothing.
        f.Tab().SelectionMade({55.8, 37.5, 55.8, 37.5});
        // Top equals bottom and left equals right, so the region has no area and the list keeps
        // its single entry.
        f.c.addRegionButton->click();
        QCOMPARE(f.c.compileList->count(), 1);
    }

    void minusAsksForASelectionThenRemovesIt()
    {
        CompileFixture f;
        f.AddRegion(kExample, 13);
        f.AddRegion(kExample, 10);
        // With no row selected, "-" shows an information prompt and both entries stay.
        f.c.compileList->clearSelection();
        f.c.deleteRegionButton->click();
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].text, FromUtf8(msg::kSelectRegionToDelete));
        QCOMPARE(messages[0].caption, QStringLiteral("Information"));
        QCOMPARE(messages[0].icon, PromptIcon::Information);
        QCOMPARE(f.c.compileList->count(), 2);

        // Row 0 is the level 13 entry. Removing it leaves the level 10 entry, whose caption counts
        // 2 tiles for the same edges.
        f.c.compileList->setCurrentRow(0);
        f.c.deleteRegionButton->click();
        QCOMPARE(f.ListTexts(), QStringList{QStringLiteral("10/2:OpenStreetMap Mapnik")});
        f.c.compileList->setCurrentRow(0);
        f.c.deleteRegionButton->click();
        QCOMPARE(f.c.compileList->count(), 0);
        // An empty list disables Compile again.
        QVERIFY(!f.c.compileMapButton->isEnabled());
    }

    void clickingAnEntryShowsItsEdgesOnTheView()
    {
        CompileFixture f;
        f.AddRegion(kExample, 13);
        // A different marking replaces the edits first, so the click's effect on them can be seen.
        f.Tab().SelectionMade({10, 20, 5, 25});
        QCOMPARE(f.c.topLatEdit->text(), QStringLiteral("10.00000"));
        f.c.compileList->setCurrentRow(0);
        // setCurrentRow does not emit itemClicked, so the signal is emitted by hand to run the
        // tab's click handler.
        emit f.c.compileList->itemClicked(f.c.compileList->item(0));
        QCOMPARE(f.c.topLatEdit->text(), QStringLiteral("55.80000"));
        QCOMPARE(f.c.rightLonEdit->text(), QStringLiteral("37.70000"));
        QCOMPARE(f.page.Model().Selection(), kExample);
        QVERIFY(f.page.Model().SelectionShown());
    }

    void planSavedAndLoadedKeepsTheCaptionsInOrder()
    {
        CompileFixture f;
        // Three entries, two with equal edges at different levels, so the order of the loaded
        // captions is what the comparison checks.
        f.AddRegion(kExample, 13);
        f.AddRegion({60, 30, 59, 31}, 9);
        f.AddRegion(kExample, 5);
        const QStringList saved = f.ListTexts();
        QCOMPARE(saved.size(), 3);

        // The answer ends in .txt, yet the file is written as plan.mapp.
        f.prompts.saveFileAnswers.push_back(Text(f.dir / "plan.txt"));
        f.c.savePlanButton->click();
        const auto saves = f.prompts.CallsOf(PromptCall::Kind::SaveFile);
        QCOMPARE(saves.size(), std::size_t{1});
        QCOMPARE(saves[0].text, QStringLiteral("Save map params"));
        QCOMPARE(saves[0].filter, QStringLiteral("Map params (*.mapp)|*.mapp"));
        QVERIFY(fs::exists(f.dir / "plan.mapp")); // the extension is replaced

        // A second fixture has its own folder, page and prompts, so the loaded list cannot come
        // from the first page's state.
        CompileFixture other;
        other.prompts.openFileAnswers.push_back(Text(f.dir / "plan.mapp"));
        other.c.openPlanButton->click();
        QCOMPARE(other.prompts.CallsOf(PromptCall::Kind::OpenFile)[0].text, QStringLiteral("Load map params"));
        QCOMPARE(other.ListTexts(), saved);
        QVERIFY(other.c.compileMapButton->isEnabled());

        // A file that is no plan leaves the list as it was.
        orvane::test::WriteFile(f.dir / "broken.mapp", "\x05");
        // A one-byte file that is not a plan: the load reports one error and keeps the list loaded
        // before.
        other.prompts.openFileAnswers.push_back(Text(f.dir / "broken.mapp"));
        other.c.openPlanButton->click();
        QCOMPARE(other.ListTexts(), saved);
        QCOMPARE(other.prompts.Messages().size(), std::size_t{1});
        QCOMPARE(other.prompts.Messages()[0].icon, PromptIcon::Error);
    }

    void overlappingRegionsCompileEachSharedTileOnce()
    {
        CompileFixture f;
        // Columns 2474 to 2476 and rows 1279 to 1281, and the same block
        // moved one cell to the south-east: 14 cells together.
        f.AddRegion(RegionOfCells(2474, 1279, 2476, 1281, 13), 13);
        f.AddRegion(RegionOfCells(2475, 1280, 2477, 1282, 13), 13);
        // Each block is 3 by 3 cells, hence 9 in both captions. The blocks share a 2 by 2 block of
        // 4 cells, so together they hold 9 + 9 - 4 = 14 cells.
        QCOMPARE(f.ListTexts(), (QStringList{QStringLiteral("13/9:OpenStreetMap Mapnik"),
                                             QStringLiteral("13/9:OpenStreetMap Mapnik")}));

        QSignalSpy finished(&f.Tab(), &CompileTab::CompileFinished);
        // The out folder is not made by the test; the compile creates it.
        f.StartCompile(f.dir / "out/moscow.qvm");
        const auto saves = f.prompts.CallsOf(PromptCall::Kind::SaveFile);
        QCOMPARE(saves.back().text, QStringLiteral("Export map..."));
        QCOMPARE(saves.back().filter, QStringLiteral("Orvane map (*.qvm)|*.qvm"));
        // Right after the click, while the worker runs, the progress page is up and Compile is
        // disabled.
        QVERIFY(f.ProgressPageShown());
        QVERIFY(!f.c.compileMapButton->isEnabled());
        QVERIFY(finished.wait(60000));

        QVERIFY(!f.ProgressPageShown());
        QVERIFY(f.c.compileMapButton->isEnabled());
        Cells expected;
        // The 4 by 4 square from (2474, 1279) to (2477, 1282), less the two corners that neither
        // block covers: 16 - 2 = 14 cells.
        for (int x = 2474; x <= 2477; ++x)
            for (int y = 1279; y <= 1282; ++y)
                if (!(x == 2477 && y == 1279) && !(x == 2474 && y == 1282)) expected.emplace(x, y, 13);
        QCOMPARE(expected.size(), std::size_t{14});
        const auto packed = PackageCells(f.dir / "out/moscow.qvm");
        QCOMPARE(packed.size(), expected.size()); // no cell twice
        QCOMPARE(Cells(packed.begin(), packed.end()), expected);
        QVERIFY(fs::exists(f.dir / "out/moscow.qvo"));
        // One request for each distinct cell, so each shared cell was fetched only once.
        QCOMPARE(f.tiles.server.RequestCount(), std::size_t{14});

        // The output's folder is opened once, and a single Done prompt reports the tile count.
        QCOMPARE(f.prompts.opened.size(), std::size_t{1});
        QCOMPARE(f.prompts.opened[0], QUrl::fromLocalFile(Text(f.dir / "out")));
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].text, QStringLiteral("Map of 14 tiles ready."));
        QCOMPARE(messages[0].caption, QStringLiteral("Done"));
        QCOMPARE(messages[0].icon, PromptIcon::Information);
        // The view was left alone: none of the compile's tiles are its own.
        QCOMPARE(f.page.Model().TileCount(), std::size_t{0});
    }

    void aFailedCompileShowsTheErrorAndBringsTheViewBack()
    {
        CompileFixture f;
        f.AddRegion(kExample, 13);
        // A plain file named taken stands where the output's folder must go, so creating taken/
        // fails.
        orvane::test::WriteFile(f.dir / "taken", "a file where the folder should go");
        QSignalSpy finished(&f.Tab(), &CompileTab::CompileFinished);
        f.StartCompile(f.dir / "taken/map.qvm");
        QVERIFY(finished.wait(30000));
        QVERIFY(!f.ProgressPageShown());
        QVERIFY(f.c.compileMapButton->isEnabled());
        const auto messages = f.prompts.Messages();
        QCOMPARE(messages.size(), std::size_t{1});
        // Only the start of the message is compared, built with an empty detail, because the
        // system's reason follows it.
        QVERIFY2(messages[0].text.startsWith(FromUtf8(msg::CannotCreateFolder((f.dir / "taken").string(), ""))),
                 qPrintable(messages[0].text));
        QCOMPARE(messages[0].caption, QStringLiteral("OrvaneEditor"));
        QCOMPARE(messages[0].icon, PromptIcon::Error);
        QVERIFY(f.prompts.opened.empty());
        // No tile was requested, because the failure comes before any download.
        QCOMPARE(f.tiles.server.RequestCount(), std::size_t{0});
    }

    void cancelledSaveDialogStartsNothing()
    {
        CompileFixture f;
        f.AddRegion(kExample, 13);
        f.c.compileMapButton->click(); // no answer queued: the dialog is cancelled
        // No job was started and the map stays in view; the one save dialog was the only prompt.
        QVERIFY(!f.Session().JobRunning());
        QVERIFY(!f.ProgressPageShown());
        QCOMPARE(f.prompts.CallsOf(PromptCall::Kind::SaveFile).size(), std::size_t{1});
        QVERIFY(f.prompts.Messages().empty());
    }

    void cancelWhileWaitingWritesNothingAndShowsTheViewAtOnce_data()
    {
        // Runs the cancel test once with the button and once with the Escape key.
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }

    void cancelWhileWaitingWritesNothingAndShowsTheViewAtOnce()
    {
        QFETCH(bool, byEscape);
        CompileFixture f;
        // The page is shown and exposed so that a key sent to its window can reach it.
        f.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.page));
        // With the gate closed, the server holds its answers, so the downloads stay pending and
        // the cancel lands in the middle of the compile.
        f.tiles.Close();
        f.AddRegion(kExample, 13);
        QSignalSpy finished(&f.Tab(), &CompileTab::CompileFinished);
        f.StartCompile(f.dir / "out/map.qvm");
        QVERIFY(f.ProgressPageShown());
        // At least one request has reached the server and is held there.
        QTRY_VERIFY_WITH_TIMEOUT(f.tiles.Waiting() > 0, 30000);
        // Nine tiles, five downloads at a time: the rest wait in the queue,
        // and the page counts them.
        QTRY_VERIFY_WITH_TIMEOUT(f.fixture.services->Downloads().QueueLength() > 0 &&
                                     f.c.tilesLeftLabel->text() ==
                                         FromUtf8(msg::TilesLeft(f.fixture.services->Downloads().QueueLength())),
                                 30000);

        if (byEscape) {
            // The key goes to the window handle, so the page must first be the active window.
            f.page.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f.page));
            QTest::keyClick(f.page.windowHandle(), Qt::Key_Escape);
            // A button's shortcut animates a click: it lands a moment later.
            QTRY_VERIFY(!f.ProgressPageShown());
        } else {
            f.c.compileCancelButton->click();
        }
        QVERIFY(!f.ProgressPageShown()); // no wait for the worker or the server
        QVERIFY(f.c.mapPanel->isVisible());

        // The compile ends while the server still holds its answers.
        QVERIFY(finished.count() == 1 || finished.wait(30000));
        // The server still holds requests, so the compile ended without their tiles.
        QVERIFY(f.tiles.Waiting() > 0);
        QVERIFY(!fs::exists(f.dir / "out/map.qvm"));
        QVERIFY(!fs::exists(f.dir / "out/map.qvo"));
        QVERIFY(f.prompts.Messages().empty());
        QVERIFY(f.prompts.opened.empty());
        QVERIFY(f.c.compileMapButton->isEnabled());
        // Cancelling also emptied the download queue.
        QCOMPARE(f.fixture.services->Downloads().QueueLength(), std::size_t{0});
        // Opens the gate again, releasing the held requests.
        f.tiles.Open();
    }

    void refreshChoiceAsksAgainOnlyForCachedTilesOlderThanItsDays()
    {
        CompileFixture f;
        auto* refreshDays = Child<QSpinBox>(&f.page, "refreshDaysSpin");
        // The spin shows "never" at its initial value, so cached tiles are not asked for again.
        QCOMPARE(refreshDays->text(), QStringLiteral("never"));
        f.AddRegion(RegionOfCells(2474, 1279, 2475, 1280, 13), 13); // 4 tiles
        f.Compile(f.dir / "out/first.qvm");
        QCOMPARE(f.tiles.server.RequestCount(), std::size_t{4});
        const std::vector<fs::path> cached = f.CacheFiles();
        QCOMPARE(cached.size(), std::size_t{4});
        // Every cached tile is backdated by 72 hours, which is older than 2 days and younger than
        // 4 days.
        const auto threeDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(72);
        for (const fs::path& file : cached) fs::last_write_time(file, threeDaysAgo);

        // "never": the old tile is packed as it is.
        f.Compile(f.dir / "out/never.qvm");
        // Still 4 requests, because "never" packs the cached tiles without asking the server.
        QCOMPARE(f.tiles.server.RequestCount(), std::size_t{4});
        // Four days: not old enough.
        refreshDays->setValue(4);
        f.Compile(f.dir / "out/young.qvm");
        // 72 hours is less than the 96 of four days, so again no request is made.
        QCOMPARE(f.tiles.server.RequestCount(), std::size_t{4});
        // Two days: asked for again, on the condition that it changed.
        refreshDays->setValue(2);
        QCOMPARE(refreshDays->text(), QStringLiteral("2 days"));
        f.Compile(f.dir / "out/refreshed.qvm");
        const auto requests = f.tiles.server.Requests();
        QCOMPARE(requests.size(), std::size_t{8});
        // The first four requests, from the first compile, carry no If-Modified-Since header; the
        // four refreshes, numbers 4 to 7, all do.
        for (std::size_t i = 0; i < requests.size(); ++i) QCOMPARE(requests[i].HasHeader("If-Modified-Since"), i >= 4);
        // The refreshed tile's file time has moved past the backdated one.
        QVERIFY(fs::last_write_time(cached[0]) > threeDaysAgo);
        QVERIFY(fs::exists(f.dir / "out/refreshed.qvm"));
    }

    void downloadsTakeTheEnvironmentsProxyUntilTheSettingsNameOne()
    {
        GatedTileServer environmentProxy;
        GatedTileServer settingsProxy;
        // http_proxy in the environment names the first gated server, so the downloads go through
        // it rather than straight to the tile server.
        CompileFixture f({{"http_proxy", QString::fromStdString(environmentProxy.server.BaseUrl())}});
        f.AddRegion(RegionOfCells(2474, 1279, 2475, 1280, 13), 13); // 4 tiles
        f.Compile(f.dir / "out/environment.qvm");
        QCOMPARE(environmentProxy.server.RequestCount(), std::size_t{4});
        // A request sent through a proxy carries the full URL, so its target starts with the tile
        // server's host and the /osm/ path.
        QVERIFY(environmentProxy.server.Requests()[0].target.starts_with("http://" + f.tiles.Host() + "/osm/"));

        // Naming a proxy server and port in the session switches the next downloads to the second
        // server.
        f.Session().SetText(shell::Setting::ProxyServer, QStringLiteral("127.0.0.1"));
        f.Session().SetInteger(shell::Setting::ProxyPort, settingsProxy.server.Port());
        // Columns 2476 and 2477 are not cached yet, so all four tiles must be downloaded.
        f.AddRegion(RegionOfCells(2476, 1279, 2477, 1280, 13), 13); // 4 tiles the cache lacks
        f.Compile(f.dir / "out/settings.qvm");
        QCOMPARE(settingsProxy.server.RequestCount(), std::size_t{4});
        // The environment's proxy got no further requests, and the tile server got none directly.
        QCOMPARE(environmentProxy.server.RequestCount(), std::size_t{4});
        QCOMPARE(f.tiles.server.RequestCount(), std::size_t{0});
    }
};

QTEST_MAIN(CompileTabTest)
#include "CompileTab_test.moc"
