// The main window's actions that start jobs: the conversion in its three
// targets, the assembly, the package import and the GeoTIFF calibration
// export. Each asks its questions on the window's thread, then runs the
// core's operation on the worker and finishes on the window's thread.

#include "window/MainWindow.hpp"

#include "conversion/AssembleMaps.hpp"
#include "conversion/ImportPackage.hpp"
#include "converter/ConversionRun.hpp"
#include "converter/ConverterPage.hpp"
#include "converter/FileChooser.hpp"
#include "converter/JobRunner.hpp"
#include "geotiff/ExportGeoTiffCalibration.hpp"
#include "mappage/MapPage.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/CoreServices.hpp"
#include "window/Prompts.hpp"
#include "window/Texts.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <utility>
#include <vector>

namespace orvane::gui {

namespace {

// Turns a file path into a local-file URL for the folder that holds it, made absolute from the
// current directory. The end handlers pass it to the desktop so it opens the folder where the
// result was written.
QUrl FolderOf(const QString& file)
{
    return QUrl::fromLocalFile(QFileInfo(file).absolutePath());
}

} // namespace

// ---- starting and ending jobs -------------------------------------------------------

bool MainWindow::StartJob(RunningJob job, std::function<void()> body, JobEndHandler whenEnded)
{
    // The job's kind and end handler are recorded, and the job actions disabled, before the runner
    // starts. If the runner refuses, the kind and the actions are put back and false is returned,
    // as when a job is already running.
    if (JobRunning()) return false;
    m_runningJob = job;
    m_whenJobEnded = std::move(whenEnded);
    SetJobActionsEnabled(false);
    if (!m_jobs->Start(std::move(body))) {
        m_runningJob = RunningJob::None;
        SetJobActionsEnabled(true);
        return false;
    }
    return true;
}

void MainWindow::JobEnded(JobEnd end, const QString& errorText)
{
    // The window is marked idle and its actions enabled before the handler runs, so the handler
    // may start the next job at once.
    m_runningJob = RunningJob::None;
    SetJobActionsEnabled(true);
    // The handler is taken out and the member emptied explicitly, because a moved-from
    // std::function is left in an unspecified state. A job started by the handler then installs
    // its own handler without this one being called twice.
    JobEndHandler whenEnded = std::move(m_whenJobEnded);
    m_whenJobEnded = nullptr;
    if (whenEnded) whenEnded(end, errorText);
    emit JobFinished();
    // A close asked for while the job ran is carried out only now, after the handler and the
    // JobFinished signal.
    if (m_closeRequested) close();
}

// ---- conversion ---------------------------------------------------------------------------

void MainWindow::ConvertMap()
{
    // The interactive conversion to a package asks for a source and a package name, with no cache
    // folder and no custom layer.
    RunConversion(conversion::MakeMapTarget::Package, {}, tiles::CustomLayer::None);
}

void MainWindow::ExportToGoogleMv()
{
    m_prompts.Message(this, FromUtf8(msg::kGoogleMvReminder), FromUtf8(msg::kGoogleMvReminderCaption),
                      PromptIcon::Information, PromptButtons::Ok);
    QString folder = m_prompts.ChooseFolder(this, FromUtf8(msg::kGoogleMvFolderTitle));
    if (folder.isEmpty()) return;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    if (!folder.endsWith(u'/')) folder += u'/';
    RunConversion(conversion::MakeMapTarget::Cache, folder, tiles::CustomLayer::None);
}

tiles::CustomLayer MainWindow::AskImportLayer()
{
    const PromptAnswer where =
        m_prompts.Message(this, FromUtf8(msg::kImportWhereQuestion), FromUtf8(msg::kImportWhereCaption),
                          PromptIcon::Question, PromptButtons::YesNo);
    // Yes selects the first custom layer; No, or any other answer, selects the second.
    return where == PromptAnswer::Yes ? tiles::CustomLayer::First : tiles::CustomLayer::Second;
}

void MainWindow::ImportOziExplorerMap()
{
    RunConversion(conversion::MakeMapTarget::Cache, {}, AskImportLayer());
}

// Reads X from the first field, then Y from the second. It stops at the first text that is not a
// 32-bit whole number, naming that text in errorText. Offsets read before the failure remain
// written.
bool MainWindow::ReadOffsets(std::int32_t (&offsets)[2], QString& errorText) const
{
    const QLineEdit* fields[2] = {m_converter->offsetXEdit, m_converter->offsetYEdit};
    for (int i = 0; i < 2; ++i) {
        const std::string text = fields[i]->text().toStdString();
        const auto value = ParseInt32(text);
        if (!value) {
            errorText = FromUtf8(msg::OffsetNotWholeNumber(text));
            return false;
        }
        offsets[i] = *value;
    }
    return true;
}

// Ordering rule: offsets first, then the source, then the package name for the Package target
// only. Cancelling any dialog ends the action with nothing started, and a remembered name is
// updated only once it has been chosen.
void MainWindow::RunConversion(conversion::MakeMapTarget target, const QString& folder, tiles::CustomLayer layer)
{
    if (JobRunning()) return;
    // The offsets must be whole numbers before anything is asked.
    std::int32_t offsets[2] = {0, 0};
    QString offsetError;
    if (!ReadOffsets(offsets, offsetError)) return ShowError(offsetError);

    auto run = std::make_unique<ConversionRun>();
    run->source =
        m_prompts.OpenFile(this, FromUtf8(msg::kOpenMapTitle), FromUtf8(msg::kOpenMapFilter), m_lastSourceFile);
    if (run->source.isEmpty()) return;
    m_lastSourceFile = run->source;
    if (target == conversion::MakeMapTarget::Package) {
        run->package = m_prompts.SaveFile(this, FromUtf8(msg::kExportMapTitle), FromUtf8(msg::kExportMapFilter),
                                          m_lastPackageFile);
        if (run->package.isEmpty()) return;
        m_lastPackageFile = run->package;
    }
    StartConversion(std::move(run), target, folder, layer, offsets);
}

// Returns false only when a job is already running. A bad offset is reported through whenEnded,
// and true is returned because the caller has had its answer.
bool MainWindow::StartAutomatedConversion(conversion::MakeMapTarget target, const QString& source,
                                          const QString& output, AutomatedJobEnd whenEnded)
{
    if (JobRunning()) return false;
    std::int32_t offsets[2] = {0, 0};
    QString offsetError;
    if (!ReadOffsets(offsets, offsetError)) {
        whenEnded(JobEnd::Failed, offsetError);
        return true;
    }
    // The dialogs remember the automated run's names, as if chosen there.
    auto run = std::make_unique<ConversionRun>();
    run->source = source;
    m_lastSourceFile = source;
    QString folder;
    // For the Package target `output` is the package file. For the other target it becomes the
    // folder.
    if (target == conversion::MakeMapTarget::Package) {
        run->package = output;
        m_lastPackageFile = output;
    } else {
        folder = output;
    }
    // This must be set before StartConversion. StartConversion reads it to turn off the pause, and
    // ConversionEnded gives the outcome to it instead of showing boxes.
    m_automatedJobEnd = std::move(whenEnded);
    StartConversion(std::move(run), target, folder, tiles::CustomLayer::None, offsets);
    return true;
}

void MainWindow::StartConversion(std::unique_ptr<ConversionRun> run, conversion::MakeMapTarget target,
                                 const QString& folder, tiles::CustomLayer layer, const std::int32_t (&offsets)[2])
{
    // The request is built from the chosen names, the layer, the core's custom-layer folder and
    // the default GeoTIFF exporter. The settings come from the converter page, with the validated
    // offsets written over dx and dy.
    run->request.target = target;
    run->request.inFile = PathOf(run->source);
    run->request.outFile = PathOf(run->package);
    run->request.folder = PathOf(folder);
    run->request.customLayer = layer;
    run->request.cacheFolder = m_services.CustomLayerFolder();
    run->request.geoTiffExporter = geotiff::DefaultGeoTiffExporter();
    run->settings = m_converter->Settings();
    run->settings.dx = offsets[0];
    run->settings.dy = offsets[1];
    // An automated run asks nothing: nobody may be there to answer.
    if (m_automatedJobEnd) run->settings.pauseAtBuild = false;

    WindowProgress::Display display;
    display.status = [this](const QString& text) { ShowStatusText(text); };
    display.datum = [this](const QString& caption) { m_converter->datumLabel->setText(caption); };
    display.label = [this](const QString& text) { m_converter->progressLabel->setText(text); };
    display.pause = [this] {
        m_prompts.Message(this, FromUtf8(msg::kPauseText), FromUtf8(msg::kPauseCaption), PromptIcon::Information,
                          PromptButtons::Ok);
    };
    // The progress object receives m_cancelConversion and m_abandoned together with the display
    // callbacks above. The worker reports through these callbacks.
    run->progress = std::make_unique<WindowProgress>(this, std::move(display), m_cancelConversion, m_abandoned);
    if (m_tileCutObserver) run->progress->SetTileCutObserver(m_tileCutObserver);

    // The cancel flag is cleared for this run before the job starts, so a cancel left over from an
    // earlier run does not stop it.
    m_cancelConversion = false;
    m_converter->ShowProgressPage();
    // The worker body keeps only a raw pointer. m_conversion owns the run until ConversionEnded
    // takes it, once the job has ended.
    ConversionRun* job = run.get();
    m_conversion = std::move(run);
    const bool started = StartJob(
        RunningJob::Conversion,
        [job] { job->result = conversion::MakeMap(job->request, job->settings, *job->progress); },
        [this](JobEnd end, const QString& errorText) { ConversionEnded(end, errorText); });
    // When the runner refuses, the run is dropped and the settings page returns. An automated
    // caller is told of the failure, because no end handler will run.
    if (!started) {
        m_conversion.reset();
        m_converter->ShowSettingsPage();
        if (AutomatedJobEnd whenEnded = std::exchange(m_automatedJobEnd, nullptr))
            whenEnded(JobEnd::Failed, FromUtf8(msg::kJobUnknownFailure));
    }
}

void MainWindow::ConversionEnded(JobEnd end, const QString& errorText)
{
    // Ownership moves out here, so m_conversion is empty whatever the outcome. The settings page
    // is shown even when no run is held.
    const std::unique_ptr<ConversionRun> run = std::move(m_conversion);
    m_converter->ShowSettingsPage();
    if (!run) return;
    // A GeoTIFF source was turned into a calibration file: that is what the
    // open dialog offers next time.
    if (QFileInfo(run->source).suffix().toUpper() == QStringLiteral("TIF")) {
        const QString calibration = PathText(geotiff::CalibrationFileName(run->request.inFile));
        if (QFileInfo::exists(calibration)) m_lastSourceFile = calibration;
    }
    // An automated caller receives every outcome, including success and cancellation, and no box
    // is shown.
    if (AutomatedJobEnd whenEnded = std::exchange(m_automatedJobEnd, nullptr)) return whenEnded(end, errorText);
    if (end == JobEnd::Failed) return ShowError(errorText);
    if (end == JobEnd::Cancelled) return;

    const conversion::MakeMapResult& result = run->result;
    // A package opens its folder and reports the built levels. A cache import with a custom layer
    // shows that layer on the map. A cache written to a folder with no layer needs nothing
    // further.
    if (run->request.target == conversion::MakeMapTarget::Package) {
        m_prompts.OpenWithDesktop(FolderOf(run->package));
        m_prompts.Message(this, FromUtf8(msg::MapReady(result.baseLevel, result.lowLevel)), FromUtf8(msg::kDoneCaption),
                          PromptIcon::Information, PromptButtons::Ok);
    } else if (run->request.customLayer != tiles::CustomLayer::None) {
        m_map->ShowCustomLayer(run->request.customLayer, result.lowLevel, result.centreLon, result.centreLat);
    }
}

// ---- assembly -------------------------------------------------------------------------------

void MainWindow::Assemble()
{
    if (JobRunning()) return;
    // The chooser must be accepted and must return at least one file before the package name is
    // asked.
    if (m_prompts.Exec(*m_fileChooser) != QDialog::Accepted) return;
    const QStringList files = m_fileChooser->Files();
    if (files.isEmpty()) return;
    const QString package =
        m_prompts.SaveFile(this, FromUtf8(msg::kExportMapTitle), FromUtf8(msg::kExportMapFilter), m_lastPackageFile);
    if (package.isEmpty()) return;
    m_lastPackageFile = package;

    StartAssembly(files, package, nullptr);
}

bool MainWindow::StartAutomatedAssembly(const QStringList& files, const QString& package, AutomatedJobEnd whenEnded)
{
    if (JobRunning()) return false;
    StartAssembly(files, package, std::move(whenEnded));
    return true;
}

void MainWindow::StartAssembly(const QStringList& files, const QString& package, AutomatedJobEnd automatedEnd)
{
    std::vector<std::filesystem::path> inputs;
    for (const QString& file : files) inputs.push_back(PathOf(file));
    // The result is shared between the worker body, which fills it, and the end handler, which
    // reads the tile counts.
    auto result = std::make_shared<conversion::AssembleResult>();
    const bool automated = static_cast<bool>(automatedEnd);
    m_automatedJobEnd = std::move(automatedEnd);
    const bool started = StartJob(
        RunningJob::Assembly,
        [result, inputs = std::move(inputs), out = PathOf(package)] {
            *result = conversion::AssembleMaps(inputs, out);
        },
        [this, result, package](JobEnd end, const QString& errorText) {
            if (AutomatedJobEnd whenEnded = std::exchange(m_automatedJobEnd, nullptr)) return whenEnded(end, errorText);
            if (end == JobEnd::Failed) return ShowError(errorText);
            if (end != JobEnd::Succeeded) return;
            m_prompts.OpenWithDesktop(FolderOf(package));
            m_prompts.Message(this, FromUtf8(msg::AssembledMapContains(result->keptTiles, result->totalTiles)),
                              FromUtf8(msg::kInfoCaption), PromptIcon::Information, PromptButtons::Ok);
        });
    // Only an automated caller is told that the start failed. An interactive assembly simply does
    // not start.
    if (!started && automated)
        if (AutomatedJobEnd whenEnded = std::exchange(m_automatedJobEnd, nullptr))
            whenEnded(JobEnd::Failed, FromUtf8(msg::kJobUnknownFailure));
}

// ---- package import -------------------------------------------------------------------------

void MainWindow::ImportOrvaneMap()
{
    if (JobRunning()) return;
    // The layer is asked before the files. Only the first selected file is imported and
    // remembered.
    const tiles::CustomLayer layer = AskImportLayer();
    const QStringList files =
        m_prompts.OpenFiles(this, FromUtf8(msg::kAddFilesTitle), FromUtf8(msg::kAddFilesFilter), m_lastImportFile);
    if (files.isEmpty()) return;
    m_lastImportFile = files.front();
    StartPackageImport(files.front(), layer);
}

void MainWindow::OpenPackage(const QString& file)
{
    if (JobRunning()) return;
    StartPackageImport(file, AskImportLayer());
}

void MainWindow::StartPackageImport(const QString& file, tiles::CustomLayer layer)
{
    auto result = std::make_shared<conversion::ImportResult>();
    // The custom-layer folder is read on the window's thread and copied into the body. If the
    // runner refuses to start, nothing is reported.
    StartJob(
        RunningJob::Import,
        [result, path = PathOf(file), layer, cache = m_services.CustomLayerFolder()] {
            *result = conversion::ImportPackage(path, layer, cache);
        },
        [this, result, layer](JobEnd end, const QString& errorText) {
            if (end == JobEnd::Failed) return ShowError(errorText);
            if (end != JobEnd::Succeeded) return;
            m_map->ShowCustomLayer(layer, result->startLevel, result->centreLon, result->centreLat);
        });
}

// ---- GeoTIFF calibration export ------------------------------------------------------------

void MainWindow::ExportGeoTiffCalibration()
{
    // Unlike the other actions, the export runs directly on the window's thread rather than as a
    // job. It is still refused while a job runs.
    if (JobRunning()) return;
    const QString tiff =
        m_prompts.OpenFile(this, FromUtf8(msg::kConvertGeoTiffTitle), FromUtf8(msg::kGeoTiffFilter), m_lastGeoTiffFile);
    if (tiff.isEmpty()) return;
    m_lastGeoTiffFile = tiff;
    try {
        const std::filesystem::path map = geotiff::ExportGeoTiffCalibration(PathOf(tiff));
        m_prompts.Message(this, FromUtf8(msg::MapFileCreated(map.string())), FromUtf8(msg::kMapFileCreatedCaption),
                          PromptIcon::Information, PromptButtons::Ok);
    } catch (const Error& e) {
        const QString text = QString::fromUtf8(e.what());
        // The component could not be loaded: its own box, captioned "Error".
        if (text.startsWith(FromUtf8(msg::kLibraryLoadError)))
            m_prompts.Message(this, text, FromUtf8(msg::kLibraryLoadErrorCaption), PromptIcon::Error,
                              PromptButtons::Ok);
        else ShowError(text);
    }
}

} // namespace orvane::gui
