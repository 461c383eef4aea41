#pragma once

// The "Compile" tab's behaviour and the region compile. The tab mirrors a
// CompilePageModel: the four region edits (red while they hold no number),
// the level, the two size captions, the compile list with "+", "-", the
// plan files and "Compile map..." (enabled exactly while the list has
// entries). A region marked on the map fills the edits.
//
// A compile runs CompileRegions on a worker thread with tiles of its own,
// so the map view never changes under it. Meanwhile the progress page
// stands in for the view and counts the tiles still to download; Cancel
// (or Escape) brings the view back at once and the compile stops before it
// writes anything. At the end the package's folder is opened and "Map of N
// tiles ready." shown.

#include "mapview/CompilePageModel.hpp"
#include "mapview/CompileRegions.hpp"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace orvane::gui {

class CoreServices;
class JobRunner;
class MapPage;
class Prompts;
enum class JobEnd;

class CompileTab : public QObject {
    Q_OBJECT

public:
    CompileTab(MapPage& page, CoreServices& services, Prompts& prompts);
    /// A running compile is cancelled and waited for.
    ~CompileTab() override;

    const mapview::CompilePageModel& PageModel() const { return m_model; }
    /// A compile's worker has not ended yet (also after Cancel, until it has).
    bool CompileRunning() const;

signals:
    /// A compile ended and its result has been shown.
    void CompileFinished();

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
    void CancelCompile();

private:
    void EditChanged(mapview::RegionEdit edit, const QString& text);
    void LevelChanged(int level);
    void ShowEdits();
    void ShowSizes();
    void ShowList();
    void ShowError(const QString& text);
    void ShowMapView();
    void CompileEnded(JobEnd end, const QString& errorText);

    MapPage& m_page;
    CoreServices& m_services;
    Prompts& m_prompts;
    mapview::CompilePageModel m_model;
    JobRunner* m_runner = nullptr;
    std::atomic<bool> m_cancel{false};
    std::shared_ptr<mapview::CompileResult> m_result;
    std::unique_ptr<mapview::CompileProgress> m_progress;
    QString m_lastPlanFile;
    QString m_lastPackageFile;
};

} // namespace orvane::gui
