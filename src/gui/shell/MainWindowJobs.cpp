// The main window's actions that start jobs: the conversion in its three
// targets, the assembly, the package import and the GeoTIFF calibration
// export. Each asks its questions on the window's thread, then runs the
// core's operation on the worker and finishes on the window's thread.

#include "shell/MainWindow.hpp"

#include "conversion/AssembleMaps.hpp"
#include "conversion/ConversionRun.hpp"
#include "conversion/ConverterPage.hpp"
#include "conversion/FileChooser.hpp"
#include "conversion/ImportPackage.hpp"
#include "conversion/JobRunner.hpp"
#include "geotiff/ExportGeoTiffCalibration.hpp"
#include "mapview/MapPage.hpp"
#include "shell/CoreServices.hpp"
#include "shell/Prompts.hpp"
#include "shell/Texts.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/msg/MainWindow.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <utility>
#include <vector>

namespace orvane::gui {

namespace {

// The folder of `file` as a local file URL, so the desktop can open the folder where the output
// was written.
QUrl FolderOf(const QString& file)
{
    return QUrl::fromLocalFile(QFileInfo(file).absolutePath());
}

} // namespace

// ---- starting and ending jobs -------------------------------------------------------

bool MainWindow::StartJob(RunningJob job, std::function<void()> body, JobEndHandler whenEnded)
{
    // Only one job at a time: while one runs, the call is refused and returns false.
    if (JobRunning()) return false;
    // The kind and end handler are stored, and the job actions disabled, before Start, so that
    // they are in place for JobEnded.
    m_runningJob = job;
    m_whenJobEnded = std::move(whenEnded);
    SetJobActionsEnabled(false);
    // When Start refuses the body, the state set above is undone and the window is idle again.
    if (!m_jobs->Start(std::move(body))) {
        m_runningJob = RunningJob::None;
        SetJobActionsEnabled(true);
        return false;
    }
    return true;
}

void MainWindow::JobEnded(JobEnd end, const QString& errorText)
{
    m_runningJob = RunningJob::None;
    SetJobActionsEnabled(true);
    // The handler is moved out and the member cleared before the call. A handler that starts a new
    // job can then store that job's handler without it being cleared afterwards.
    JobEndHandler whenEnded = std::move(m_whenJobEnded);
    m_whenJobEnded = nullptr;
    if (whenEnded) whenEnded(end, errorText);
    emit JobFinished();
    // A close asked for while the job ran is carried out now that the job has ended.
    if (m_closeRequested) close();
}

// ---- conversion ---------------------------------------------------------------------------

void MainWindow::ConvertMap()
{
    // A package conversion, with no cache folder and no custom layer (0).
    RunConversion(conversion::MakeMapTarget::Package, {}, 0);
}

void MainWindow::ExportToGoogleMv()
{
    m_prompts.Message(this, Q(msg::kGoogleMvReminder), Q(msg::kGoogleMvReminderCaption), PromptIcon::Information,
                      PromptButtons::Ok);
    QString folder = m_prompts.ChooseFolder(this, Q(msg::kGoogleMvFolderTitle));
    if (folder.isEmpty()) return;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    if (!folder.endsWith(u'/')) folder += u'/';
    RunConversion(conversion::MakeMapTarget::Cache, folder, 0);
}

void MainWindow::ImportOziExplorerMap()
{
    const PromptAnswer where = m_prompts.Message(this, Q(msg::kImportWhereQuestion), Q(msg::kImportWhereCaption),
                                                 PromptIcon::Question, PromptButtons::YesNo);
    // Yes picks custom layer 1; No or any other answer picks layer 2.
    RunConversion(conversion::MakeMapTarget::Cache, {}, where == PromptAnswer::Yes ? 1 : 2);
}

bool MainWindow::ReadOffsets(std::int32_t (&offsets)[2], QString& errorText) const
{
    // The fields are read in order, and the first that is not a whole number stops the loop with
    // its text. The offsets read before it stay written.
    const QLineEdit* fields[2] = {m_converter->offsetXEdit, m_converter->offsetYEdit};
    for (int i = 0; i < 2; ++i) {
        const std::string text = fields[i]->text().toStdString();
        const auto value = ParseInt32(text);
        if (!value) {
            errorText = Q(msg::OffsetNotWholeNumber(text));
            return false;
        }
        offsets[i] = *value;
    }
    return true;
}

void MainWindow::RunConversion(conversion::MakeMapTarget target, const QString& folder, int customMap)
{
    // Refused silently while a job runs.
    if (JobRunning()) return;
    // The offsets must be whole numbers before anything is asked.
    std::int32_t offsets[2] = {0, 0};
    QString offsetError;
    if (!ReadOffsets(offsets, offsetError)) return ShowError(offsetError);

    auto run = std::make_unique<ConversionRun>();
    run->source = m_prompts.OpenFile(this, Q(msg::kOpenMapTitle), Q(msg::kOpenMapFilter), m_lastSourceFile);
    // An empty name means the dialog was cancelled; nothing starts.
    if (run->source.isEmpty()) return;
    m_lastSourceFile = run->source;
    // Only a package asks for an output file; the cache targets write into `folder`.
    if (target == conversion::MakeMapTarget::Package) {
        run->package = m_prompts.SaveFile(this, Q(msg::kExportMapTitle), Q(msg::kExportMapFilter), m_lastPackageFile);
        if (run->package.isEmpty()) return;
        m_lastPackageFile = run->package;
    }
    StartConversion(std::move(run), target, folder, customMap, offsets);
}

bool MainWindow::StartAutomatedConversion(conversion::MakeMapTarget target, const QString& source,
                                          const QString& output, AutomatedJobEnd whenEnded)
{
    // Returns false only when a job is running. An offset error is reported through whenEnded and
    // still counts as handled, so the call returns true.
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
    if (target == conversion::MakeMapTarget::Package) {
        run->package = output;
        m_lastPackageFile = output;
    } else {
        folder = output;
    }
    // Stored before StartConversion, which reads it to turn off pauseAtBuild; ConversionEnded
    // later hands the end to it.
    m_automatedJobEnd = std::move(whenEnded);
    StartConversion(std::move(run), target, folder, 0, offsets);
    return true;
}

void MainWindow::StartConversion(std::unique_ptr<ConversionRun> run, conversion::MakeMapTarget target,
                                 const QString& folder, int customMap, const std::int32_t (&offsets)[2])
{
    run->request.target = target;
    run->request.inFile = PathOf(run->source);
    // For the cache targets run->package is empty, so outFile is an empty path.
    run->request.outFile = PathOf(run->package);
    run->request.folder = PathOf(folder);
    run->request.customMap = customMap;
    run->request.cacheFolder = m_services.CustomLayerFolder();
    run->request.geoTiffExporter = geotiff::DefaultGeoTiffExporter();
    // The page's settings are copied, and then the parsed offsets replace its dx and dy.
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
        m_prompts.Message(this, Q(msg::kPauseText), Q(msg::kPauseCaption), PromptIcon::Information, PromptButtons::Ok);
    };
    run->progress = std::make_unique<WindowProgress>(this, std::move(display), m_cancelConversion, m_abandoned);
    if (m_tileCutObserver) run->progress->SetTileCutObserver(m_tileCutObserver);

    // The cancel flag is cleared so this run does not start already cancelled.
    m_cancelConversion = false;
    m_converter->ShowProgressPage();
    // The body keeps only a plain pointer. The run stays owned by m_conversion until
    // ConversionEnded takes it.
    ConversionRun* job = run.get();
    m_conversion = std::move(run);
    const bool started = StartJob(
        RunningJob::Conversion,
        [job] { job->result = conversion::MakeMap(job->request, job->settings, *job->progress); },
        [this](JobEnd end, const QString& errorText) { ConversionEnded(end, errorText); });
    // If the job did not start, the settings page comes back and an automated caller still gets an
    // answer, as Failed.
    if (!started) {
        m_conversion.reset();
        m_converter->ShowSettingsPage();
        if (AutomatedJobEnd whenEnded = std::exchange(m_automatedJobEnd, nullptr))
            whenEnded(JobEnd::Failed, Q(msg::kJobUnknownFailure));
    }
}

void MainWindow::ConversionEnded(JobEnd end, const QString& errorText)
{
    // Taking ownership here frees the run when this returns, on every path.
    const std::unique_ptr<ConversionRun> run = std::move(m_conversion);
    m_converter->ShowSettingsPage();
    if (!run) return;
    // A GeoTIFF source was turned into a calibration file: that is what the
    // open dialog offers next time.
    if (QFileInfo(run->source).suffix().toUpper() == QStringLiteral("TIF")) {
        const QString calibration = PathText(geotiff::CalibrationFileName(run->request.inFile));
        if (QFileInfo::exists(calibration)) m_lastSourceFile = calibration;
    }
    // An automated caller gets the end and nothing is shown: no error box, no folder, no message.
    if (AutomatedJobEnd whenEnded = std::exchange(m_automatedJobEnd, nullptr)) return whenEnded(end, errorText);
    if (end == JobEnd::Failed) return ShowError(errorText);
    if (end == JobEnd::Cancelled) return;

    const conversion::MakeMapResult& result = run->result;
    // A finished package opens its folder and reports its levels. An import into custom layer 1 or
    // 2 is shown on the map; a GoogleMV export (layer 0) shows nothing.
    if (run->request.target == conversion::MakeMapTarget::Package) {
        m_prompts.OpenWithDesktop(FolderOf(run->package));
        m_prompts.Message(this, Q(msg::MapReady(result.baseLevel, result.lowLevel)), Q(msg::kDoneCaption),
                          PromptIcon::Information, PromptButtons::Ok);
    } else if (run->request.customMap == 1 || run->request.customMap == 2) {
        m_map->ShowCustomLayer(run->request.customMap, result.lowLevel, result.centreLon, result.centreLat);
    }
}

// ---- assembly -------------------------------------------------------------------------------

void MainWindow::Assemble()
{
    if (JobRunning()) return;
    // Nothing starts unless the file chooser was accepted with at least one file.
    if (m_prompts.Exec(*m_fileChooser) != QDialog::Accepted) return;
    const QStringList files = m_fileChooser->Files();
    if (files.isEmpty()) return;
    const QString package =
        m_prompts.SaveFile(this, Q(msg::kExportMapTitle), Q(msg::kExportMapFilter), m_lastPackageFile);
    if (package.isEmpty()) return;
    m_lastPackageFile = package;

    StartAssembly(files, package, nullptr);
}

bool MainWindow::StartAutomatedAssembly(const QStringList& files, const QString& package, AutomatedJobEnd whenEnded)
{
    // True even when the job then fails to start, because StartAssembly reports that through
    // whenEnded.
    if (JobRunning()) return false;
    StartAssembly(files, package, std::move(whenEnded));
    return true;
}

void MainWindow::StartAssembly(const QStringList& files, const QString& package, AutomatedJobEnd automatedEnd)
{
    std::vector<std::filesystem::path> inputs;
    for (const QString& file : files) inputs.push_back(PathOf(file));
    // The result is shared by the body, which fills it on the worker, and the end handler, which
    // reads it after the job ends.
    auto result = std::make_shared<conversion::AssembleResult>();
    // Whether the run is automated is noted before the handler is moved into the member.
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
            // A cancelled assembly ends silently.
            if (end != JobEnd::Succeeded) return;
            m_prompts.OpenWithDesktop(FolderOf(package));
            m_prompts.Message(this, Q(msg::AssembledMapContains(result->keptTiles, result->totalTiles)),
                              Q(msg::kInfoCaption), PromptIcon::Information, PromptButtons::Ok);
        });
    // Only an automated caller hears about a start that was refused; a user-started assembly just
    // does not run.
    if (!started && automated)
        if (AutomatedJobEnd whenEnded = std::exchange(m_automatedJobEnd, nullptr))
            whenEnded(JobEnd::Failed, Q(msg::kJobUnknownFailure));
}

// ---- package import -------------------------------------------------------------------------

void MainWindow::ImportOrvaneMap()
{
    if (JobRunning()) return;
    const PromptAnswer where = m_prompts.Message(this, Q(msg::kImportWhereQuestion), Q(msg::kImportWhereCaption),
                                                 PromptIcon::Question, PromptButtons::YesNo);
    const int layer = where == PromptAnswer::Yes ? 1 : 2;
    const QStringList files =
        m_prompts.OpenFiles(this, Q(msg::kAddFilesTitle), Q(msg::kAddFilesFilter), m_lastImportFile);
    if (files.isEmpty()) return;
    // Only the first chosen file is imported and remembered for the dialog.
    m_lastImportFile = files.front();
    StartPackageImport(files.front(), layer);
}

void MainWindow::OpenPackage(const QString& file)
{
    if (JobRunning()) return;
    const PromptAnswer where = m_prompts.Message(this, Q(msg::kImportWhereQuestion), Q(msg::kImportWhereCaption),
                                                 PromptIcon::Question, PromptButtons::YesNo);
    StartPackageImport(file, where == PromptAnswer::Yes ? 1 : 2);
}

void MainWindow::StartPackageImport(const QString& file, int layer)
{
    auto result = std::make_shared<conversion::ImportResult>();
    // StartJob's result is not checked here; both callers return early while a job runs.
    StartJob(
        RunningJob::Import,
        [result, path = PathOf(file), layer, cache = m_services.CustomLayerFolder()] {
            *result = conversion::ImportPackage(path, layer, cache);
        },
        [this, result, layer](JobEnd end, const QString& errorText) {
            if (end == JobEnd::Failed) return ShowError(errorText);
            if (end != JobEnd::Succeeded) return;
            // The imported layer is shown at the package's start level and centre.
            m_map->ShowCustomLayer(layer, result->startLevel, result->centreLon, result->centreLat);
        });
}

// ---- GeoTIFF calibration export ------------------------------------------------------------

void MainWindow::ExportGeoTiffCalibration()
{
    if (JobRunning()) return;
    const QString tiff =
        m_prompts.OpenFile(this, Q(msg::kConvertGeoTiffTitle), Q(msg::kGeoTiffFilter), m_lastGeoTiffFile);
    if (tiff.isEmpty()) return;
    m_lastGeoTiffFile = tiff;
    // The calibration export runs on the window's thread, not as a job, so the window waits for
    // it.
    try {
        const std::filesystem::path map = geotiff::ExportGeoTiffCalibration(PathOf(tiff));
        m_prompts.Message(this, Q(msg::MapFileCreated(map.string())), Q(msg::kMapFileCreatedCaption),
                          PromptIcon::Information, PromptButtons::Ok);
    } catch (const Error& e) {
        const QString text = QString::fromUtf8(e.what());
        // The component could not be loaded: its own box, captioned "Error".
        if (text.startsWith(Q(msg::kLibraryLoadError)))
            m_prompts.Message(this, text, Q(msg::kLibraryLoadErrorCaption), PromptIcon::Error, PromptButtons::Ok);
        else ShowError(text);
    }
}

} // namespace orvane::gui
