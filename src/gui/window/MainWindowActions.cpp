// The main window's actions that start jobs: the conversion in its three
// targets, the assembly, the package import and the GeoTIFF calibration
// export. Each asks its questions on the window's thread, then hands the job
// to the editor session and shows its result when it has ended.
//
// A job that began while the dialogs were open (an automation client's
// call) is left alone: the user's job waits for its turn and starts when
// that one has ended.

#include "window/MainWindow.hpp"

#include "converter/FileChooser.hpp"
#include "geotiff/ExportGeoTiffCalibration.hpp"
#include "mappage/MapPage.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "widgets/Prompts.hpp"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace orvane::gui {

namespace {

QUrl FolderOf(const QString& file)
{
    return QUrl::fromLocalFile(QFileInfo(file).absolutePath());
}

} // namespace

// ---- conversion ---------------------------------------------------------------------------

void MainWindow::ConvertMap()
{
    // Returns without a word while a job runs, so a second job never starts here. The same guard
    // opens every action below, including the ones reached from a drop or the command line rather
    // than a menu.
    if (m_session.JobRunning()) return;
    // The Package target with no folder and no layer: the output file is asked for in
    // RunConversion, and the map view is left alone afterwards.
    RunConversion(conversion::MakeMapTarget::Package, {}, tiles::CustomLayer::None);
}

void MainWindow::ConvertDroppedMap(const QString& source)
{
    if (m_session.JobRunning()) return;
    // The dropped path is passed on as the source, so RunConversion skips its open dialog but
    // still asks where to save the package.
    RunConversion(conversion::MakeMapTarget::Package, {}, tiles::CustomLayer::None, source);
}

void MainWindow::ExportToGoogleMv()
{
    if (m_session.JobRunning()) return;
    // The reminder has only an Ok button, so its answer is not checked; the folder question always
    // follows it.
    m_prompts.Message(this, FromUtf8(msg::kGoogleMvReminder), FromUtf8(msg::kGoogleMvReminderCaption),
                      PromptIcon::Information, PromptButtons::Ok);
    QString folder = m_prompts.ChooseFolder(this, FromUtf8(msg::kGoogleMvFolderTitle));
    // An empty folder means the folder dialog was cancelled.
    if (folder.isEmpty()) return;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    // Trailing slashes are trimmed and then exactly one is added back, so "/out//" becomes "/out"
    // and then "/out/". A lone "/" keeps its size of 1 and already ends with a slash, so it stays
    // "/".
    if (!folder.endsWith(u'/')) folder += u'/';
    // The Cache target writes into the chosen folder. With no layer, the map view is not changed
    // once the job ends.
    RunConversion(conversion::MakeMapTarget::Cache, folder, tiles::CustomLayer::None);
}

void MainWindow::ImportOziExplorerMap()
{
    if (m_session.JobRunning()) return;
    // The Cache target with a chosen layer: the converted tiles go to that custom layer, which the
    // map shows once the job succeeds.
    if (const auto layer = AskImportLayer()) RunConversion(conversion::MakeMapTarget::Cache, {}, *layer);
}

std::optional<tiles::CustomLayer> MainWindow::AskImportLayer()
{
    // Yes: Custom Map 1, No: Custom Map 2; Esc or closing the box cancels.
    switch (m_prompts.Message(this, FromUtf8(msg::kImportWhereQuestion), FromUtf8(msg::kImportWhereCaption),
                              PromptIcon::Question, PromptButtons::YesNoCancel)) {
    case PromptAnswer::Yes: return tiles::CustomLayer::First;
    case PromptAnswer::No: return tiles::CustomLayer::Second;
    // Ok and Cancel both fall through to nullopt, so any answer other than Yes or No cancels the
    // import.
    case PromptAnswer::Ok:
    case PromptAnswer::Cancel: break;
    }
    return std::nullopt;
}

void MainWindow::RunConversion(conversion::MakeMapTarget target, const QString& folder, tiles::CustomLayer layer,
                               const QString& source)
{
    // The offsets must be whole numbers before anything is asked.
    if (const auto error = m_session.OffsetError()) return ShowError(*error);

    ConversionOrder order;
    order.target = target;
    order.folder = folder;
    order.layer = layer;
    // A dropped map stands for the dialog's answer. Otherwise the open dialog starts from the last
    // source chosen.
    order.source = !source.isEmpty() ? source
                                     : m_prompts.OpenFile(this, FromUtf8(msg::kOpenMapTitle),
                                                          FromUtf8(msg::kOpenMapFilter), m_lastSourceFile);
    // An empty answer means the dialog was cancelled. Nothing is remembered and no job starts.
    if (order.source.isEmpty()) return;
    m_lastSourceFile = order.source;
    // Only the Package target asks for an output file; the Cache target already has its folder or
    // layer.
    if (target == conversion::MakeMapTarget::Package) {
        order.package = m_prompts.SaveFile(this, FromUtf8(msg::kExportMapTitle),
                                           FromUtf8(msg::kExportMapOrMBTilesFilter), m_lastPackageFile);
        if (order.package.isEmpty()) return;
        m_lastPackageFile = order.package;
    }
    // The QPointer becomes null if the window is deleted, so the callbacks below do nothing once
    // it is gone.
    const QPointer<MainWindow> window(this);
    // The session calls this when it needs the pause message. It goes through the guarded pointer
    // like the end callback.
    order.askPause = [window] {
        if (window)
            window->m_prompts.Message(window, FromUtf8(msg::kPauseText), FromUtf8(msg::kPauseCaption),
                                      PromptIcon::Information, PromptButtons::Ok);
    };
    m_session.Convert(
        order, [window, order](JobEnd end, const QString& errorText, const conversion::MakeMapResult& result) {
            if (!window) return;
            // A GeoTIFF source was turned into a calibration file: that is what
            // the open dialog offers next time.
            if (QFileInfo(order.source).suffix().toUpper() == QStringLiteral("TIF")) {
                const QString calibration = PathText(geotiff::CalibrationFileName(PathOf(order.source)));
                // The calibration file becomes the next source only if the job actually left it on
                // disk.
                if (QFileInfo::exists(calibration)) window->m_lastSourceFile = calibration;
            }
            // A failure shows its text. A cancel is reported in the status bar only for the
            // Package target and is silent otherwise.
            if (end == JobEnd::Failed) return window->ShowError(errorText);
            if (end == JobEnd::Cancelled) {
                if (order.target == conversion::MakeMapTarget::Package)
                    window->ShowStatusText(FromUtf8(msg::kCompileCancelled));
                return;
            }
            if (order.target == conversion::MakeMapTarget::Package) {
                // The package's folder is opened first, then the levels reached are reported.
                window->m_prompts.OpenWithDesktop(FolderOf(order.package));
                window->m_prompts.Message(window, FromUtf8(msg::MapReady(result.baseLevel, result.lowLevel)),
                                          FromUtf8(msg::kDoneCaption), PromptIcon::Information, PromptButtons::Ok);
            } else if (order.layer != tiles::CustomLayer::None) {
                // The layer is shown at the result's low level, centred on the result. A GoogleMV
                // export has no layer and shows nothing.
                window->m_map->ShowCustomLayer(order.layer, result.lowLevel, result.centreLon, result.centreLat);
            }
        });
}

// ---- assembly -------------------------------------------------------------------------------

void MainWindow::Assemble()
{
    if (m_session.JobRunning()) return;
    // A chooser closed without being accepted, or accepted with no files, starts nothing.
    if (m_prompts.Exec(*m_fileChooser) != QDialog::Accepted) return;
    const QStringList files = m_fileChooser->Files();
    if (files.isEmpty()) return;
    const QString package = m_prompts.SaveFile(this, FromUtf8(msg::kExportMapTitle),
                                               FromUtf8(msg::kExportMapOrMBTilesFilter), m_lastPackageFile);
    if (package.isEmpty()) return;
    m_lastPackageFile = package;

    m_session.Assemble(files, package, {},
                       [window = QPointer<MainWindow>(this), package](JobEnd end, const QString& errorText,
                                                                      const conversion::AssembleResult& result) {
                           if (!window) return;
                           if (end == JobEnd::Failed) return window->ShowError(errorText);
                           // Any end other than Failed or Succeeded, such as a cancel, ends
                           // silently.
                           if (end != JobEnd::Succeeded) return;
                           window->m_prompts.OpenWithDesktop(FolderOf(package));
                           // Reports how many of the total tiles were kept in the assembled map.
                           window->m_prompts.Message(
                               window, FromUtf8(msg::AssembledMapContains(result.keptTiles, result.totalTiles)),
                               FromUtf8(msg::kInfoCaption), PromptIcon::Information, PromptButtons::Ok);
                       });
}

// ---- package import -------------------------------------------------------------------------

void MainWindow::ImportOrvaneMap()
{
    if (m_session.JobRunning()) return;
    // The layer is asked before the files, so cancelling at either step leaves nothing started.
    const std::optional<tiles::CustomLayer> chosenLayer = AskImportLayer();
    if (!chosenLayer) return;
    const tiles::CustomLayer layer = *chosenLayer;
    const QStringList files =
        m_prompts.OpenFiles(this, FromUtf8(msg::kAddFilesTitle), FromUtf8(msg::kAddFilesFilter), m_lastImportFile);
    if (files.isEmpty()) return;
    // Only the first chosen file is imported and remembered, even when several are returned.
    m_lastImportFile = files.front();
    StartPackageImport(files.front(), layer);
}

void MainWindow::OpenPackage(const QString& file)
{
    if (m_session.JobRunning()) return;
    // The file comes from the command line, so only the layer question is asked.
    if (const auto layer = AskImportLayer()) StartPackageImport(file, *layer);
}

void MainWindow::StartPackageImport(const QString& file, tiles::CustomLayer layer)
{
    // The layer is captured so that the finished import is shown on the layer it went into, at the
    // result's start level.
    m_session.ImportPackage(file, layer,
                            [window = QPointer<MainWindow>(this), layer](JobEnd end, const QString& errorText,
                                                                         const conversion::ImportResult& result) {
                                if (!window) return;
                                if (end == JobEnd::Failed) return window->ShowError(errorText);
                                if (end != JobEnd::Succeeded) return;
                                window->m_map->ShowCustomLayer(layer, result.startLevel, result.centreLon,
                                                               result.centreLat);
                            });
}

// ---- GeoTIFF calibration export ------------------------------------------------------------

void MainWindow::ExportGeoTiffCalibration()
{
    if (m_session.JobRunning()) return;
    const QString tiff =
        m_prompts.OpenFile(this, FromUtf8(msg::kConvertGeoTiffTitle), FromUtf8(msg::kGeoTiffFilter), m_lastGeoTiffFile);
    if (tiff.isEmpty()) return;
    m_lastGeoTiffFile = tiff;
    m_session.ExportGeoTiff(tiff, [window = QPointer<MainWindow>(this)](JobEnd end, const QString& errorText,
                                                                        const std::filesystem::path& map) {
        if (!window) return;
        if (end == JobEnd::Succeeded) {
            // The created map's path is put into the message through path::string().
            window->m_prompts.Message(window, FromUtf8(msg::MapFileCreated(map.string())),
                                      FromUtf8(msg::kMapFileCreatedCaption), PromptIcon::Information,
                                      PromptButtons::Ok);
            return;
        }
        // A cancel ends silently; only failures go on to the error boxes.
        if (end != JobEnd::Failed) return;
        // The component could not be loaded: its own box, captioned "Error".
        if (errorText.startsWith(FromUtf8(msg::kLibraryLoadError)))
            window->m_prompts.Message(window, errorText, FromUtf8(msg::kLibraryLoadErrorCaption), PromptIcon::Error,
                                      PromptButtons::Ok);
        else window->ShowError(errorText);
    });
}

} // namespace orvane::gui
