// The map view widget and the strip above it: what a paint puts at which
// pixel (positions computed from the geometry functions, never from a
// stored picture), panning, the level bar's delay, the wheel, region
// marking, reload, the status panels, the stored place, and tiles that
// appear as a loopback server delivers them.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "geo/TileGrid.hpp"
#include "image/ImageCodecs.hpp"
#include "mappage/MapPage.hpp"
#include "mappage/MapView.hpp"
#include "session/EditorSession.hpp"
#include "mapview/MapGrid.hpp"
#include "mapview/MapMarkers.hpp"
#include "mapview/MapScale.hpp"
#include "mapview/StatusTexts.hpp"
#include "session/CoreServices.hpp"
#include "session/Texts.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "tiles/TileCache.hpp"
#include "window/MainWindow.hpp"
#include "window/SettingsFile.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// kOsmMapnik has the value 21, the MT written into the loopback source's maps.ini.
constexpr tiles::MapType kGoogleMap = 2;
constexpr tiles::MapType kGoogleSurface = 1;
constexpr tiles::MapType kOsmMapnik = 21;

/// The colour of every pixel of tile (x, y) in the tests' caches.
QColor TileColour(std::int32_t x, std::int32_t y)
{
    // Each tile gets its own colour from its coordinates; for example (3, 2) gives (151, 166,
    // 120), (2, 2) gives (114, 166, 120) and (3, 1) gives (151, 113, 120), so neighbours differ
    // and one pixel tells which tile lies there.
    return QColor(40 + (x * 37) % 160, 60 + (y * 53) % 160, 120);
}

QColor Pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

/// Writes a one-colour PNG tile into the cache of `services`.
void CacheTile(CoreServices& services, tiles::MapType mt, std::int32_t x, std::int32_t y, std::int32_t level,
               QColor colour)
{
    image::RgbImage pixels(256, 256);
    for (std::int32_t row = 0; row < 256; ++row)
        for (std::int32_t col = 0; col < 256; ++col) {
            // Row gives the start of a pixel row, and 3 * col moves to the column's RGB triple in
            // the packed 3-byte layout.
            std::uint8_t* p = pixels.Row(row) + 3 * col;
            p[0] = static_cast<std::uint8_t>(colour.red());
            p[1] = static_cast<std::uint8_t>(colour.green());
            p[2] = static_cast<std::uint8_t>(colour.blue());
        }
    const auto png = image::EncodePng(pixels);
    // The file goes to the path the catalogue derives for this map type, tile and level, which is
    // where an offline view looks it up.
    orvane::test::WriteFile(tiles::TileCachePath(*services.Catalogue(), services.CacheFolder(), mt, x, y, level),
                            std::string(png.begin(), png.end()));
}

/// Every tile around (centreX, centreY) at `level` cached in its colour.
void CacheTilesAround(CoreServices& services, tiles::MapType mt, std::int32_t level, std::int32_t centreX,
                      std::int32_t centreY)
{
    // Caches every tile within four tiles of the centre tile, clipped to the grid; at level 5
    // around (1000, 700) the centre tile is (3, 2), so x runs from -1 to 7 and the -1 is skipped.
    const std::int32_t side = geo::ViewTilesPerSide(level);
    for (std::int32_t x = centreX / 256 - 4; x <= centreX / 256 + 4; ++x)
        for (std::int32_t y = centreY / 256 - 4; y <= centreY / 256 + 4; ++y)
            if (x >= 0 && y >= 0 && x < side && y < side) CacheTile(services, mt, x, y, level, TileColour(x, y));
}

/// A view of its own, offline, over the test's tile cache.
struct ViewFixture : SessionFixture {
    // The model is declared before the view, so the view, which holds a reference to the model, is
    // destroyed first.
    std::unique_ptr<mapview::MapViewModel> model;
    std::unique_ptr<MapView> view;

    ViewFixture(int width, int height, tiles::MapType mt, std::int32_t level, std::int32_t centreX,
                std::int32_t centreY)
    {
        // Offline, the view can only show what CacheTilesAround wrote, so the pixels depend on the
        // cached tiles alone.
        session->SetBoolean(shell::Setting::OnlineMode, false);
        CacheTilesAround(*services, mt, level, centreX, centreY);
        model = std::make_unique<mapview::MapViewModel>(services->TileContext());
        model->SetMapType(mt);
        model->SetLevel(level);
        model->SetCentre(centreX, centreY);
        view = std::make_unique<MapView>(*model, prompts);
        // Resizing before the first Render makes that paint request exactly the tiles of a view of
        // this size.
        view->resize(width, height);
        // The cache files are read on the download queue's readers: a first
        // paint asks for them, and every later paint finds them decoded.
        view->Render();
        services->Downloads().WaitForCacheReads();
    }
};

/// The main window on its map page.
struct MapWindowFixture : WindowFixture {
    MapWindowFixture() : WindowFixture(false) {}

    MapPage& Map() { return *window->Map(); }
    MapView& View() { return Map().View(); }
    mapview::MapViewModel& Model() { return Map().Model(); }
    template <class Widget>
    Widget* Control(const char* name)
    {
        return Child<Widget>(&Map(), name);
    }
    void ShowMap()
    {
        window->show();
        Child<QTabWidget>(window.get(), "topPages")->setCurrentWidget(&Map());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

void SendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // A move event carries NoButton as its own button and the held buttons in `buttons`; the view
    // tells dragging from hovering by those held buttons.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void SendWheel(QWidget& widget, QPoint pos, int delta)
{
    // The wheel's angle delta is vertical only; 120 units make one standard notch.
    QWheelEvent event(QPointF(pos), widget.mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

QLabel* StatusPanel(MainWindow& window, const char* name)
{
    // findChild searches the status bar's whole subtree by object name and returns null if there
    // is no such label.
    return window.statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
}

} // namespace

class MapViewTest : public QObject {
    Q_OBJECT

private slots:
    // ---- rendering -----------------------------------------------------------------------

    void tilesAreCopiedWhereTheirCellsLie()
    {
        ViewFixture f(500, 400, kGoogleMap, 5, 1000, 700);
        const QImage& image = f.view->Render();
        // The back buffer is packed 24-bit RGB at exactly the widget's size.
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(image.size(), QSize(500, 400));
        // Tile (3, 2) covers world pixels 768..1023 x 512..767: view columns
        // 250 - (1000 - 768) = 18 onwards, rows 200 - (700 - 512) = 12 onwards.
        QCOMPARE(Pixel(image, 18, 12), TileColour(3, 2));
        QCOMPARE(Pixel(image, 17, 12), TileColour(2, 2));
        QCOMPARE(Pixel(image, 18, 11), TileColour(3, 1));
        // World x 750..1249 covers tiles 2..4 and world y 500..899 covers tiles 1..3, so a 3 x 3
        // block of nine cells is painted.
        QCOMPARE(f.model->CellsPainted(), 9);
        // The back buffer is reused from paint to paint.
        const uchar* bits = image.constBits();
        // Rendering again at the same size must hand back the same pixel memory, not a newly
        // allocated image.
        QCOMPARE(f.view->Render().constBits(), bits);

        // "Tiles": each tile's outline XORed with the placeholder's red.
        f.model->SetTileBordersShown(true);
        const QImage& bordered = f.view->Render();
        const QColor c = TileColour(3, 2);
        const QColor outline(c.red() ^ 224, c.green() ^ 16, c.blue() ^ 15);
        // Column 18 and row 12 are tile (3, 2)'s left and top edges, and 18 + 255 is its last
        // column.
        QCOMPARE(Pixel(bordered, 18, 100), outline);       // left edge of tile (3, 2)
        QCOMPARE(Pixel(bordered, 100, 12), outline);       // its top edge
        QCOMPARE(Pixel(bordered, 18 + 255, 100), outline); // its right edge
        // One pixel inside the edge the plain tile colour is back, so the outline is one pixel
        // wide.
        QCOMPARE(Pixel(bordered, 19, 100), c);
    }

    void centreCrossIsRedUprightOrDiagonalWithAFix()
    {
        ViewFixture f(500, 400, kGoogleMap, 5, 1000, 700);
        const QColor red(255, 0, 0);
        // The centre pixel (1000, 700) lies in tile (3, 2).
        const QColor tile = TileColour(1000 / 256, 700 / 256);
        // Half of the 500 x 400 view gives the centre pixel (250, 200).
        const int cx = 250, cy = 200;
        {
            const QImage image = f.view->Render();
            for (const int d : {10, 25, 40}) {
                QCOMPARE(Pixel(image, cx - d, cy), red);
                QCOMPARE(Pixel(image, cx + d, cy), red);
                QCOMPARE(Pixel(image, cx, cy - d), red);
                QCOMPARE(Pixel(image, cx, cy + d), red);
            }
            // The centre point itself and pixels 5 and 45 away stay tile-coloured, so the cross
            // has a gap at the middle and its arms end before 45 pixels; the diagonal at 25 is
            // clear too.
            QCOMPARE(Pixel(image, cx, cy), tile);
            QCOMPARE(Pixel(image, cx - 5, cy), tile);
            QCOMPARE(Pixel(image, cx - 45, cy), tile);
            QCOMPARE(Pixel(image, cx - 25, cy - 25), tile);
        }
        // With a fix the view centres on it and the cross turns diagonal.
        gps::GpsFix fix;
        // The fix is placed at the present centre's own coordinates, so centring on it leaves the
        // tiles where they were and only the cross changes.
        fix.Latitude = geo::ViewPixelYToLat(700, 5);
        fix.Longitude = geo::ViewPixelXToLon(1000, 5);
        f.model->UpdateGpsFix(fix);
        const QImage image = f.view->Render();
        for (const int d : {10, 25, 40}) {
            QCOMPARE(Pixel(image, cx - d, cy - d), red);
            QCOMPARE(Pixel(image, cx + d, cy + d), red);
            QCOMPARE(Pixel(image, cx + d, cy - d), red);
            QCOMPARE(Pixel(image, cx - d, cy + d), red);
        }
        QCOMPARE(Pixel(image, cx - 25, cy), tile);
    }

    void selectionIsInvertedAndASecondInversionRestoresIt()
    {
        ViewFixture f(500, 400, kGoogleMap, 5, 1000, 700);
        const QImage plain = f.view->Render();
        // Edges derived from view pixels: rows 20 and 120 give the latitudes and columns 30 and
        // 160 the longitudes.
        const mapview::RegionEdges edges{f.model->PointToLatitude(20), f.model->PointToLongitude(30),
                                         f.model->PointToLatitude(120), f.model->PointToLongitude(160)};
        f.model->SetSelection(edges);
        f.model->SetSelectionShown(true);
        QImage selected = f.view->Render();
        const mapview::ViewRectangle r = mapview::SelectionRectangle(f.model->Geometry(), edges);
        // Going from pixels to degrees and back may shift an edge by one pixel, so 29..31 and
        // 119..121 are accepted.
        QVERIFY(r.topLeft.x >= 29 && r.topLeft.x <= 31 && r.bottomRight.y >= 119 && r.bottomRight.y <= 121);
        // Points just inside opposite corners and one in the middle of the box must have each
        // channel replaced by 255 minus itself.
        for (const QPoint p : {QPoint(r.topLeft.x + 1, r.topLeft.y + 1),
                               QPoint(r.bottomRight.x - 2, r.bottomRight.y - 2), QPoint(100, 60)}) {
            const QColor before = Pixel(plain, p.x(), p.y());
            QCOMPARE(Pixel(selected, p.x(), p.y()),
                     QColor(255 - before.red(), 255 - before.green(), 255 - before.blue()));
        }
        // The outline and everything outside stay as they were.
        QCOMPARE(Pixel(selected, r.topLeft.x, r.topLeft.y + 5), Pixel(plain, r.topLeft.x, r.topLeft.y + 5));
        QCOMPARE(Pixel(selected, r.bottomRight.x, 60), Pixel(plain, r.bottomRight.x, 60));
        QCOMPARE(Pixel(selected, 300, 300), Pixel(plain, 300, 300));

        // Inverting the same box a second time restores the plain picture exactly.
        InvertSelection(selected, r.topLeft, r.bottomRight);
        QVERIFY(selected == plain);
        // Corners in the other order invert the same box.
        InvertSelection(selected, r.bottomRight, r.topLeft);
        InvertSelection(selected, r.topLeft, r.bottomRight);
        QVERIFY(selected == plain);
    }

    void gridLinesLieAtTheComputedColumnsAndRows()
    {
        ViewFixture f(500, 400, kGoogleMap, 5, 1000, 1300); // about 62 N
        f.model->Options().gridShown = true;
        const QImage image = f.view->Render();
        const mapview::ViewGeometry view = f.model->Geometry();
        const QColor red(255, 0, 0);

        // Meridians every 10 degrees at level 5, from the round value west
        // of the western edge.
        const double step = mapview::MeridianStep(5);
        QCOMPARE(step, 10.0);
        // The view's western and eastern edges in degrees, from the centre pixel plus or minus
        // half the width.
        const double west = geo::ViewPixelXToLon(view.centreX - view.HalfWidth(), 5);
        const double east = geo::ViewPixelXToLon(view.centreX + view.HalfWidth(), 5);
        int meridians = 0;
        // The first candidate is a multiple of the step at or just below one step west of the
        // western edge; for example west = -11.2 gives -2.12, rounded to -2, so -20; lines left of
        // the view are skipped.
        for (double g = step * mapview::RoundHalfEven((west - step) / step); g <= east; g += step) {
            const std::int64_t x = view.ViewX(g);
            if (x < 0 || x >= 500) continue;
            ++meridians;
            // Each visible meridian is red at rows 120 and 310, away from the labels at the top.
            QCOMPARE(Pixel(image, static_cast<int>(x), 120), red);
            QCOMPARE(Pixel(image, static_cast<int>(x), 310), red);
        }
        QVERIFY(meridians >= 2);

        const double pstep = mapview::ParallelStep(5);
        const double south = geo::ViewPixelYToLat(view.centreY + view.HalfHeight(), 5);
        const double north = geo::ViewPixelYToLat(view.centreY - view.HalfHeight(), 5);
        int parallels = 0;
        for (double g = pstep * mapview::RoundHalfEven((south - pstep) / pstep); g <= north; g += pstep) {
            const std::int64_t y = view.ViewY(g);
            if (y < 30 || y > 340) continue; // clear of the meridians' labels and the centre's coordinates
            ++parallels;
            // Column 420 lies off the meridians tested above, so red there belongs to the
            // parallel.
            QCOMPARE(Pixel(image, 420, static_cast<int>(y)), red);
        }
        QVERIFY(parallels >= 1);
    }

    void scaleAtLevelOneAtTheEquatorShows20000km()
    {
        ViewFixture f(500, 400, kGoogleSurface, 1, 128, 128);
        f.model->Options().scaleShown = true;
        const QImage image = f.view->Render();
        // PaintedTexts lists the strings the last paint drew, so a label can be checked without
        // reading glyph pixels.
        QVERIFY(std::find(f.view->PaintedTexts().begin(), f.view->PaintedTexts().end(), QStringLiteral("20000km")) !=
                f.view->PaintedTexts().end());
        // The grid comes from the same function the paint uses, so the tested columns and rows are
        // computed, not stored.
        const auto grid = mapview::BuildScaleGrid(f.model->Geometry(), f.view->Metrics());
        QVERIFY(grid.has_value());
        QCOMPARE(QString::fromStdString(grid->choice.Label()), QStringLiteral("20000km"));
        // The light lines, with their dark shadow one pixel right and down.
        const int x = grid->columns[1]; // first line right of the centre
        // Each scale line is light grey (208) with a dark shadow (48) one pixel to the right, or
        // one pixel below for a horizontal line.
        QCOMPARE(Pixel(image, x, 30), QColor(208, 208, 208));
        QCOMPARE(Pixel(image, x + 1, 30), QColor(48, 48, 48));
        const int y = grid->rows[0]; // first line above the centre
        QCOMPARE(Pixel(image, 30, y), QColor(208, 208, 208));
        QCOMPARE(Pixel(image, 30, y + 1), QColor(48, 48, 48));
    }

    void usersAtWalkingSpeedAreCirclesAndFasterOnesArrows()
    {
        ViewFixture f(500, 400, kGoogleMap, 5, 1000, 700);
        f.model->Options().usersShown = true;
        f.view->Render(); // the points below are of a paint of this size
        // The two users differ only in id, name, place and the value 4.2 against 4.3, so the
        // switch from circle to arrow lies between those two values.
        vistrel::VistrelUser walker{
            1, 1, "Walker", f.model->PointToLatitude(300), f.model->PointToLongitude(100), 0, 4.2, 90, 0, ""};
        vistrel::VistrelUser runner{
            2, 2, "Runner", f.model->PointToLatitude(300), f.model->PointToLongitude(350), 0, 4.3, 90, 0, ""};
        f.model->Users().UpdateUser(walker);
        f.model->Users().UpdateUser(runner);
        const QImage image = f.view->Render();
        const auto metrics = f.view->Metrics();

        const auto w = mapview::BuildUserMarker(f.model->Geometry(), walker, metrics);
        QVERIFY(w && !w->arrow);
        // (The label's leader lines end on the position itself.)
        QCOMPARE(Pixel(image, w->position.x + 1, w->position.y), QColor(255, 0, 0));
        QCOMPARE(Pixel(image, w->position.x, w->position.y + 3), QColor(255, 255, 0));

        const auto r = mapview::BuildUserMarker(f.model->Geometry(), runner, metrics);
        QVERIFY(r && r->arrow);
        // Course 90: the arrow points east; black hub, light green body.
        QCOMPARE(Pixel(image, r->position.x, r->position.y + 1), QColor(0, 0, 0));
        QCOMPARE(Pixel(image, r->position.x + r->arrowLength / 2, r->position.y), QColor(192, 220, 192));
        // For the runner the yellow seen below the walker is absent, and the runner's name is
        // drawn exactly once.
        QVERIFY(Pixel(image, r->position.x, r->position.y + 3) != QColor(255, 255, 0));
        QVERIFY(std::count(f.view->PaintedTexts().begin(), f.view->PaintedTexts().end(), QStringLiteral("Runner")) ==
                1);
    }

    void openStreetMapTilesCarryTheirCredit()
    {
        ViewFixture f(500, 400, kOsmMapnik, 5, 1000, 700);
        f.view->Render();
        // The credit is painted only for map type 21 and disappears when the type changes.
        const QString credit = QStringLiteral("© OpenStreetMap contributors");
        QVERIFY(std::find(f.view->PaintedTexts().begin(), f.view->PaintedTexts().end(), credit) !=
                f.view->PaintedTexts().end());
        f.model->SetMapType(kGoogleMap);
        f.view->Render();
        QVERIFY(std::find(f.view->PaintedTexts().begin(), f.view->PaintedTexts().end(), credit) ==
                f.view->PaintedTexts().end());
    }

    // ---- moving around -------------------------------------------------------------------

    void dragging256PixelsLeftMovesOneTileEast()
    {
        MapWindowFixture f;
        f.ShowMap();
        f.Model().SetLevel(5);
        f.Model().SetCentre(1000, 700);
        MapView& view = f.View();
        SendMouse(view, QEvent::MouseButtonPress, QPoint(300, 150), Qt::LeftButton);
        // The pointer goes from x 300 to 44 in 32-pixel steps, 256 pixels to the left in all,
        // which moves the centre 256 world pixels east, from 1000 to 1256.
        for (int x = 300; x >= 44; x -= 32) SendMouse(view, QEvent::MouseMove, QPoint(x, 150), Qt::LeftButton);
        SendMouse(view, QEvent::MouseButtonRelease, QPoint(44, 150), Qt::NoButton);
        QCOMPARE(f.Model().CentreX(), 1256);
        QCOMPARE(f.Model().CentreY(), 700);
        // 1256 / 256 = 4, one tile further than 1000 / 256 = 3.
        QCOMPARE(f.Model().CentreX() / 256, 1000 / 256 + 1);
        // A move without a button held does not pan, and reports the place.
        SendMouse(view, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton);
        QCOMPARE(f.Model().CentreX(), 1256);
        // The panels must show the texts that PointerStatusTexts builds for the hovered pixel (10,
        // 10) with the model's current style.
        const mapview::PointerStatus expected = mapview::PointerStatusTexts(
            f.Model().PointToLatitude(10), f.Model().PointToLongitude(10), f.Model().Options().Style('.'));
        QCOMPARE(StatusPanel(*f.window, "latPanel")->text(), FromUtf8(expected.latitude));
        QCOMPARE(StatusPanel(*f.window, "lonPanel")->text(), FromUtf8(expected.longitude));
    }

    void levelBarChangesTheLevelOnceASecondAfterItLastMoved()
    {
        MapWindowFixture f;
        f.ShowMap();
        MapPage& m = f.Map();
        milliseconds now{10'000};
        // The page reads time from this lambda, so the test moves time forward by hand and ticks
        // the level timer itself.
        m.SetClock([&now] { return now; });
        f.Control<QSlider>("zoomSlider")->setValue(5);
        // One second after the only move, a tick applies level 5.
        now += milliseconds(1000);
        m.LevelTimerTick();
        QCOMPARE(f.Model().Level(), 5);

        int changes = 0;
        int lastLevel = f.Model().Level();
        // The bar moves every 200 ms: the label follows at once, the timer is running, and each
        // tick in between leaves the level unchanged.
        for (const int position : {6, 7, 8, 9}) {
            now += milliseconds(200);
            f.Control<QSlider>("zoomSlider")->setValue(position);
            QCOMPARE(f.Control<QLabel>("zoomLabel")->text(), QString::number(position));
            QVERIFY(m.LevelTimer().isActive());
            QVERIFY(m.LevelTimer().interval() <= 1000);
            m.LevelTimerTick(); // an early tick changes nothing
            changes += f.Model().Level() != lastLevel;
            lastLevel = f.Model().Level();
        }
        QCOMPARE(changes, 0);
        QCOMPARE(f.Model().Level(), 5);
        // The delay counts from the last move: 999 ms after it nothing happens, and at 1000 ms the
        // last position, 9, is applied and the timer stops.
        now += milliseconds(999);
        m.LevelTimerTick();
        QCOMPARE(f.Model().Level(), 5);
        now += milliseconds(1);
        m.LevelTimerTick();
        QCOMPARE(f.Model().Level(), 9);
        QVERIFY(!m.LevelTimer().isActive());
        now += milliseconds(5000);
        m.LevelTimerTick();
        QCOMPARE(f.Model().Level(), 9);
    }

    void wheelZoomsAboutThePointerAndTheBarFollows()
    {
        MapWindowFixture f;
        f.ShowMap();
        f.Model().SetLevelAndCentre(10, 37.62, 55.75);
        // Rendering first ties pixel-to-degree conversions to the view's current size; the point
        // near the top-right corner is remembered in degrees.
        f.View().Render();
        const QPoint at(f.View().width() - 30, 25);
        const double lat = f.Model().PointToLatitude(at.y());
        const double lon = f.Model().PointToLongitude(at.x());
        // One notch of +120 zooms in one level at once, without the level timer, and the bar and
        // label follow.
        SendWheel(f.View(), at, 120);
        QCOMPARE(f.Model().Level(), 11);
        QCOMPARE(f.Control<QSlider>("zoomSlider")->value(), 11);
        QCOMPARE(f.Control<QLabel>("zoomLabel")->text(), QStringLiteral("11"));
        QVERIFY(!f.Map().LevelTimer().isActive());
        f.View().Render();
        // After zooming the same pixel still shows the remembered place, to within one pixel at
        // level 11.
        QVERIFY(std::abs(f.Model().PointToLatitude(at.y()) - lat) < 1.0 / geo::ViewPixelsPerDegree(11));
        QVERIFY(std::abs(f.Model().PointToLongitude(at.x()) - lon) < 1.0 / geo::ViewPixelsPerDegree(11));
        // Half notches add up; turning back zooms out.
        SendWheel(f.View(), at, -60);
        QCOMPARE(f.Model().Level(), 11);
        SendWheel(f.View(), at, -60);
        QCOMPARE(f.Model().Level(), 10);
        QCOMPARE(f.Control<QSlider>("zoomSlider")->value(), 10);
    }

    void markingWithoutMovingReportsThePressedPointAndWarns()
    {
        MapWindowFixture f;
        f.ShowMap();
        f.Model().SetLevel(8);
        f.Model().SetCentre(40000, 20000);
        f.View().Render();
        MapView& view = f.View();
        QSignalSpy marked(&f.View(), &MapView::RegionMarked);
        // The first pass releases where it pressed; the second drags up and to the left before
        // releasing, and both must come out as nothing selected.
        for (const bool northWest : {false, true}) {
            // Cleared each pass, so Messages sees only this pass's warning.
            f.prompts.calls.clear();
            f.Map().MarkRegionOnMap();
            QVERIFY(f.Model().Selecting());
            SendMouse(view, QEvent::MouseButtonPress, QPoint(120, 90), Qt::LeftButton);
            if (northWest) SendMouse(view, QEvent::MouseMove, QPoint(60, 40), Qt::LeftButton);
            const QPoint release = northWest ? QPoint(60, 40) : QPoint(120, 90);
            SendMouse(view, QEvent::MouseButtonRelease, release, Qt::NoButton);
            QCOMPARE(marked.count(), northWest ? 2 : 1);
            // The signal's argument comes back as a QVariant and is turned back into the edges
            // type.
            const auto edges = marked.last().at(0).value<mapview::RegionEdges>();
            const double lat = f.Model().PointToLatitude(90);
            const double lon = f.Model().PointToLongitude(120);
            // Exact equality works because the region and the expected values are computed from
            // the same pressed pixel (120, 90), giving a zero-size region.
            QCOMPARE(edges.topLat, lat);
            QCOMPARE(edges.bottomLat, lat);
            QCOMPARE(edges.leftLon, lon);
            QCOMPARE(edges.rightLon, lon);
            const auto messages = f.prompts.Messages();
            QCOMPARE(messages.size(), std::size_t{1});
            QCOMPARE(messages[0].text, QStringLiteral("Nothing selected! To select region move mouse over map while "
                                                      "pressing left button."));
            QCOMPARE(messages[0].caption, QStringLiteral("Warn"));
            QCOMPARE(messages[0].icon, PromptIcon::Warning);
            QVERIFY(!f.Model().Selecting());
            // Pressing and moving while marking must not pan the view, unlike a drag outside
            // marking.
            QCOMPARE(f.Model().CentreX(), 40000); // marking does not pan
        }
        // A real region: no warning, and the rectangle stays shown.
        f.prompts.calls.clear();
        f.Map().MarkRegionOnMap();
        SendMouse(view, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton);
        // A drag down and to the right makes a real region whose right and bottom edges come from
        // the release point (150, 120).
        SendMouse(view, QEvent::MouseMove, QPoint(150, 120), Qt::LeftButton);
        SendMouse(view, QEvent::MouseButtonRelease, QPoint(150, 120), Qt::NoButton);
        QCOMPARE(marked.count(), 3);
        QVERIFY(f.prompts.Messages().empty());
        QVERIFY(f.Model().SelectionShown());
        const auto edges = marked.last().at(0).value<mapview::RegionEdges>();
        QCOMPARE(edges.rightLon, f.Model().PointToLongitude(150));
        QCOMPARE(edges.bottomLat, f.Model().PointToLatitude(120));
    }

    void focusFrameBlinksRedEveryHalfSecondWhileFocused()
    {
        MapWindowFixture f;
        f.ShowMap();
        f.window->activateWindow();
        // Focus only sticks in an active window, so activation is awaited before the view takes
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        MapView& view = f.View();
        view.setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(view.hasFocus());
        QVERIFY(view.BlinkTimer().isActive());
        QCOMPARE(view.BlinkTimer().interval(), 500);
        const QColor red(255, 0, 0);
        // Each tick flips the frame's state; one more tick is taken if needed so the frame is
        // drawn red next.
        const bool wasOn = view.BlinkOn();
        view.BlinkTick();
        QCOMPARE(view.BlinkOn(), !wasOn);
        if (!view.BlinkOn()) view.BlinkTick();
        QCOMPARE(Pixel(view.Render(), 0, 0), red);
        // BackBuffer is the picture just rendered, so the right edge is checked at mid-height
        // without painting again.
        QCOMPARE(Pixel(view.BackBuffer(), view.width() - 1, view.height() / 2), red);
        view.BlinkTick();
        QCOMPARE(Pixel(view.Render(), 0, 0), QColor(0, 0, 0));

        // Moving focus to the slider stops the blink timer and leaves the frame black.
        f.Control<QSlider>("zoomSlider")->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!view.hasFocus());
        QVERIFY(!view.BlinkTimer().isActive());
        QCOMPARE(Pixel(view.Render(), 0, 0), QColor(0, 0, 0));
    }

    void switchesAndLayerListReachTheView()
    {
        MapWindowFixture f;
        f.ShowMap();
        f.Control<QCheckBox>("scaleCheck")->setChecked(true);
        f.Control<QCheckBox>("gridCheck")->setChecked(true);
        f.Control<QCheckBox>("tilesCheck")->setChecked(true);
        QVERIFY(f.Model().Options().scaleShown);
        QVERIFY(f.Model().Options().gridShown);
        QVERIFY(f.Model().TileBordersShown());
        f.Control<QCheckBox>("onlineCheck")->setChecked(false);
        QVERIFY(!f.services->Downloads().OnlineMode());
        // Index 3 of the selector is map type 2.
        f.Control<QComboBox>("tileSourceCombo")->setCurrentIndex(3);
        QCOMPARE(f.Model().MapIndex(), 3);
        QCOMPARE(f.Model().GetMapType(), kGoogleMap);
        f.Control<QComboBox>("coordinateDatumCombo")->setCurrentIndex(1);
        QCOMPARE(f.Model().Options().displayDatum, 1);
    }

    // ---- the stored place --------------------------------------------------------------------

    void storedPlaceRoundTripsAndAFirstStartKeepsTheDefaults()
    {
        MapWindowFixture f;
        // A settings file with no stored place gives level 1, centre (127, 127) and VirtualEarth
        // Surface.
        QCOMPARE(f.Model().Level(), 1);
        QCOMPARE(f.Model().CentreX(), 127);
        QCOMPARE(f.Model().CentreY(), 127);
        QCOMPARE(f.Control<QComboBox>("tileSourceCombo")->currentText(), QStringLiteral("VirtualEarth Surface"));
        f.ShowMap();
        f.Control<QComboBox>("tileSourceCombo")->setCurrentIndex(3); // Google Map
        f.Model().SetLevel(12);
        f.Model().SetCentre(1'234'567, 654'321);
        // Closing stores the place, and reset destroys the window so a new one has to read it
        // back.
        f.window->close();
        f.window.reset();

        // The new window shares the session, prompts and settings file; the restored level reaches
        // the bar without starting the level timer.
        f.window = std::make_unique<MainWindow>(*f.session, f.prompts, f.settingsFile);
        QCOMPARE(f.Model().Level(), 12);
        QCOMPARE(f.Model().CentreX(), 1'234'567);
        QCOMPARE(f.Model().CentreY(), 654'321);
        QCOMPARE(f.Model().GetMapType(), kGoogleMap);
        QCOMPARE(f.Control<QSlider>("zoomSlider")->value(), 12);
        QCOMPARE(f.Control<QLabel>("zoomLabel")->text(), QStringLiteral("12"));
        QCOMPARE(f.Control<QComboBox>("tileSourceCombo")->currentIndex(), 3);
        QVERIFY(!f.Map().LevelTimer().isActive());
    }

    void aStoredIndexBeyondTheSelectorIsGuarded()
    {
        MapWindowFixture f;
        // The first window goes before the file is edited, and a new one reads the edited values
        // below.
        f.window.reset();
        {
            const auto settings = OpenSettingsFile(f.settingsFile);
            settings->beginGroup(QString::fromLatin1(kMapViewSettingsGroup));
            settings->setValue(QStringLiteral("Level"), QStringLiteral("7"));
            // Index 42 lies beyond the nine entries of the selector; the level, 7, is valid and is
            // kept.
            settings->setValue(QStringLiteral("Map"), QStringLiteral("42"));
            settings->endGroup();
            CloseSettingsFile(*settings);
        }
        f.window = std::make_unique<MainWindow>(*f.session, f.prompts, f.settingsFile);
        QCOMPARE(f.Model().Level(), 7);
        // The out-of-range index falls back to 0 in both the model and the combo box.
        QCOMPARE(f.Model().MapIndex(), 0);
        QCOMPARE(f.Control<QComboBox>("tileSourceCombo")->currentIndex(), 0);
    }

    // ---- downloads ------------------------------------------------------------------------------

    void tilesAppearAsTheyArriveAndReloadWaitsForThem()
    {
        // A server whose answers wait until the test lets them go (at the
        // latest when the gate goes, before the server).
        orvane::test::HttpTestServer server;
        struct Gate {
            std::mutex mutex;
            std::condition_variable released;
            bool go = false;
            // The flag is set under the lock, and waiters are woken after the lock is released;
            // the predicate wait also covers an Open that comes before a handler starts waiting.
            void Open()
            {
                {
                    std::lock_guard lock(mutex);
                    go = true;
                }
                released.notify_all();
            }
            // Declared after the server, so it is destroyed first and its Open releases every
            // blocked handler before the server shuts down.
            ~Gate() { Open(); }
        } gate;
        image::RgbImage pixels(256, 256);
        std::fill_n(pixels.Data(), pixels.SizeBytes(), std::uint8_t{77});
        const auto png = image::EncodePng(pixels);
        const std::string pngText(png.begin(), png.end());
        // Each request blocks in the server's handler until the gate is open, so the downloads
        // stay in the queue meanwhile.
        server.SetFallback([&](const orvane::test::RecordedRequest& request) {
            std::unique_lock lock(gate.mutex);
            gate.released.wait(lock, [&] { return gate.go; });
            if (request.path.rfind("/osm/", 0) == 0) return orvane::test::CannedResponse{200, pngText, {}, "image/png"};
            return orvane::test::CannedResponse{404, "missing"};
        });
        orvane::test::TempDir iniDir;
        const std::string host = server.BaseUrl().substr(std::string("http://").size());
        orvane::test::WriteFile(iniDir / "maps.ini",
                                "[Local Mapnik]\nMT=21\nCachePath=OS\\SUR\\\nURL=" + host + "/osm/\n");
        // Set before the window is built, so the catalogue's first entry is this loopback source.
        ScopedEnv mapsIni("ORVANE_MAPS_INI", Text(iniDir / "maps.ini"));
        {
            MapWindowFixture f;
            f.ShowMap();
            f.window->StatusTimer().stop(); // its repaint rule would hide whether the view notices arrivals
            f.Control<QComboBox>("tileSourceCombo")
                ->setCurrentIndex(0); // the catalogue's first entry: the loopback source
            QCOMPARE(f.Model().GetMapType(), kOsmMapnik);
            // Level 3 around (512, 512); the Render asks for the tiles, and the wait makes sure
            // downloads are held at the gate.
            f.Model().SetLevel(3);
            f.Model().SetCentre(512, 512);
            f.View().Render();
            QTRY_VERIFY(f.services->Downloads().RunningDownloads() > 0);

            // While downloads are queued, reload only warns, once, with the texts checked below.
            f.Control<QToolButton>("reloadButton")->click();
            auto messages = f.prompts.Messages();
            QCOMPARE(messages.size(), std::size_t{1});
            QCOMPARE(messages[0].text, QStringLiteral("Only when no tiles in queue to download"));
            QCOMPARE(messages[0].caption, QStringLiteral("Warning"));
            QCOMPARE(messages[0].icon, PromptIcon::Warning);

            // Nobody calls RepaintView: the view notices the arrivals itself.
            const int paints = f.View().PaintCount();
            gate.Open();
            const QPoint centre(f.View().width() / 2 + 20, f.View().height() / 2 + 60);
            // QTRY_COMPARE keeps the event loop running until the pixel at an offset of (20, 60)
            // from the centre shows the grey 77 tile.
            QTRY_COMPARE(Pixel(f.View().BackBuffer(), centre.x(), centre.y()), QColor(77, 77, 77));
            QVERIFY(f.View().PaintCount() > paints);
            // Every download has finished and been written before the reload is tried again.
            f.services->Downloads().WaitForIdle();

            // Now the reload goes ahead: the cache files around the view go.
            f.prompts.calls.clear();
            // World pixel 512 at level 3 lies in tile 512 / 256 = 2, so tile (2, 2) is one the
            // view showed and cached.
            const fs::path cached =
                tiles::TileCachePath(*f.services->Catalogue(), f.services->CacheFolder(), kOsmMapnik, 2, 2, 3);
            QVERIFY(fs::exists(cached));
            // With the view offline nothing can fetch the removed file again before it is checked.
            f.Control<QCheckBox>("onlineCheck")->setChecked(false);
            f.Control<QToolButton>("reloadButton")->click();
            QVERIFY(f.prompts.Messages().empty());
            QVERIFY(!fs::exists(cached));
            // Besides deleting the cache files, the reload empties the model's tile store.
            QCOMPARE(f.Model().TileCount(), std::size_t{0});
        }
    }
};

QTEST_MAIN(MapViewTest)
#include "MapView_test.moc"
