#pragma once

// The "Map" page: the strip above the view (zoom, tile source, reload and
// the switches), the panel that holds the map view, the side tabs
// "Compile", "Settings", "GPS" and "Vistrel", and the region compile's
// progress page. The switches and fields whose values the user settings
// keep are wired here: Online sets the download queue's online mode, the
// proxy fields its proxy, Grid and the coordinate lists the view's options,
// and the position-service fields run the secret check.

#include "mapview/LevelChangeDelay.hpp"
#include "mapview/MapViewModel.hpp"
#include "util/HttpClient.hpp"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace orvane::shell {
class SettingsStore;
} // namespace orvane::shell

namespace orvane::gui {

class CompileTab;
class CoreServices;
class GpsTab;
class MapView;
class Prompts;
class VistrelTab;

class MapPage : public QWidget {
    Q_OBJECT

public:
    MapPage(CoreServices& services, Prompts& prompts, QWidget* parent = nullptr);
    ~MapPage() override;

    // The strip above the view.
    QSlider* zoomSlider = nullptr; // 1 to 18
    QLabel* zoomLabel = nullptr;
    QComboBox* tileSourceCombo = nullptr;
    QToolButton* reloadButton = nullptr;
    QCheckBox* onlineCheck = nullptr;
    QCheckBox* scaleCheck = nullptr;
    QCheckBox* gridCheck = nullptr;
    QCheckBox* tilesCheck = nullptr;

    QStackedWidget* pages = nullptr; // map page / compile progress page
    QFrame* mapPanel = nullptr;      // where the map view goes
    MapView* view = nullptr;
    QTabWidget* sideTabs = nullptr;

    // "Compile".
    QLineEdit* topLatEdit = nullptr;
    QLineEdit* leftLonEdit = nullptr;
    QLineEdit* bottomLatEdit = nullptr;
    QLineEdit* rightLonEdit = nullptr;
    QPushButton* setOnMapButton = nullptr;
    QSpinBox* compileLevelSpin = nullptr;
    QLabel* mapDimensionLabel = nullptr;
    QLabel* tileCountLabel = nullptr;
    QToolButton* addRegionButton = nullptr;
    QToolButton* deleteRegionButton = nullptr;
    QToolButton* savePlanButton = nullptr;
    QToolButton* openPlanButton = nullptr;
    QListWidget* compileList = nullptr;
    QPushButton* compileMapButton = nullptr;

    // "Settings".
    QLineEdit* proxyPasswordEdit = nullptr;
    QLineEdit* proxyPortEdit = nullptr;
    QLineEdit* proxyServerEdit = nullptr;
    QLineEdit* proxyUserEdit = nullptr;
    QComboBox* coordinateFormatCombo = nullptr;
    QComboBox* coordinateDatumCombo = nullptr;

    // "GPS".
    QLineEdit* gpsPortEdit = nullptr;
    QPushButton* gpsButton = nullptr;

    // "Vistrel".
    QLineEdit* loginEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLineEdit* secretEdit = nullptr;
    QLabel* secretLabel = nullptr;
    QToolButton* connectButton = nullptr;
    QLabel* lastUpdateLabel = nullptr;
    QListWidget* usersList = nullptr;
    QLabel* userNameLabel = nullptr;
    QLabel* userSpeedLabel = nullptr;
    QLabel* userTimeLabel = nullptr;

    // The compile progress page.
    QLabel* tilesLeftLabel = nullptr;
    QPushButton* compileCancelButton = nullptr;

    mapview::MapViewModel& Model() { return *m_model; }

    /// The behaviour behind the "Compile", "GPS" and "Vistrel" tabs.
    CompileTab& Compile() { return *m_compileTab; }
    GpsTab& Gps() { return *m_gpsTab; }
    VistrelTab& Vistrel() { return *m_vistrelTab; }

    /// The proxy values the downloads use (the fields' last valid values).
    const HttpProxy& Proxy() const { return m_proxy; }
    /// Sets the proxy values, writes them into their fields (the port as a
    /// decimal number) and hands them to the downloads.
    void SetProxy(const HttpProxy& proxy);

    /// The view's options that the settings keep.
    bool GridShown() const { return m_model->Options().gridShown; }
    int CoordinateFormat() const { return m_model->Options().coordinateFormat; }
    int CoordinateDatum() const { return m_model->Options().displayDatum; }

    /// The view's place: read from the settings group of the view (the
    /// strip then shows its level and layer), and written back.
    void LoadViewPlace(shell::SettingsStore& store);
    void SaveViewPlace(shell::SettingsStore& store) const;

    /// The level bar's delay: its single-shot timer, and the clock it
    /// measures with (tests set their own).
    using Clock = std::function<std::chrono::milliseconds()>;
    QTimer& LevelTimer() { return m_levelTimer; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    /// Shows a custom layer at `level` centred on (lon, lat), as after an
    /// import.
    void ShowCustomLayer(tiles::CustomLayer layer, int level, double lon, double lat);

signals:
    /// The map page asks to be brought to the front.
    void ShowRequested();
    /// A region marking on the view ended (with the edges of the pressed
    /// and released points; an empty region too).
    void RegionMarked(const orvane::mapview::RegionEdges& edges);
    /// The pointer moved over the view: the texts of status panels 5 and 6.
    void PointerStatusChanged(const QString& latitude, const QString& longitude);

public slots:
    /// Something the view draws changed: schedules one repaint of the view.
    void RepaintView();
    void SetOnlineMode(bool online);
    void SetGridShown(bool shown);
    void SetCoordinateFormat(int item);
    void SetCoordinateDatum(int item);
    /// Draws the "Secret" label green when the secret matches the login and
    /// password, red otherwise.
    void CheckSecret();
    /// The level bar moved: the view takes the level one second after the
    /// bar last moved.
    void SetZoomLevel(int level);
    /// The level timer: applies the bar's level when it differs.
    void LevelTimerTick();
    void SelectTileSource(int index);
    void SetScaleShown(bool shown);
    void SetTileBordersShown(bool shown);
    /// "R": reloads the tiles on screen, refused while downloads run.
    void ReloadTiles();
    /// "Set on map": the next press-drag-release on the view marks a region.
    void MarkRegionOnMap();

private slots:
    void ProxyPasswordEdited(const QString& text);
    void ProxyPortEdited(const QString& text);
    void ProxyServerEdited(const QString& text);
    void ProxyUserEdited(const QString& text);

private:
    QWidget* MakeStrip();
    QWidget* MakeCompileTab();
    QWidget* MakeSettingsTab();
    QWidget* MakeGpsTab();
    QWidget* MakeVistrelTab();
    QWidget* MakeCompileProgressPage();
    void PublishProxy();
    /// The bar and its label show the view's level; no change is pending.
    void FollowViewLevel();
    void ShowPointerStatus(double latitude, double longitude);

    CoreServices& m_services;
    Prompts& m_prompts;
    std::unique_ptr<mapview::MapViewModel> m_model;
    HttpProxy m_proxy;
    mapview::LevelChangeDelay m_levelDelay;
    QTimer m_levelTimer;
    Clock m_clock;
    CompileTab* m_compileTab = nullptr;
    GpsTab* m_gpsTab = nullptr;
    VistrelTab* m_vistrelTab = nullptr;
};

} // namespace orvane::gui
