#pragma once

// The "Map" page: the strip above the view (zoom, tile source, reload and
// the switches), the panel that holds the map view, the side tabs
// "Compile", "Settings", "GPS" and "Vistrel", and the region compile's
// progress page. The switches and fields whose values the user settings
// keep show the editor session's values (Online, Grid, the proxy, the
// coordinate lists); the view follows the session's Grid and coordinate
// settings.

#include "mapview/LevelChangeDelay.hpp"
#include "mapview/MapViewModel.hpp"
#include "tiles/TileSourceCatalogue.hpp"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QStackedWidget;
class QTabWidget;

namespace orvane::shell {
class SettingsStore;
enum class Setting;
} // namespace orvane::shell

namespace orvane::gui {

class CompileTab;
class EditorSession;
class GpsTab;
class MapView;
class Prompts;
class VistrelTab;
enum class JobKind;

class MapPage : public QWidget {
    Q_OBJECT

public:
    MapPage(EditorSession& session, Prompts& prompts, QWidget* parent = nullptr);
    ~MapPage() override;

    mapview::MapViewModel& Model() { return *m_model; }
    MapView& View() { return *m_view; }

    /// The behaviour behind the "Compile", "GPS" and "Vistrel" tabs.
    CompileTab& Compile() { return *m_compileTab; }
    GpsTab& Gps() { return *m_gpsTab; }
    VistrelTab& Vistrel() { return *m_vistrelTab; }

    /// The view's place: read from the settings group of the view (the
    /// strip then shows its level and layer), and written back.
    void LoadViewPlace(shell::SettingsStore& store);
    void SaveViewPlace(shell::SettingsStore& store) const;

    /// The compile progress page's count of tiles still to download.
    void ShowTilesLeft(std::size_t count);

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
    /// The pointer moved over the view: the texts of status panels 5 and 6.
    void PointerStatusChanged(const QString& latitude, const QString& longitude);

public slots:
    /// Something the view draws changed: schedules one repaint of the view.
    void RepaintView();
    /// The level bar moved: the view takes the level one second after the
    /// bar last moved.
    void SetZoomLevel(int level);
    /// The level timer: applies the bar's level when it differs.
    void LevelTimerTick();
    void SelectTileSource(int index);
    /// "R": reloads the tiles on screen, refused while downloads run.
    void ReloadTiles();
    /// "Set on map": the next press-drag-release on the view marks a region.
    void MarkRegionOnMap();

private:
    QWidget* MakeStrip();
    QWidget* MakeSettingsTab();
    QWidget* MakeCompileProgressPage();
    void BindSettings();
    /// The view follows a changed setting (Grid, the coordinate lists).
    void SettingChanged(shell::Setting setting);
    void ProxyPortEdited(const QString& text);
    /// The bar and its label show the view's level; no change is pending.
    void FollowViewLevel();
    void ShowPointerStatus(double latitude, double longitude);
    /// The compile's progress page stands in for the view while it runs.
    void CompileStarted(JobKind kind);
    void ShowMapView();

    EditorSession& m_session;
    Prompts& m_prompts;
    std::unique_ptr<mapview::MapViewModel> m_model;
    mapview::LevelChangeDelay m_levelDelay;
    QTimer m_levelTimer;
    Clock m_clock;

    QSlider* m_zoomSlider = nullptr; // 1 to 18
    QLabel* m_zoomLabel = nullptr;
    QComboBox* m_tileSourceCombo = nullptr;
    QCheckBox* m_onlineCheck = nullptr;
    QCheckBox* m_gridCheck = nullptr;
    QStackedWidget* m_pages = nullptr; // map page / compile progress page
    QWidget* m_viewPage = nullptr;
    QWidget* m_compileProgressPage = nullptr;
    MapView* m_view = nullptr;
    QTabWidget* m_sideTabs = nullptr;
    QLineEdit* m_proxyPasswordEdit = nullptr;
    QLineEdit* m_proxyPortEdit = nullptr;
    QLineEdit* m_proxyServerEdit = nullptr;
    QLineEdit* m_proxyUserEdit = nullptr;
    QComboBox* m_coordinateFormatCombo = nullptr;
    QComboBox* m_coordinateDatumCombo = nullptr;
    QLabel* m_tilesLeftLabel = nullptr;

    CompileTab* m_compileTab = nullptr;
    GpsTab* m_gpsTab = nullptr;
    VistrelTab* m_vistrelTab = nullptr;
};

} // namespace orvane::gui
