#pragma once

// The editor session: the state behind the window, without a widget. It
// owns
//  - the eighteen user settings (shell::kSettingRules) and the converter's
//    values that are not kept (the offsets dX and dY as typed, "Leave tmp
//    tiles"): the pages show them and hand the user's edits here, the
//    settings file loads and saves them, automation reads and writes them;
//    every change is announced by SettingChanged or OffsetChanged;
//  - the one job runner: conversions, the assembly, the package import, the
//    GeoTIFF export and the region compile all start here, one at a time
//    across the whole window, each with its own request, settings and
//    Cancel flag;
//  - automated mode (jobs an automation client asked for answer it and show
//    nothing) and the close rules (AutoQuit, the question while clients are
//    attached, closing during a job).
//
// Everything runs on the window's thread; the jobs' work runs on the
// runner's worker and reports through the signals below.

#include "conversion/AssembleMaps.hpp"
#include "conversion/ImportPackage.hpp"
#include "conversion/MakeMap.hpp"
#include "mapview/CompileRegions.hpp"
#include "session/JobRunner.hpp"
#include "shell/UserSettings.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::gui {

class CoreServices;

/// The two offset fields of the converter page.
enum class Offset { X, Y };

/// A conversion to start: what the user chose in the dialogs, or what an
/// automation client asked for.
struct ConversionOrder {
    conversion::MakeMapTarget target = conversion::MakeMapTarget::Package;
    QString source;  // .map or .tif
    QString package; // target Package
    QString folder;  // target Cache without a custom layer: the GoogleMV folder, ending in '/'
    tiles::CustomLayer layer = tiles::CustomLayer::None;
    /// The automation client that asked (automated mode: no pause, nothing
    /// shown at the end), or empty for the user.
    QString client;
    /// Asks the user the pause question before the final build; returns
    /// once answered. Unset for an automated run.
    std::function<void()> askPause;
};

class EditorSession : public QObject {
    Q_OBJECT

public:
    explicit EditorSession(CoreServices& services, QObject* parent = nullptr);
    /// Cancels a running job and waits for it.
    ~EditorSession() override;

    CoreServices& Services() { return m_services; }

    // ---- settings ---------------------------------------------------------------------
    const shell::UserSettings& Settings() const { return m_settings; }
    /// An Integer or Boolean value (0 or 1).
    std::int32_t Integer(shell::Setting setting) const;
    bool Boolean(shell::Setting setting) const { return Integer(setting) != 0; }
    QString Text(shell::Setting setting) const;
    /// Sets an Integer, clamped into its rule's range (a choice may also be
    /// -1: no item selected), or a Boolean (non-zero is true).
    void SetInteger(shell::Setting setting, std::int32_t value);
    void SetBoolean(shell::Setting setting, bool value) { SetInteger(setting, value ? 1 : 0); }
    void SetText(shell::Setting setting, const QString& value);
    /// All eighteen values at once (as loaded from the settings file).
    void SetSettings(const shell::UserSettings& settings);

    /// The offset fields as typed; a conversion reads them as whole numbers
    /// when it starts.
    QString OffsetText(Offset offset) const { return m_offsets[static_cast<std::size_t>(offset)]; }
    void SetOffsetText(Offset offset, const QString& text);
    /// The message of an offset that is not a whole number; none when both are.
    std::optional<QString> OffsetError() const;
    bool LeaveTemporaryTiles() const { return m_leaveTemporaryTiles; }
    void SetLeaveTemporaryTiles(bool leave) { m_leaveTemporaryTiles = leave; }

    /// A conversion's options from the values now; throws Error when an
    /// offset is not a whole number.
    conversion::ConversionSettings ConversionSettingsNow() const;

    // ---- jobs ---------------------------------------------------------------------------
    template <class Result>
    using Ended = std::function<void(JobEnd end, const QString& errorText, const Result& result)>;

    /// Each starts its job when nothing runs or waits, else when its turn
    /// comes; the settings are read then. `ended` runs once when the job has
    /// ended (Failed when it could not start or was dropped at close).
    void Convert(ConversionOrder order, Ended<conversion::MakeMapResult> ended);
    void Assemble(const QStringList& packages, const QString& output, const QString& client,
                  Ended<conversion::AssembleResult> ended);
    void ImportPackage(const QString& package, tiles::CustomLayer layer, Ended<conversion::ImportResult> ended);
    void ExportGeoTiff(const QString& tiff, Ended<std::filesystem::path> ended);
    void CompileRegions(std::vector<mapview::CompileRegion> regions, const QString& package,
                        mapview::CompileOptions options, Ended<mapview::CompileResult> ended);

    bool JobRunning() const { return m_jobs->Running(); }
    std::optional<JobKind> RunningJob() const { return m_jobs->RunningKind(); }
    /// Cancel on a progress page: stops the running job.
    void CancelJob() { m_jobs->CancelRunning(); }
    /// An automation client left: its waiting calls have nobody to answer.
    void DropWaitingJobsOf(const QString& client) { m_jobs->DropWaitingOf(client); }
    JobRunner& Jobs() { return *m_jobs; }

    /// Called on the conversion's worker after each tile it cut, and after
    /// each tile the final build put into the package (done of total):
    /// tests act at a known point of a run.
    void SetTileCutObserver(std::function<void()> observer) { m_tileCutObserver = std::move(observer); }
    void SetTileBuiltObserver(std::function<void(std::int64_t done, std::int64_t total)> observer)
    {
        m_tileBuiltObserver = std::move(observer);
    }

    // ---- automation and closing ---------------------------------------------------------
    /// End the program when the last automation client leaves; true from
    /// the start.
    bool AutoQuit() const { return m_autoQuit; }
    void SetAutoQuit(bool on) { m_autoQuit = on; }
    /// Whether automation clients are attached (the automation server tells).
    void SetAutomationClientsAttached(std::function<bool()> attached) { m_clientsAttached = std::move(attached); }
    /// The last automation client left the bus: with AutoQuit set the
    /// program ends (QuitRequested).
    void LastAutomationClientLeft();

    /// The window is asked to close: true when it may close now. While
    /// automation clients are attached, `confirm` is asked first (once;
    /// false keeps the window). While a job runs, it is cancelled, the
    /// waiting ones are dropped (their clients are told), and false is
    /// returned: CloseReady follows when the job has ended.
    bool RequestClose(const std::function<bool()>& confirm);

signals:
    void SettingChanged(orvane::shell::Setting setting);
    void OffsetChanged(orvane::gui::Offset offset);
    /// A job began; the pages show its progress page.
    void JobStarted(orvane::gui::JobKind kind);
    /// A job ended and its end was handled.
    void JobFinished(orvane::gui::JobKind kind, orvane::gui::JobEnd end);
    /// A job began or ended: the actions that start jobs follow this.
    void JobRunningChanged(bool running);
    /// What a running conversion reports: the source file (the status
    /// bar), the datum caption and the progress label.
    void ConversionStatus(const QString& text);
    void ConversionDatum(const QString& caption);
    void ConversionLabel(const QString& text);
    /// The tiles a running compile still waits for.
    void CompileTilesWaiting(qsizetype count);
    /// The window asked to close while a job ran; it has ended now.
    void CloseReady();
    /// The last automation client left with AutoQuit set: the window closes
    /// as if the user closed it.
    void QuitRequested();

private:
    template <class Result>
    void Submit(JobKind kind, const QString& client,
                std::function<std::function<Result()>(const std::shared_ptr<JobControl>&)> prepare,
                Ended<Result> ended);
    void PublishProxy();

    CoreServices& m_services;
    shell::UserSettings m_settings;
    std::array<QString, 2> m_offsets{QStringLiteral("0"), QStringLiteral("0")};
    bool m_leaveTemporaryTiles = false;
    JobRunner* m_jobs = nullptr;
    std::function<void()> m_tileCutObserver;
    std::function<void(std::int64_t, std::int64_t)> m_tileBuiltObserver;

    bool m_autoQuit = true;
    std::function<bool()> m_clientsAttached;
    bool m_closeConfirmed = false;
    bool m_closeRequested = false;
};

} // namespace orvane::gui
