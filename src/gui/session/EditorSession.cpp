/*
 * Turns the editor's requests into jobs for the one JobRunner and keeps the settings that those
 * jobs read. Each public job call hands Submit a prepare function, which the runner calls with the
 * job's JobControl when the job starts. It builds the request, reads the settings at that moment
 * and returns the work to run. A result slot shared between that work and the `ended` callback
 * carries the result back. Two progress adapters pass the worker's reports to the session's
 * signals through LatestValuePoster. The setters clamp values and push the online mode and proxy
 * into the downloads. RequestClose and m_closeRequested hold back new jobs until CloseReady.
 */
#include "session/EditorSession.hpp"

#include "geotiff/ExportGeoTiffCalibration.hpp"
#include "session/CoreServices.hpp"
#include "session/LatestValuePoster.hpp"
#include "session/Texts.hpp"
#include "util/Error.hpp"
#include "util/NumberText.hpp"
#include "util/msg/Automation.hpp"
#include "util/msg/DesktopProgram.hpp"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <future>

namespace orvane::gui {

namespace {

using shell::Setting;
using shell::SettingType;

// How often a worker waiting for the pause answer checks `abandoned`, so a window that goes away
// frees it within about 50 ms.
constexpr std::chrono::milliseconds kAbandonCheck{50};

/// A conversion's reports, handed from its worker to the window's thread:
/// the latest text of each kind is shown, a burst of tiles costs one update.
/// The pause question is asked on the window's thread while the worker
/// waits for the answer.
class PostedConversionProgress final : public conversion::ConversionProgress {
public:
    // Each poster emits its session signal with the text it was last given; its lambda holds the
    // session by reference.
    PostedConversionProgress(EditorSession& session, std::shared_ptr<JobControl> control,
                             std::function<void()> askPause, std::function<void()> tileCutObserver,
                             std::function<void(std::int64_t, std::int64_t)> tileBuiltObserver)
        : m_session(session), m_control(std::move(control)), m_askPause(std::move(askPause)),
          m_tileCutObserver(std::move(tileCutObserver)), m_tileBuiltObserver(std::move(tileBuiltObserver)),
          m_status(&session, [&session](const QString& text) { emit session.ConversionStatus(text); }),
          m_datum(&session, [&session](const QString& text) { emit session.ConversionDatum(text); }),
          m_label(&session, [&session](const QString& text) { emit session.ConversionLabel(text); })
    {}

    // A burst of Status calls between two deliveries shows only the last text; Datum and Label
    // work the same way.
    void Status(std::string_view text) override { m_status.Post(FromUtf8(text)); }
    void Datum(std::string_view caption) override { m_datum.Post(FromUtf8(caption)); }
    void Label(std::string_view text) override { m_label.Post(FromUtf8(text)); }
    // The tile's numbers are dropped: the observer only learns that a tile was cut.
    void TileCut(std::int64_t, std::int64_t, std::int32_t, std::int64_t, std::int64_t) override
    {
        if (m_tileCutObserver) m_tileCutObserver();
    }
    void TileBuilt(std::int64_t done, std::int64_t total) override
    {
        if (m_tileBuiltObserver) m_tileBuiltObserver(done, total);
    }
    // The conversion polls this to learn whether to stop; Stopping comes from the shared
    // JobControl that CancelRunning sets.
    bool CancelRequested() override { return m_control->Stopping(); }

    void PauseBeforeBuild() override
    {
        // Automated runs pass no question, so the build goes on at once.
        if (!m_askPause) return;
        // The promise is shared with the queued lambda, so it stays valid even when this worker
        // gives up and throws before the question runs.
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> done = answered->get_future();
        QMetaObject::invokeMethod(
            &m_session,
            [answered, ask = m_askPause] {
                ask();
                answered->set_value();
            },
            Qt::QueuedConnection);
        // A window that goes away drops the question unanswered.
        while (done.wait_for(kAbandonCheck) != std::future_status::ready)
            if (m_control->abandoned.load()) throw Cancelled();
        // Checked once more after the answer: a window that went away while the question was open
        // still cancels the run.
        if (m_control->abandoned.load()) throw Cancelled();
    }

private:
    EditorSession& m_session;
    std::shared_ptr<JobControl> m_control;
    std::function<void()> m_askPause;
    std::function<void()> m_tileCutObserver;
    std::function<void(std::int64_t, std::int64_t)> m_tileBuiltObserver;
    LatestValuePoster<QString> m_status;
    LatestValuePoster<QString> m_datum;
    LatestValuePoster<QString> m_label;
};

/// A compile's reports: the latest count of waiting tiles.
class PostedCompileProgress final : public mapview::CompileProgress {
public:
    // Only the latest queued count reaches CompileTilesWaiting; the running count is ignored.
    PostedCompileProgress(EditorSession& session, std::shared_ptr<JobControl> control)
        : m_control(std::move(control)),
          m_waiting(&session, [&session](const qsizetype& count) { emit session.CompileTilesWaiting(count); })
    {}

    void TilesToDownload(std::size_t queued, int /*running*/) override
    {
        m_waiting.Post(static_cast<qsizetype>(queued));
    }
    bool CancelRequested() override { return m_control->Stopping(); }

private:
    std::shared_ptr<JobControl> m_control;
    LatestValuePoster<qsizetype> m_waiting;
};

// Package target → Conversion; any other target with CustomLayer::None → GoogleMvExport; any other
// target with a layer → OziImport.
JobKind KindOf(const ConversionOrder& order)
{
    if (order.target == conversion::MakeMapTarget::Package) return JobKind::Conversion;
    return order.layer == tiles::CustomLayer::None ? JobKind::GoogleMvExport : JobKind::OziImport;
}

} // namespace

EditorSession::EditorSession(CoreServices& services, QObject* parent)
    : QObject(parent), m_services(services), m_jobs(new JobRunner(this))
{
    // The runner is a child of this object; its signals are passed on under the session's names.
    connect(m_jobs, &JobRunner::JobStarted, this, &EditorSession::JobStarted);
    connect(m_jobs, &JobRunner::RunningChanged, this, &EditorSession::JobRunningChanged);
    // JobFinished is emitted first, then CloseReady once a pending close finds no job running.
    connect(m_jobs, &JobRunner::JobFinished, this, [this](JobKind kind, JobEnd end) {
        emit JobFinished(kind, end);
        if (m_closeRequested && !m_jobs->Running()) emit CloseReady();
    });
    // The downloads start with the online mode of the default settings, so they agree before any
    // SetInteger.
    m_services.Downloads().SetOnlineMode(m_settings.onlineMode);
    PublishProxy();
}

EditorSession::~EditorSession()
{
    // The running job stops at its next check; a pause question it may
    // wait for will not come.
    delete m_jobs;
    m_jobs = nullptr;
}

// ---- settings ------------------------------------------------------------------------

std::int32_t EditorSession::Integer(Setting setting) const
{
    return shell::IntegerValue(m_settings, setting);
}

QString EditorSession::Text(Setting setting) const
{
    return FromUtf8(shell::TextValue(m_settings, setting));
}

void EditorSession::SetInteger(Setting setting, std::int32_t value)
{
    const shell::SettingRule& rule = shell::RuleOf(setting);
    // A Boolean becomes 0 or 1 (5 → 1). A choice keeps -1. Anything else is clamped, e.g. with a
    // range of 1..10, 12 becomes 10.
    if (rule.type == SettingType::Boolean) value = value != 0 ? 1 : 0;
    else if (!(rule.IsChoice() && value == -1)) value = std::clamp(value, rule.range.min, rule.range.max);
    // Compared after clamping, so setting 12 on a value already at 10 changes nothing and emits
    // nothing.
    if (Integer(setting) == value) return;
    shell::SetIntegerValue(m_settings, setting, value);
    // The online mode and the proxy port are pushed into the downloads as soon as they change.
    if (setting == Setting::OnlineMode) m_services.Downloads().SetOnlineMode(value != 0);
    if (setting == Setting::ProxyPort) PublishProxy();
    emit SettingChanged(setting);
}

void EditorSession::SetText(Setting setting, const QString& value)
{
    // Stored and compared as UTF-8.
    std::string text = value.toStdString();
    if (shell::TextValue(m_settings, setting) == text) return;
    shell::SetTextValue(m_settings, setting, std::move(text));
    if (setting == Setting::ProxyPassword || setting == Setting::ProxyServer || setting == Setting::ProxyUser)
        PublishProxy();
    emit SettingChanged(setting);
}

void EditorSession::SetSettings(const shell::UserSettings& settings)
{
    // Each value goes through the setters, so each one is clamped, pushed and signalled; unchanged
    // values emit nothing.
    for (const shell::SettingRule& rule : shell::kSettingRules) {
        if (rule.type == SettingType::Text) SetText(rule.setting, FromUtf8(shell::TextValue(settings, rule.setting)));
        else SetInteger(rule.setting, shell::IntegerValue(settings, rule.setting));
    }
}

void EditorSession::PublishProxy()
{
    // The whole proxy block is handed over each time any part of it changes.
    m_services.Downloads().SetProxySettings(m_settings.proxy);
}

void EditorSession::SetOffsetText(Offset offset, const QString& text)
{
    // Offset::X is index 0 and Offset::Y is index 1.
    QString& stored = m_offsets[static_cast<std::size_t>(offset)];
    if (stored == text) return;
    stored = text;
    emit OffsetChanged(offset);
}

std::optional<QString> EditorSession::OffsetError() const
{
    // X is checked before Y, so when both are bad only X's message is returned.
    for (const QString& text : m_offsets)
        if (!ParseInt32(text.toStdString())) return FromUtf8(msg::OffsetNotWholeNumber(text.toStdString()));
    return std::nullopt;
}

conversion::ConversionSettings EditorSession::ConversionSettingsNow() const
{
    // This check is what makes the dereferences of ParseInt32 below hold.
    if (const auto error = OffsetError()) throw Error(error->toStdString());
    conversion::ConversionSettings settings;
    settings.quality = m_settings.quality;
    settings.levelCount = m_settings.mapLevels;
    settings.png = m_settings.png;
    // A choice of -1 (no item selected) becomes 0.
    settings.mapFit = std::max(m_settings.mapFit, 0); // no item selected reads as the first
    settings.ignoreBorder = m_settings.ignoreBorder;
    settings.pauseAtBuild = m_settings.makePause;
    settings.leaveTmpTiles = m_leaveTemporaryTiles;
    settings.dx = *ParseInt32(m_offsets[0].toStdString());
    settings.dy = *ParseInt32(m_offsets[1].toStdString());
    return settings;
}

// ---- jobs -------------------------------------------------------------------------------

template <class Result>
void EditorSession::Submit(JobKind kind, const QString& client,
                           std::function<std::function<Result()>(const std::shared_ptr<JobControl>&)> prepare,
                           Ended<Result> ended)
{
    // Once a close is pending, `ended` gets Cancelled with a default-built Result and the runner
    // never sees the job.
    if (m_closeRequested) {
        // The window closes: nothing more starts.
        if (ended) ended(JobEnd::Cancelled, {}, Result{});
        return;
    }
    // The work writes into this slot and `ended` reads it; a job dropped before it ran reports the
    // default-built Result.
    auto result = std::make_shared<Result>();
    Job job;
    job.kind = kind;
    job.owner = client;
    // Prepare runs only when the runner starts the job, which is why settings are read at that
    // point and not at submission.
    job.start = [prepare = std::move(prepare), result](const std::shared_ptr<JobControl>& control) {
        std::function<Result()> work = prepare(control);
        return std::function<void()>([work = std::move(work), result] { *result = work(); });
    };
    job.ended = [ended = std::move(ended), result](JobEnd end, const QString& errorText) {
        if (ended) ended(end, errorText, *result);
    };
    m_jobs->Submit(std::move(job));
}

void EditorSession::Convert(ConversionOrder order, Ended<conversion::MakeMapResult> ended)
{
    const JobKind kind = KindOf(order);
    const QString client = order.client;
    Submit<conversion::MakeMapResult>(
        kind, client,
        [this, order = std::move(order)](const std::shared_ptr<JobControl>& control) {
            auto request = std::make_shared<conversion::MakeMapRequest>();
            request->target = order.target;
            request->inFile = PathOf(order.source);
            request->outFile = PathOf(order.package);
            request->folder = PathOf(order.folder);
            request->customLayer = order.layer;
            request->cacheFolder = m_services.CacheFolder();
            request->geoTiffExporter = geotiff::DefaultGeoTiffExporter();
            conversion::ConversionSettings settings = ConversionSettingsNow();
            // An automated run asks nothing: nobody may be there to answer.
            if (!order.client.isEmpty()) settings.pauseAtBuild = false;
            // Only a run for the user gets the pause question.
            auto progress = std::make_shared<PostedConversionProgress>(
                *this, control, order.client.isEmpty() ? order.askPause : nullptr, m_tileCutObserver,
                m_tileBuiltObserver);
            return std::function<conversion::MakeMapResult()>(
                [request, settings, progress] { return conversion::MakeMap(*request, settings, *progress); });
        },
        std::move(ended));
}

void EditorSession::Assemble(const QStringList& packages, const QString& output, const QString& client,
                             Ended<conversion::AssembleResult> ended)
{
    std::vector<std::filesystem::path> inputs;
    for (const QString& file : packages) inputs.push_back(PathOf(file));
    Submit<conversion::AssembleResult>(
        JobKind::Assembly, client,
        [inputs = std::move(inputs), out = PathOf(output)](const std::shared_ptr<JobControl>& control) {
            // The user cannot cancel an assembly; a window that goes stops it.
            return std::function<conversion::AssembleResult()>([inputs, out, control] {
                return conversion::AssembleMaps(inputs, out, [control] { return control->abandoned.load(); });
            });
        },
        std::move(ended));
}

void EditorSession::ImportPackage(const QString& package, tiles::CustomLayer layer,
                                  Ended<conversion::ImportResult> ended)
{
    Submit<conversion::ImportResult>(
        JobKind::PackageImport, {},
        [this, file = PathOf(package), layer](const std::shared_ptr<JobControl>&) {
            // The cache folder is copied when the job starts, not when it is submitted.
            return std::function<conversion::ImportResult()>([file, layer, cache = m_services.CacheFolder()] {
                return conversion::ImportPackage(file, layer, cache);
            });
        },
        std::move(ended));
}

void EditorSession::ExportGeoTiff(const QString& tiff, Ended<std::filesystem::path> ended)
{
    Submit<std::filesystem::path>(
        JobKind::GeoTiffExport, {},
        [file = PathOf(tiff)](const std::shared_ptr<JobControl>&) {
            return std::function<std::filesystem::path()>([file] { return geotiff::ExportGeoTiffCalibration(file); });
        },
        std::move(ended));
}

void EditorSession::CompileRegions(std::vector<mapview::CompileRegion> regions, const QString& package,
                                   mapview::CompileOptions options, Ended<mapview::CompileResult> ended)
{
    Submit<mapview::CompileResult>(
        JobKind::RegionCompile, {},
        [this, regions = std::move(regions), out = PathOf(package),
         options = std::move(options)](const std::shared_ptr<JobControl>& control) {
            auto progress = std::make_shared<PostedCompileProgress>(*this, control);
            return std::function<mapview::CompileResult()>(
                [regions, out, options, progress, context = m_services.TileContext()] {
                    return mapview::CompileRegions(*context, regions, out, *progress, options);
                });
        },
        std::move(ended));
}

// ---- closing ----------------------------------------------------------------------------

void EditorSession::LastAutomationClientLeft()
{
    // Without AutoQuit, the last client leaving changes nothing.
    if (m_autoQuit) emit QuitRequested();
}

bool EditorSession::RequestClose(const std::function<bool()>& confirm)
{
    // The question is asked at most once per session: after a yes, later requests skip it. With no
    // attached-callback set, it is never asked.
    if (!m_closeConfirmed && m_clientsAttached && m_clientsAttached()) {
        if (!confirm()) return false;
        m_closeConfirmed = true;
    }
    // With no job running, the window may close now, whether or not a close was already pending.
    if (!m_jobs->Running()) return true;
    // Close once the job has ended; a conversion or compile is cancelled,
    // and the calls still waiting are told they will not run.
    m_closeRequested = true;
    m_jobs->CancelRunning();
    m_jobs->DropAllWaiting();
    return false;
}

} // namespace orvane::gui
