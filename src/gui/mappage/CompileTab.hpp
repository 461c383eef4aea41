#pragma once

// The "Compile" tab and the region compile. The tab mirrors a
// CompilePageModel: the four region edits (red while they hold no number),
// the level, the two size captions, the compile list with "+", "-", the
// plan files and "Compile map..." (enabled exactly while the list has
// entries and no job of the window runs). A region marked on the map fills
// the edits.
//
// A compile is a job of the editor session: it runs CompileRegions on the
// session's worker with tiles of its own, so the map view never changes
// under it, and no other job runs meanwhile. The map page shows the
// compile's progress page; Cancel (or Escape) there brings the view back at
// once and the compile stops before it writes anything. At the end the
// package's folder is opened and "Map of N tiles ready." shown. "Refresh
// cached tiles older than N days" has the compile ask again for such tiles
// (the server answers "not modified" or sends them anew).

#include "mapview/CompilePageModel.hpp"
#include "mapview/CompileRegions.hpp"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace orvane::mapview {
class MapViewModel;
} // namespace orvane::mapview

namespace orvane::gui {

class EditorSession;
class Prompts;
enum class JobEnd;

class CompileTab : public QWidget {
    Q_OBJECT

public:
    /// `layerName` gives the caption of the layer the view shows (for the
    /// list entries' captions).
    CompileTab(EditorSession& session, mapview::MapViewModel& view, Prompts& prompts,
               std::function<QString()> layerName, QWidget* parent = nullptr);

    const mapview::CompilePageModel& PageModel() const { return m_model; }

signals:
    /// A compile ended and its result has been shown.
    void CompileFinished();
    /// "Set on map" was pressed.
    void MarkRegionRequested();
    /// The region shown on the view changed.
    void RepaintRequested();

public slots:
    /// The view's notification of a region marked on the map.
    void SelectionMade(const orvane::mapview::RegionEdges& edges);
    void AddRegion();
    void DeleteRegion();
    /// The selected list entry's edges go into the edits and the view.
    void ShowRegion();
    void SavePlan();
    void LoadPlan();
    void CompileMap();

private:
    void EditChanged(mapview::RegionEdit edit, const QString& text);
    void LevelChanged(int level);
    QLineEdit* EditOf(mapview::RegionEdit edit) const;
    void ShowEdits();
    void ShowSizes();
    void ShowList();
    void ShowCompileButton();
    void ShowError(const QString& text);
    void CompileEnded(JobEnd end, const QString& errorText, const mapview::CompileResult& result);

    EditorSession& m_session;
    mapview::MapViewModel& m_view;
    Prompts& m_prompts;
    std::function<QString()> m_layerName;
    mapview::CompilePageModel m_model;
    QString m_lastPlanFile;
    QString m_lastPackageFile;

    QLineEdit* m_edits[4] = {}; // top, left, bottom, right
    QSpinBox* m_levelSpin = nullptr;
    QLabel* m_mapDimensionLabel = nullptr;
    QLabel* m_tileCountLabel = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_compileButton = nullptr;
    QSpinBox* m_refreshDaysSpin = nullptr; // 0: a cached tile is never asked for again
};

} // namespace orvane::gui
