#pragma once

// The main window: the "Convertor" and "Map" pages, the status bar, the
// timers, and the actions that start the long jobs (conversion, GoogleMV
// export, assembly, import) on a worker thread. Settings are read when the
// window is first shown and written when it closes.
//
// One job runs at a time; while it runs the actions that start another are
// disabled. Closing the window during a conversion cancels it and closes
// once the job has ended.

#include "conversion/MakeMap.hpp"
#include "mapview/DownloadRepaintTicks.hpp"
#include "shell/UpdateCheck.hpp"
#include "shell/UserSettings.hpp"
#include "window/SettingsFile.hpp"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;

namespace orvane::gui {

class ConverterPage;
struct ConversionRun;
class CoreServices;
class FileChooser;
class JobRunner;
class MapPage;
class Prompts;
enum class JobEnd;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(CoreServices& services, Prompts& prompts, QString settingsFile = DefaultSettingsFilePath(),
               QWidget* parent = nullptr);
    ~MainWindow() override;

    ConverterPage* Converter() const { return m_converter; }
    MapPage* Map() const { return m_map; }
    FileChooser* AssemblyChooser() const { return m_fileChooser; }
    QTabWidget* TopPages() const { return m_topPages; }
    QTimer& StatusTimer() { return m_statusTimer; }
    QTimer& UpdateCheckTimer() { return m_updateCheckTimer; }
    bool JobRunning() const;

    /// The eighteen values as the controls hold them now, and back.
    shell::UserSettings CurrentSettings() const;
    void ApplySettings(const shell::UserSettings& settings);

    /// Called on the conversion's thread after each tile it cut (tests use
    /// it to act at a known point of a run).
    void SetTileCutObserver(std::function<void()> observer) { m_tileCutObserver = std::move(observer); }

    // ---- automation -------------------------------------------------------------------
    /// End the program when the last automation client leaves; true from
    /// the window's creation.
    bool AutoQuit() const { return m_autoQuit; }
    void SetAutoQuit(bool on) { m_autoQuit = on; }
    /// Whether automation clients are attached: while they are, closing
    /// the window asks first.
    void SetAutomationClientsAttached(std::function<bool()> attached) { m_clientsAttached = std::move(attached); }

    /// How an automated job ended, on this thread.
    using AutomatedJobEnd = std::function<void(JobEnd end, const QString& errorText)>;
    /// The conversion in automated mode: `output` is the package (target
    /// Package) or the GoogleMV folder ending in '/' (target Cache). No
    /// dialog, no folder window, no closing message, no pause. Returns
    /// false when another job runs; otherwise `whenEnded` is called once,
    /// also when the offsets are not whole numbers.
    bool StartAutomatedConversion(conversion::MakeMapTarget target, const QString& source, const QString& output,
                                  AutomatedJobEnd whenEnded);
    /// The assembly of `files` into `package` in automated mode; as above.
    bool StartAutomatedAssembly(const QStringList& files, const QString& package, AutomatedJobEnd whenEnded);

    QAction* convertMapAction = nullptr;
    QAction* exportGoogleMvAction = nullptr;
    QAction* assembleAction = nullptr;
    QAction* geoTiffAction = nullptr;
    QToolButton* importButton = nullptr;
    QMenu* importMenu = nullptr;
    QAction* importOziMapAction = nullptr;
    QAction* importPackageAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* exitAction = nullptr;

public slots:
    /// Reads the settings file onto the controls.
    void LoadSettings();
    /// Writes the controls' values into the settings file.
    void SaveSettings();

    void ConvertMap();
    void ExportToGoogleMv();
    void Assemble();
    void ExportGeoTiffCalibration();
    void ImportOziExplorerMap();
    void ImportOrvaneMap();
    /// A package named on the command line (the desktop's "Open with"):
    /// imported as "Import Orvane map..." does, the layer asked first.
    void OpenPackage(const QString& file);
    void ShowAbout();
    void CancelConversion();

    /// The one-second status timer: downloaded megabytes, memory used,
    /// the queue's state.
    void UpdateStatusPanels();
    /// The update-check timer: starts the check once, after a tile download.
    void CheckForUpdates();

signals:
    /// A job ended and the window is back to idle.
    void JobFinished();
    /// The update check ended (after its question, if any).
    void UpdateCheckFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class RunningJob { None, Conversion, Assembly, Import };

    /// "Load into Custom map 1 (otherwise load to Custom map 2)?"
    tiles::CustomLayer AskImportLayer();
    /// The import of one package into custom layer 1 or 2 on the job runner.
    void StartPackageImport(const QString& file, tiles::CustomLayer layer);

    void MakeActions();
    void MakeStatusBar();
    void SetJobActionsEnabled(bool enabled);
    void ShowError(const QString& text);
    /// The status bar's last panel.
    void ShowStatusText(const QString& text);
    /// The window's side of a conversion: offsets, dialogs, then the run.
    void RunConversion(conversion::MakeMapTarget target, const QString& folder, tiles::CustomLayer layer);
    /// dX and dY as whole numbers; false with the error text otherwise.
    bool ReadOffsets(std::int32_t (&offsets)[2], QString& errorText) const;
    /// Both sides' common part: the request from the window's options, the
    /// progress page, the run on the worker.
    void StartConversion(std::unique_ptr<ConversionRun> run, conversion::MakeMapTarget target, const QString& folder,
                         tiles::CustomLayer layer, const std::int32_t (&offsets)[2]);
    void StartAssembly(const QStringList& files, const QString& package, AutomatedJobEnd automatedEnd);
    using JobEndHandler = std::function<void(JobEnd end, const QString& errorText)>;
    /// Starts `body` on the worker; `whenEnded` runs on this thread after it.
    bool StartJob(RunningJob job, std::function<void()> body, JobEndHandler whenEnded);
    void JobEnded(JobEnd end, const QString& errorText);
    void ConversionEnded(JobEnd end, const QString& errorText);
    void ShowUpdateAnswer(shell::UpdateCheckResult result);
    /// The map view's place, in its group of the settings file.
    void LoadViewPlace();
    void SaveViewPlace();

    CoreServices& m_services;
    Prompts& m_prompts;
    QString m_settingsFile;

    QTabWidget* m_topPages = nullptr;
    ConverterPage* m_converter = nullptr;
    MapPage* m_map = nullptr;
    FileChooser* m_fileChooser = nullptr;
    JobRunner* m_jobs = nullptr;
    QLabel* m_statusPanels[8] = {};

    QTimer m_statusTimer;
    mapview::DownloadRepaintTicks m_downloadRepaints;
    QTimer m_updateCheckTimer;
    shell::UpdateCheckGate m_updateGate;
    std::thread m_updateThread;

    RunningJob m_runningJob = RunningJob::None;
    std::atomic<bool> m_cancelConversion{false};
    std::atomic<bool> m_abandoned{false};
    JobEndHandler m_whenJobEnded;
    std::unique_ptr<ConversionRun> m_conversion;
    std::function<void()> m_tileCutObserver;

    // The dialogs' last file names.
    QString m_lastSourceFile;
    QString m_lastPackageFile;
    QString m_lastGeoTiffFile;
    QString m_lastImportFile;

    bool m_settingsLoaded = false;
    bool m_settingsSaved = false;
    bool m_closeRequested = false;

    bool m_autoQuit = true;
    std::function<bool()> m_clientsAttached;
    AutomatedJobEnd m_automatedJobEnd; // set while an automated job runs
    bool m_closeConfirmed = false;     // the question before closing was answered Yes
};

} // namespace orvane::gui
