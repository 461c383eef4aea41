/*
 * Builds the main window from the converter and map pages in tabs, the converter toolbar's actions
 * and an eight-panel status bar, and wires them to the editor session. Session signals drive the
 * title, the job actions, the status text and the page shown; a one-second timer refreshes the
 * status panels, and a one-minute timer starts a single background update check once its gate
 * opens. Settings are read from the file on the first show and written on close, at session end or
 * in the destructor, never before being read; the window place and map view place live in groups
 * of that file.
 */
#include "window/MainWindow.hpp"

#include "converter/ConverterPage.hpp"
#include "converter/FileChooser.hpp"
#include "mappage/MapPage.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "shell/FileVersion.hpp"
#include "shell/MakerSite.hpp"
#include "shell/WindowPlacement.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/msg/Automation.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/Prompts.hpp"
#include "window/AboutBox.hpp"
#include "window/ProcessMemory.hpp"
#include "window/ToolIcons.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace orvane::gui {

namespace {

constexpr int kClientWidth = 701;
constexpr int kClientHeight = 575;
constexpr int kStatusInterval = 1000;
constexpr int kUpdateCheckInterval = 60000;
constexpr double kMegabyte = 1024.0 * 1024.0;

// Indexes the status bar's panels from left to right; m_statusPanels holds all of them except
// kStatusTextPanel, which is kept in m_statusTextPanel.
enum StatusPanel {
    kDownloadedCaptionPanel,
    kDownloadedPanel,
    kMemoryCaptionPanel,
    kMemoryPanel,
    kTilesPanel,
    kLatPanel,
    kLonPanel,
    kStatusTextPanel,
};

// The hint serves as both the action's text and its tooltip; the screen-reader text set in
// MakeActions later replaces the text.
QAction* MakeAction(const QIcon& icon, std::string_view hint, const char* name, QWidget* owner)
{
    auto* action = new QAction(icon, ToolTipOf(hint), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(ToolTipOf(hint));
    return action;
}

} // namespace

MainWindow::MainWindow(EditorSession& session, Prompts& prompts, QString settingsFile, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_prompts(prompts), m_settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("mainWindow"));
    m_title = FromUtf8(msg::kProgramTitle);
    setWindowTitle(m_title);
    setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane-studio.png")));

    m_topPages = new QTabWidget(this);
    m_topPages->setObjectName(QStringLiteral("topPages"));
    m_topPages->setDocumentMode(true);
    // The pages are created before MakeActions, which puts the toolbar's actions on the converter
    // page, and before LoadViewPlace, which reads into the map page.
    m_converter = new ConverterPage(session, m_topPages);
    m_map = new MapPage(session, prompts, m_topPages);
    m_topPages->addTab(m_converter, Translated(msg::kConverterPageCaption));
    m_topPages->addTab(m_map, Translated(msg::kMapPageCaption));
    setCentralWidget(m_topPages);

    MakeActions();
    MakeStatusBar();
    m_fileChooser = new FileChooser(prompts, this);

    connect(m_converter, &ConverterPage::MapDropped, this, &MainWindow::ConvertDroppedMap);
    // ShowRequested switches to the map tab.
    connect(m_map, &MapPage::ShowRequested, this, [this] { m_topPages->setCurrentWidget(m_map); });
    connect(m_map, &MapPage::PointerStatusChanged, this, [this](const QString& latitude, const QString& longitude) {
        m_statusPanels[kLatPanel]->setText(latitude);
        m_statusPanels[kLonPanel]->setText(longitude);
    });
    connect(&session, &EditorSession::ConversionStatus, this, &MainWindow::ShowStatusText);
    connect(&session, &EditorSession::JobRunningChanged, this, [this](bool running) {
        // While a job runs, the actions that would start another one are off; when it ends, the
        // title loses its percentage and Esc no longer cancels.
        SetJobActionsEnabled(!running);
        if (running) return;
        setWindowTitle(m_title);
        m_cancelConversionAction->setEnabled(false);
    });
    // A conversion's percentage heads the title, where the taskbar shows it.
    connect(&session, &EditorSession::ConversionProgressed, this,
            [this](int percent) { setWindowTitle(QString::number(percent) + QStringLiteral("% \u2014 ") + m_title); });
    connect(&session, &EditorSession::CloseReady, this, &QWidget::close);
    // Queued, so the window closes only after the code that emitted the request has returned.
    connect(&session, &EditorSession::QuitRequested, this, &QWidget::close, Qt::QueuedConnection);
    // The page shown is a user setting.
    connect(&session, &EditorSession::SettingChanged, this, [this](shell::Setting setting) {
        if (setting == shell::Setting::TabActive) m_topPages->setCurrentIndex(m_session.Integer(setting));
    });
    connect(m_topPages, &QTabWidget::currentChanged, this,
            [this](int index) { m_session.SetInteger(shell::Setting::TabActive, std::max(index, 0)); });
    // Covers a job that is already running when the window is built.
    SetJobActionsEnabled(!session.JobRunning());
    LoadViewPlace();

    m_statusTimer.setInterval(kStatusInterval);
    connect(&m_statusTimer, &QTimer::timeout, this, &MainWindow::UpdateStatusPanels);
    m_statusTimer.start();
    m_updateCheckTimer.setInterval(kUpdateCheckInterval);
    connect(&m_updateCheckTimer, &QTimer::timeout, this, &MainWindow::CheckForUpdates);
    m_updateCheckTimer.start();

    // Opens on the converter page until the TabActive setting changes.
    m_topPages->setCurrentWidget(m_converter);
    // The client area's size, or more when the desktop's font or the status
    // bar needs it: the bar's own hint counts every panel's frame, the
    // spacing between them and the bar's margins.
    resize(std::max({kClientWidth, minimumSizeHint().width(), statusBar()->sizeHint().width()}),
           std::max(kClientHeight + statusBar()->sizeHint().height(), minimumSizeHint().height()));
    // Comes after the resize, so a stored place replaces the computed size, while a missing file
    // keeps it.
    LoadWindowPlace();
}

MainWindow::~MainWindow()
{
    // Writes only settings that were loaded and not already written by a close, so a window
    // destroyed before its first show leaves the file alone.
    if (m_settingsLoaded && !m_settingsSaved) SaveSettings();
}

void MainWindow::MakeActions()
{
    // Icons come from the current style, so they follow the desktop theme.
    const auto standard = [this](QStyle::StandardPixmap icon) { return style()->standardIcon(icon); };
    m_convertMapAction =
        MakeAction(standard(QStyle::SP_DialogOpenButton), msg::kConvertMapHint, "convertMapAction", this);
    m_exportGoogleMvAction =
        MakeAction(standard(QStyle::SP_DriveHDIcon), msg::kExportGoogleMvHint, "exportGoogleMvAction", this);
    m_assembleAction = MakeAction(AssembleIcon(), msg::kAssembleHint, "assembleAction", this);
    m_geoTiffAction = MakeAction(GeoTiffIcon(), msg::kA2TiffHint, "geoTiffAction", this);
    QAction* aboutAction = MakeAction(standard(QStyle::SP_MessageBoxInformation), msg::kAboutHint, "aboutAction", this);
    QAction* exitAction = MakeAction(standard(QStyle::SP_DialogCloseButton), msg::kExitHint, "exitAction", this);

    auto* importMenu = new QMenu(this);
    importMenu->setObjectName(QStringLiteral("importMenu"));
    m_importOziMapAction = importMenu->addAction(Translated(msg::kImportOziMapItem));
    m_importOziMapAction->setObjectName(QStringLiteral("importOziMapAction"));
    m_importPackageAction = importMenu->addAction(Translated(msg::kImportPackageItem));
    m_importPackageAction->setObjectName(QStringLiteral("importPackageAction"));
    m_importButton = new QToolButton(this);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setText(Translated(msg::kImportButtonCaption));
    m_importButton->setToolTip(ToolTipOf(msg::kImportHint));
    m_importButton->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    m_importButton->setMenu(importMenu);
    m_importButton->setPopupMode(QToolButton::InstantPopup);

    m_converter->AddToolBarAction(m_convertMapAction);
    m_converter->AddToolBarSeparator();
    m_converter->AddToolBarAction(m_exportGoogleMvAction);
    m_converter->AddToolBarSeparator();
    m_converter->AddToolBarAction(m_assembleAction);
    m_converter->AddToolBarSeparator();
    m_converter->AddToolBarAction(m_geoTiffAction);
    m_converter->AddToolBarWidget(m_importButton);
    m_converter->AddToolBarSeparator();
    m_converter->AddToolBarAction(aboutAction);
    m_converter->AddToolBarSeparator();
    m_converter->AddToolBarAction(exitAction);

    // The desktop's usual keys, on either page: the actions belong to the
    // window as well as to the Convertor page's toolbar.
    m_convertMapAction->setShortcut(QKeySequence::Open);
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); // QKeySequence::Quit is empty on some desktops
    aboutAction->setShortcut(QKeySequence::HelpContents);
    for (QAction* action : {m_convertMapAction, exitAction, aboutAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    // Esc cancels a running conversion as its Cancel button does, on either page.
    m_cancelConversionAction = new QAction(this);
    m_cancelConversionAction->setObjectName(QStringLiteral("cancelConversionAction"));
    m_cancelConversionAction->setShortcut(Qt::Key_Escape);
    m_cancelConversionAction->setShortcutContext(Qt::WindowShortcut);
    // Off until a conversion starts: JobStarted enables it only for conversion kinds, and
    // JobRunningChanged disables it when the job ends.
    m_cancelConversionAction->setEnabled(false);
    addAction(m_cancelConversionAction);
    // Esc reaches CancelJob only while the action is enabled.
    connect(m_cancelConversionAction, &QAction::triggered, &m_session, &EditorSession::CancelJob);
    connect(&m_session, &EditorSession::JobStarted, m_cancelConversionAction,
            [this](JobKind kind) { m_cancelConversionAction->setEnabled(IsConversion(kind)); });

    connect(m_convertMapAction, &QAction::triggered, this, &MainWindow::ConvertMap);
    connect(m_exportGoogleMvAction, &QAction::triggered, this, &MainWindow::ExportToGoogleMv);
    connect(m_assembleAction, &QAction::triggered, this, &MainWindow::Assemble);
    connect(m_geoTiffAction, &QAction::triggered, this, &MainWindow::ExportGeoTiffCalibration);
    connect(m_importOziMapAction, &QAction::triggered, this, &MainWindow::ImportOziExplorerMap);
    connect(m_importPackageAction, &QAction::triggered, this, &MainWindow::ImportOrvaneMap);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    // What a screen reader speaks for the toolbar's buttons, which show
    // only icons and carry hints in two languages.
    m_convertMapAction->setText(tr("Open a map to convert"));
    m_exportGoogleMvAction->setText(tr("Convert a map into the GoogleMV cache"));
    m_assembleAction->setText(tr("Assemble maps into one"));
    m_geoTiffAction->setText(tr("Make an OziExplorer calibration for a GeoTIFF map"));
    aboutAction->setText(tr("About"));
    exitAction->setText(tr("Exit"));
    m_importButton->setAccessibleName(tr("Load a map to view on the Map page"));
}

void MainWindow::MakeStatusBar()
{
    struct PanelLayout {
        std::string_view text;
        int width;
        bool rightAligned;
        const char* name;
    };
    // Each row gives a panel's caption (empty for figures filled in at run time), its least width
    // in pixels, its alignment and its object name, in StatusPanel order.
    const PanelLayout panels[8] = {
        {msg::kDownloadedMbPanel, 90, true, "downloadedCaptionPanel"},
        {{}, 60, false, "downloadedPanel"},
        {msg::kMemoryUsedPanel, 80, true, "memoryCaptionPanel"},
        {msg::kMemoryFigurePanel, 60, false, "memoryPanel"},
        {msg::kTilesInMemoryPanel, 120, false, "tilesPanel"},
        {msg::kLatPanel, 80, false, "latPanel"},
        {msg::kLonPanel, 80, false, "lonPanel"},
        {{}, 150, false, "statusTextPanel"}, // room for a path shortened in the middle
    };
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 8; ++i) {
        const bool last = i == kStatusTextPanel;
        // The last panel is an ElidedLabel, so a long status path is shortened instead of widening
        // the bar; it starts with no text.
        QLabel* panel = last ? m_statusTextPanel = new ElidedLabel(bar) : new QLabel(Translated(panels[i].text), bar);
        panel->setObjectName(QString::fromLatin1(panels[i].name));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment((panels[i].rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        // The widths of a small font; a caption never gets cut.
        const int width = std::max(panels[i].width, panel->fontMetrics().horizontalAdvance(panel->text()) + 12);
        // The status panel keeps only a least width and takes the stretch, so it fills whatever
        // room the fixed panels leave.
        if (last) panel->setMinimumWidth(width);
        else panel->setFixedWidth(width);
        bar->addWidget(panel, last ? 1 : 0);
        if (!last) m_statusPanels[i] = panel;
    }
    // The panels by what they show, for a screen reader.
    const QString spokenNames[8] = {
        tr("Downloaded"),       tr("Megabytes downloaded"), tr("Memory used"),      tr("Megabytes of memory used"),
        tr("Tiles in memory"),  tr("Pointer latitude"),     tr("Pointer longitude"), tr("Status"),
    };
    for (int i = 0; i < 8; ++i) {
        // Index 7 reads m_statusTextPanel, the one panel not held in m_statusPanels.
        QLabel* panel = i == kStatusTextPanel ? m_statusTextPanel : m_statusPanels[i];
        panel->setAccessibleName(spokenNames[i]);
    }
}

// ---- settings -------------------------------------------------------------------

void MainWindow::LoadSettings()
{
    // The session's current values act as defaults; the file overrides the ones it holds, and the
    // result goes back to the session.
    shell::UserSettings values = m_session.Settings();
    LoadUserSettingsFile(m_settingsFile, values);
    m_session.SetSettings(values);
    // From here on, a close or the destructor writes the settings back.
    m_settingsLoaded = true;
}

void MainWindow::SaveSettings()
{
    SaveUserSettingsFile(m_settingsFile, m_session.Settings());
    SaveViewPlace();
    SaveWindowPlace();
    m_settingsSaved = true;
}

void MainWindow::LoadViewPlace()
{
    // A first start keeps the defaults without creating the file yet.
    if (!QFileInfo::exists(m_settingsFile) && !QFileInfo(m_settingsFile).isSymLink()) return;
    // QFileInfo::exists follows links, so a link whose target is missing still passes the check
    // above.
    const std::unique_ptr<QSettings> settings = OpenSettingsFile(m_settingsFile);
    if (!settings) return;
    settings->beginGroup(QString::fromLatin1(kMapViewSettingsGroup));
    QtSettingsStore store(*settings);
    m_map->LoadViewPlace(store);
}

void MainWindow::SaveViewPlace()
{
    const std::unique_ptr<QSettings> settings = OpenSettingsFile(m_settingsFile);
    if (!settings) return;
    settings->beginGroup(QString::fromLatin1(kMapViewSettingsGroup));
    QtSettingsStore store(*settings);
    m_map->SaveViewPlace(store);
    settings->endGroup();
    CloseSettingsFile(*settings);
}

void MainWindow::CloseForSessionEnd()
{
    // Written now: a session manager may end the program as soon as it has
    // been told; the close writes them again.
    if (m_settingsLoaded) {
        SaveSettings();
        // Cleared so that closeEvent and the destructor write the settings once more after this
        // early write.
        m_settingsSaved = false;
    }
    // Makes closeEvent's question count as Yes without showing a box.
    m_closeUnasked = true;
    close();
}

void MainWindow::LoadWindowPlace()
{
    if (!QFileInfo::exists(m_settingsFile) && !QFileInfo(m_settingsFile).isSymLink()) return;
    const std::unique_ptr<QSettings> settings = OpenSettingsFile(m_settingsFile);
    if (!settings) return;
    settings->beginGroup(QString::fromLatin1(shell::kWindowSettingsGroup));
    QtSettingsStore store(*settings);
    const std::optional<shell::WindowPlacement> placement = shell::ReadWindowPlacement(store);
    if (!placement) return;
    // The stored normal rectangle is fitted into the available area of the window's current screen
    // and kept no smaller than the window's least size, which is the larger of its minimum size
    // hint and its minimum size.
    const QRect screenArea = screen()->availableGeometry();
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    const shell::WindowRect fitted =
        shell::FitOnScreen(placement->normal, {screenArea.x(), screenArea.y(), screenArea.width(), screenArea.height()},
                           least.width(), least.height());
    setGeometry(fitted.x, fitted.y, fitted.width, fitted.height);
    // Maximised only after the geometry is set, so the fitted rectangle is where the window
    // returns when restored.
    if (placement->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::SaveWindowPlace()
{
    const std::unique_ptr<QSettings> settings = OpenSettingsFile(m_settingsFile);
    if (!settings) return;
    settings->beginGroup(QString::fromLatin1(shell::kWindowSettingsGroup));
    QtSettingsStore store(*settings);
    // The place it goes back to when no longer maximised.
    const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    // Stores the normal rectangle with the maximised flag; a full-screen window is stored as not
    // maximised.
    shell::WriteWindowPlacement(store, {{normal.x(), normal.y(), normal.width(), normal.height()}, isMaximized()});
    settings->endGroup();
    CloseSettingsFile(*settings);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show loads the settings; the title gains the version here, and each later
    // reset of the title uses this m_title.
    if (m_settingsLoaded) return;
    m_title = FromUtf8(msg::kProgramTitle) + u' ' + FromUtf8(shell::GetFileVersionString());
    setWindowTitle(m_title);
    LoadSettings();
    // Called once the loaded settings are in the session.
    m_converter->UpdateQualityPreview();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The callback asks the user unless CloseForSessionEnd has set m_closeUnasked; whether and
    // when the session calls it is decided inside RequestClose.
    const bool mayClose = m_session.RequestClose([this] {
        if (m_closeUnasked) return true;
        return m_prompts.Message(this, FromUtf8(msg::kAutomationCloseQuestion), FromUtf8(msg::kAutomationCloseCaption),
                                 PromptIcon::Warning, PromptButtons::YesNoDefaultNo) == PromptAnswer::Yes;
    });
    if (!mayClose) {
        // Asked No, or a job runs: the session says when it has ended.
        event->ignore();
        return;
    }
    // A close that follows CloseForSessionEnd writes again, because that method cleared
    // m_settingsSaved.
    if (m_settingsLoaded && !m_settingsSaved) SaveSettings();
    event->accept();
}

// ---- status and update check ------------------------------------------------------

void MainWindow::UpdateStatusPanels()
{
    CoreServices& services = m_session.Services();
    // For example, 3145728 downloaded bytes give 3.0 megabytes, which are then formatted with this
    // separator.
    const char separator = UserDecimalSeparator();
    m_statusPanels[kDownloadedPanel]->setText(
        FromUtf8(FormatFixed(static_cast<double>(services.DownloadedBytes()) / kMegabyte, 2, 1, separator)));
    m_statusPanels[kMemoryPanel]->setText(
        FromUtf8(FormatFixed(static_cast<double>(ResidentSetBytes()) / kMegabyte, 1, 1, separator)));
    mapview::MapViewModel& model = m_map->Model();
    m_statusPanels[kTilesPanel]->setText(
        FromUtf8(services.Downloads().StatusText(model.TileCount(), model.CellsPainted())));
    // The map page also receives the download queue's length every second.
    m_map->ShowTilesLeft(services.Downloads().QueueLength());
    // The map is repainted only when m_downloadRepaints.Tick returns true for the count of running
    // downloads.
    if (m_downloadRepaints.Tick(services.Downloads().RunningDownloads())) m_map->RepaintView();
}

void MainWindow::CheckForUpdates()
{
    CoreServices& services = m_session.Services();
    // Tried every minute until the gate opens on the downloaded-tile state; the timer then stops,
    // so each window starts one check at most.
    if (!m_updateGate.Tick(services.Downloads().TileDownloaded())) return;
    m_updateCheckTimer.stop();
    const std::string site = shell::MakerSite();
    // The settings' proxy, else the environment's, as for the tiles.
    const HttpProxy proxy =
        ChooseProxy(m_session.Settings().proxy, services.ProxyVariables(), shell::VersionFileUrl(site)).proxy;
    // The work receives copies of everything it needs and no pointer to the window, only to the
    // downloads counter; the answer comes back through the second callback.
    m_requests.Run<shell::UpdateCheckResult>(
        [proxy, site, build = shell::GetBuildNumber(), makeClient = services.MakeHttpClient,
         downloads = &services.Downloads()](const ShortRequests::StopFlag& stop) {
            shell::UpdateCheckResult result;
            // With no client factory, or one that yields no client, the default-constructed result
            // goes to ShowUpdateAnswer.
            if (std::unique_ptr<HttpClient> client = makeClient ? makeClient() : nullptr)
                result = shell::RunUpdateCheck(
                    *client, site, proxy, build,
                    [downloads](std::int64_t bytes) { downloads->AddDownloadedBytes(bytes); }, &stop);
            return result;
        },
        [this](shell::UpdateCheckResult result) { ShowUpdateAnswer(result); });
}

void MainWindow::ShowUpdateAnswer(shell::UpdateCheckResult result)
{
    if (result.answer == shell::UpdateAnswer::OfferDownload) {
        // The question sits over whichever window is active, such as an open dialog, and otherwise
        // over the main window.
        QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
        if (m_prompts.Message(owner, FromUtf8(msg::kNewVersionAvailable), FromUtf8(msg::kInformationCaption),
                              PromptIcon::Question, PromptButtons::YesNo) == PromptAnswer::Yes)
            m_prompts.OpenWithDesktop(QUrl(FromUtf8(shell::DownloadPageUrl(shell::MakerSite()))));
    }
    // Emitted for every answer, whether a download was offered or not.
    emit UpdateCheckFinished();
}

void MainWindow::ShowAbout()
{
    AboutBox about(m_prompts, this);
    // Runs through prompts, so a scripted Prompts can answer without a modal loop; the box is
    // destroyed on return.
    m_prompts.Exec(about);
}

void MainWindow::ShowError(const QString& text)
{
    m_prompts.Message(this, text, FromUtf8(msg::kApplicationName), PromptIcon::Error, PromptButtons::Ok);
}

void MainWindow::ShowStatusText(const QString& text)
{
    m_statusTextPanel->SetFullText(text);
}

void MainWindow::SetJobActionsEnabled(bool enabled)
{
    // About, Exit and the cancel action are left as they are.
    for (QAction* action : {m_convertMapAction, m_exportGoogleMvAction, m_assembleAction, m_geoTiffAction,
                            m_importOziMapAction, m_importPackageAction})
        action->setEnabled(enabled);
    m_importButton->setEnabled(enabled);
}

} // namespace orvane::gui
