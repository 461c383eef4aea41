#pragma once

// The main window: the "Convertor" and "Map" pages, the status bar, the
// timers, and the actions that start the long jobs (conversion, GoogleMV
// export, assembly, import, GeoTIFF export): each asks its questions, then
// hands the job to the editor session and shows its result. The state
// behind the window (the settings, the jobs, automation and the close
// rules) is the session's; the window reads the settings file into it when
// first shown and writes it back when it closes.
//
// While a job runs the actions that start another are disabled. Closing the
// window during a job cancels it and closes once it has ended.

#include "mapview/DownloadRepaintTicks.hpp"
#include "session/ShortRequests.hpp"
#include "shell/UpdateCheck.hpp"
#include "tiles/TileSourceCatalogue.hpp"
#include "window/SettingsFile.hpp"

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;

namespace orvane::conversion {
enum class MakeMapTarget;
} // namespace orvane::conversion

namespace orvane::gui {

class ConverterPage;
class EditorSession;
class ElidedLabel;
class FileChooser;
class MapPage;
class Prompts;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(EditorSession& session, Prompts& prompts, QString settingsFile = DefaultSettingsFilePath(),
               QWidget* parent = nullptr);
    ~MainWindow() override;

    EditorSession& Session() { return m_session; }
    ConverterPage* Converter() const { return m_converter; }
    MapPage* Map() const { return m_map; }
    FileChooser* AssemblyChooser() const { return m_fileChooser; }
    QTimer& StatusTimer() { return m_statusTimer; }
    QTimer& UpdateCheckTimer() { return m_updateCheckTimer; }

public slots:
    /// Reads the settings file into the session.
    void LoadSettings();
    /// Writes the session's settings into the settings file.
    void SaveSettings();

    void ConvertMap();
    /// A map dropped on the Convertor page: converted as ConvertMap does,
    /// without the open dialog.
    void ConvertDroppedMap(const QString& source);
    void ExportToGoogleMv();
    void Assemble();
    void ExportGeoTiffCalibration();
    void ImportOziExplorerMap();
    void ImportOrvaneMap();
    /// A package named on the command line (the desktop's "Open with"):
    /// imported as "Import Orvane map..." does, the layer asked first.
    void OpenPackage(const QString& file);
    void ShowAbout();
    /// The desktop session ends (logout) or the program was told to end
    /// (SIGTERM): the settings are written at once, and the window closes as
    /// "Exit" does, cancelling a running job, without asking anything.
    void CloseForSessionEnd();

    /// The one-second status timer: downloaded megabytes, memory used,
    /// the queue's state.
    void UpdateStatusPanels();
    /// The update-check timer: starts the check once, after a tile download.
    void CheckForUpdates();

signals:
    /// The update check ended (after its question, if any).
    void UpdateCheckFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    /// The import of one package into custom layer 1 or 2, shown once done.
    void StartPackageImport(const QString& file, tiles::CustomLayer layer);

    void MakeActions();
    void MakeStatusBar();
    void SetJobActionsEnabled(bool enabled);
    void ShowError(const QString& text);
    /// The status bar's last panel (elided to its width).
    void ShowStatusText(const QString& text);
    /// The window's side of a conversion: offsets, dialogs, then the job.
    /// A `source` given (a dropped map) stands for the open dialog's answer.
    void RunConversion(conversion::MakeMapTarget target, const QString& folder, tiles::CustomLayer layer,
                       const QString& source = {});
    /// The "WHERE to import" question: the layer chosen, nullopt when cancelled.
    std::optional<tiles::CustomLayer> AskImportLayer();
    void ShowUpdateAnswer(shell::UpdateCheckResult result);
    /// The map view's place, in its group of the settings file.
    void LoadViewPlace();
    void SaveViewPlace();
    /// The window's size, position and maximised state, in their group.
    void LoadWindowPlace();
    void SaveWindowPlace();

    EditorSession& m_session;
    Prompts& m_prompts;
    QString m_settingsFile;
    QString m_title; // the caption without a job's percentage

    QTabWidget* m_topPages = nullptr;
    ConverterPage* m_converter = nullptr;
    MapPage* m_map = nullptr;
    FileChooser* m_fileChooser = nullptr;
    QLabel* m_statusPanels[7] = {};
    ElidedLabel* m_statusTextPanel = nullptr;

    QAction* m_convertMapAction = nullptr;
    QAction* m_exportGoogleMvAction = nullptr;
    QAction* m_assembleAction = nullptr;
    QAction* m_geoTiffAction = nullptr;
    QToolButton* m_importButton = nullptr;
    QAction* m_importOziMapAction = nullptr;
    QAction* m_importPackageAction = nullptr;
    QAction* m_cancelConversionAction = nullptr; // Esc while a conversion runs

    QTimer m_statusTimer;
    mapview::DownloadRepaintTicks m_downloadRepaints;
    QTimer m_updateCheckTimer;
    shell::UpdateCheckGate m_updateGate;

    // The dialogs' last file names.
    QString m_lastSourceFile;
    QString m_lastPackageFile;
    QString m_lastGeoTiffFile;
    QString m_lastImportFile;

    bool m_settingsLoaded = false;
    bool m_settingsSaved = false;
    bool m_closeUnasked = false; // the session ends: no question before closing

    // Last: the update check still running is stopped and waited for first.
    ShortRequests m_requests;
};

} // namespace orvane::gui
