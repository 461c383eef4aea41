#include "window/MainWindow.hpp"

#include "converter/ConversionRun.hpp"
#include "converter/ConverterPage.hpp"
#include "converter/FileChooser.hpp"
#include "converter/JobRunner.hpp"
#include "mappage/MapPage.hpp"
#include "shell/FileVersion.hpp"
#include "shell/MakerSite.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/msg/Automation.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/AboutBox.hpp"
#include "window/CoreServices.hpp"
#include "window/ProcessMemory.hpp"
#include "window/Prompts.hpp"
#include "window/Texts.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace orvane::gui {

namespace {

constexpr int kClientWidth = 701;
constexpr int kClientHeight = 575;
constexpr int kStatusInterval = 1000;
constexpr int kUpdateCheckInterval = 60000;
constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr int kStatusPanelGap = 8; // frame and spacing around a status panel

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

char UserDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode()) : '.';
}

QAction* MakeAction(QStyle::StandardPixmap icon, std::string_view hint, const char* name, QWidget* owner)
{
    auto* action = new QAction(owner->style()->standardIcon(icon), ToolTipOf(hint), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(ToolTipOf(hint));
    return action;
}

} // namespace

MainWindow::MainWindow(CoreServices& services, Prompts& prompts, QString settingsFile, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_prompts(prompts), m_settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(FromUtf8(msg::kProgramTitle));
    setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane-studio.png")));

    m_jobs = new JobRunner(this);
    connect(m_jobs, &JobRunner::Finished, this, &MainWindow::JobEnded);

    m_topPages = new QTabWidget(this);
    m_topPages->setObjectName(QStringLiteral("topPages"));
    m_topPages->setDocumentMode(true);
    m_converter = new ConverterPage(m_topPages);
    m_map = new MapPage(services, prompts, m_topPages);
    m_topPages->addTab(m_converter, FromUtf8(msg::kConverterPageCaption));
    m_topPages->addTab(m_map, FromUtf8(msg::kMapPageCaption));
    setCentralWidget(m_topPages);

    MakeActions();
    MakeStatusBar();
    m_fileChooser = new FileChooser(prompts, this);

    connect(m_converter->cancelButton, &QPushButton::clicked, this, &MainWindow::CancelConversion);
    connect(m_map, &MapPage::ShowRequested, this, [this] { m_topPages->setCurrentWidget(m_map); });
    connect(m_map, &MapPage::PointerStatusChanged, this, [this](const QString& latitude, const QString& longitude) {
        m_statusPanels[kLatPanel]->setText(latitude);
        m_statusPanels[kLonPanel]->setText(longitude);
    });
    LoadViewPlace();

    m_statusTimer.setInterval(kStatusInterval);
    connect(&m_statusTimer, &QTimer::timeout, this, &MainWindow::UpdateStatusPanels);
    m_statusTimer.start();
    m_updateCheckTimer.setInterval(kUpdateCheckInterval);
    connect(&m_updateCheckTimer, &QTimer::timeout, this, &MainWindow::CheckForUpdates);
    m_updateCheckTimer.start();

    m_topPages->setCurrentWidget(m_converter);
    // The client area's size, or more when the desktop's font needs it.
    int statusWidth = 0;
    for (const QLabel* panel : m_statusPanels) statusWidth += panel->minimumWidth() + kStatusPanelGap;
    resize(std::max({kClientWidth, minimumSizeHint().width(), statusWidth}),
           std::max(kClientHeight + statusBar()->sizeHint().height(), minimumSizeHint().height()));
}

MainWindow::~MainWindow()
{
    // A job still running stops at its next tile; the pause question it may
    // wait for will not come.
    m_abandoned = true;
    m_cancelConversion = true;
    delete m_jobs;
    m_jobs = nullptr;
    if (m_updateThread.joinable()) m_updateThread.join();
    if (m_settingsLoaded && !m_settingsSaved) SaveSettings();
}

void MainWindow::MakeActions()
{
    convertMapAction = MakeAction(QStyle::SP_DialogOpenButton, msg::kConvertMapHint, "convertMapAction", this);
    exportGoogleMvAction = MakeAction(QStyle::SP_DriveHDIcon, msg::kExportGoogleMvHint, "exportGoogleMvAction", this);
    assembleAction = MakeAction(QStyle::SP_FileDialogListView, msg::kAssembleHint, "assembleAction", this);
    geoTiffAction = MakeAction(QStyle::SP_FileDialogDetailedView, msg::kA2TiffHint, "geoTiffAction", this);
    aboutAction = MakeAction(QStyle::SP_MessageBoxInformation, msg::kAboutHint, "aboutAction", this);
    exitAction = MakeAction(QStyle::SP_DialogCloseButton, msg::kExitHint, "exitAction", this);

    importMenu = new QMenu(this);
    importMenu->setObjectName(QStringLiteral("importMenu"));
    importOziMapAction = importMenu->addAction(FromUtf8(msg::kImportOziMapItem));
    importOziMapAction->setObjectName(QStringLiteral("importOziMapAction"));
    importPackageAction = importMenu->addAction(FromUtf8(msg::kImportPackageItem));
    importPackageAction->setObjectName(QStringLiteral("importPackageAction"));
    importButton = new QToolButton(this);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setText(FromUtf8(msg::kImportButtonCaption));
    importButton->setToolTip(ToolTipOf(msg::kImportHint));
    importButton->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    importButton->setMenu(importMenu);
    importButton->setPopupMode(QToolButton::InstantPopup);

    QToolBar* bar = m_converter->toolBar;
    bar->addAction(convertMapAction);
    bar->addSeparator();
    bar->addAction(exportGoogleMvAction);
    bar->addSeparator();
    bar->addAction(assembleAction);
    bar->addSeparator();
    bar->addAction(geoTiffAction);
    bar->addWidget(importButton);
    bar->addSeparator();
    bar->addAction(aboutAction);
    bar->addSeparator();
    bar->addAction(exitAction);

    connect(convertMapAction, &QAction::triggered, this, &MainWindow::ConvertMap);
    connect(exportGoogleMvAction, &QAction::triggered, this, &MainWindow::ExportToGoogleMv);
    connect(assembleAction, &QAction::triggered, this, &MainWindow::Assemble);
    connect(geoTiffAction, &QAction::triggered, this, &MainWindow::ExportGeoTiffCalibration);
    connect(importOziMapAction, &QAction::triggered, this, &MainWindow::ImportOziExplorerMap);
    connect(importPackageAction, &QAction::triggered, this, &MainWindow::ImportOrvaneMap);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::MakeStatusBar()
{
    struct PanelLayout {
        std::string_view text;
        int width;
        bool rightAligned;
        const char* name;
    };
    const PanelLayout panels[8] = {
        {msg::kDownloadedMbPanel, 90, true, "downloadedCaptionPanel"},
        {{}, 60, false, "downloadedPanel"},
        {msg::kMemoryUsedPanel, 80, true, "memoryCaptionPanel"},
        {msg::kMemoryFigurePanel, 60, false, "memoryPanel"},
        {msg::kTilesInMemoryPanel, 120, false, "tilesPanel"},
        {msg::kLatPanel, 80, false, "latPanel"},
        {msg::kLonPanel, 80, false, "lonPanel"},
        {{}, 50, false, "statusTextPanel"},
    };
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 8; ++i) {
        auto* panel = new QLabel(FromUtf8(panels[i].text), bar);
        panel->setObjectName(QString::fromLatin1(panels[i].name));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment((panels[i].rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        // The widths of a small font; a caption never gets cut.
        const int width = std::max(panels[i].width, panel->fontMetrics().horizontalAdvance(panel->text()) + 12);
        const bool last = i == kStatusTextPanel;
        if (last) panel->setMinimumWidth(width);
        else panel->setFixedWidth(width);
        bar->addWidget(panel, last ? 1 : 0);
        m_statusPanels[i] = panel;
    }
}

bool MainWindow::JobRunning() const
{
    return m_runningJob != RunningJob::None;
}

// ---- settings -------------------------------------------------------------------

shell::UserSettings MainWindow::CurrentSettings() const
{
    shell::UserSettings s;
    s.quality = m_converter->qualitySlider->value();
    s.mapLevels = m_converter->levelsSlider->value();
    s.png = m_converter->pngCheck->isChecked();
    s.gray = m_converter->grayscaleCheck->isChecked();
    s.ignoreBorder = m_converter->ignoreBorderCheck->isChecked();
    s.mapFit = m_converter->MapFitSelection();
    s.makePause = m_converter->pauseCheck->isChecked();
    s.proxy = m_map->Proxy();
    s.onlineMode = m_map->onlineCheck->isChecked();
    s.coordinateFormat = m_map->CoordinateFormat();
    s.coordinateDatum = m_map->CoordinateDatum();
    s.grid = m_map->gridCheck->isChecked();
    s.vistrelLogin = m_map->loginEdit->text().toStdString();
    s.vistrelSecret = m_map->secretEdit->text().toStdString();
    s.tabActive = m_topPages->currentIndex() < 0 ? 0 : m_topPages->currentIndex();
    return s;
}

void MainWindow::ApplySettings(const shell::UserSettings& s)
{
    m_converter->qualitySlider->setValue(s.quality);
    m_converter->levelsSlider->setValue(s.mapLevels);
    m_converter->pngCheck->setChecked(s.png);
    m_converter->grayscaleCheck->setChecked(s.gray);
    m_converter->ignoreBorderCheck->setChecked(s.ignoreBorder);
    m_converter->SetMapFit(s.mapFit);
    m_converter->pauseCheck->setChecked(s.makePause);
    m_map->SetProxy(s.proxy);
    m_map->onlineCheck->setChecked(s.onlineMode);
    m_map->SetOnlineMode(m_map->onlineCheck->isChecked());
    m_map->coordinateFormatCombo->setCurrentIndex(s.coordinateFormat);
    m_map->SetCoordinateFormat(m_map->coordinateFormatCombo->currentIndex());
    m_map->coordinateDatumCombo->setCurrentIndex(s.coordinateDatum);
    m_map->SetCoordinateDatum(m_map->coordinateDatumCombo->currentIndex());
    m_map->gridCheck->setChecked(s.grid);
    m_map->SetGridShown(m_map->gridCheck->isChecked());
    m_map->loginEdit->setText(FromUtf8(s.vistrelLogin));
    m_map->secretEdit->setText(FromUtf8(s.vistrelSecret));
    m_topPages->setCurrentIndex(s.tabActive);
}

void MainWindow::LoadSettings()
{
    shell::UserSettings values = CurrentSettings();
    LoadUserSettingsFile(m_settingsFile, values);
    ApplySettings(values);
    m_settingsLoaded = true;
}

void MainWindow::SaveSettings()
{
    SaveUserSettingsFile(m_settingsFile, CurrentSettings());
    SaveViewPlace();
    m_settingsSaved = true;
}

void MainWindow::LoadViewPlace()
{
    // A first start keeps the defaults without creating the file yet.
    if (!QFileInfo::exists(m_settingsFile)) return;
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

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_settingsLoaded) return;
    setWindowTitle(FromUtf8(msg::kProgramTitle) + u' ' + FromUtf8(shell::GetFileVersionString()));
    LoadSettings();
    m_converter->UpdateQualityPreview();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeConfirmed && m_clientsAttached && m_clientsAttached()) {
        if (m_prompts.Message(this, FromUtf8(msg::kAutomationCloseQuestion), FromUtf8(msg::kAutomationCloseCaption),
                              PromptIcon::Warning, PromptButtons::YesNoDefaultNo) != PromptAnswer::Yes) {
            event->ignore();
            return;
        }
        m_closeConfirmed = true;
    }
    if (JobRunning()) {
        // Close once the job has ended; a conversion is cancelled.
        m_closeRequested = true;
        m_cancelConversion = true;
        event->ignore();
        return;
    }
    if (m_settingsLoaded && !m_settingsSaved) SaveSettings();
    event->accept();
}

// ---- status and update check ------------------------------------------------------

void MainWindow::UpdateStatusPanels()
{
    const char separator = UserDecimalSeparator();
    m_statusPanels[kDownloadedPanel]->setText(
        FromUtf8(FormatFixed(static_cast<double>(m_services.DownloadedBytes()) / kMegabyte, 2, 1, separator)));
    m_statusPanels[kMemoryPanel]->setText(
        FromUtf8(FormatFixed(static_cast<double>(ResidentSetBytes()) / kMegabyte, 1, 1, separator)));
    mapview::MapViewModel& model = m_map->Model();
    m_statusPanels[kTilesPanel]->setText(
        FromUtf8(m_services.Downloads().StatusText(model.TileCount(), model.CellsPainted())));
    m_map->tilesLeftLabel->setText(FromUtf8(msg::TilesLeft(m_services.Downloads().QueueLength())));
    if (m_downloadRepaints.Tick(m_services.Downloads().RunningDownloads())) m_map->RepaintView();
}

void MainWindow::CheckForUpdates()
{
    if (!m_updateGate.Tick(m_services.Downloads().TileDownloaded())) return;
    m_updateCheckTimer.stop();
    const HttpProxy proxy = m_map->Proxy();
    const std::string site = shell::MakerSite();
    const std::optional<std::int32_t> build = shell::GetBuildNumber();
    HttpClientFactory makeClient = m_services.MakeHttpClient;
    tiles::TileDownloads* downloads = &m_services.Downloads();
    if (m_updateThread.joinable()) m_updateThread.join();
    m_updateThread = std::thread([this, proxy, site, build, makeClient, downloads] {
        shell::UpdateCheckResult result;
        if (std::unique_ptr<HttpClient> client = makeClient ? makeClient() : nullptr)
            result = shell::RunUpdateCheck(*client, site, proxy, build,
                                           [downloads](std::int64_t bytes) { downloads->AddDownloadedBytes(bytes); });
        QMetaObject::invokeMethod(
            this, [this, result] { ShowUpdateAnswer(result); }, Qt::QueuedConnection);
    });
}

void MainWindow::ShowUpdateAnswer(shell::UpdateCheckResult result)
{
    if (m_updateThread.joinable()) m_updateThread.join();
    if (result.answer == shell::UpdateAnswer::OfferDownload) {
        QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
        if (m_prompts.Message(owner, FromUtf8(msg::kNewVersionAvailable), FromUtf8(msg::kInformationCaption),
                              PromptIcon::Question, PromptButtons::YesNo) == PromptAnswer::Yes)
            m_prompts.OpenWithDesktop(QUrl(FromUtf8(shell::DownloadPageUrl(shell::MakerSite()))));
    }
    emit UpdateCheckFinished();
}

void MainWindow::ShowAbout()
{
    AboutBox about(m_prompts, this);
    m_prompts.Exec(about);
}

void MainWindow::ShowError(const QString& text)
{
    m_prompts.Message(this, text, FromUtf8(msg::kApplicationName), PromptIcon::Error, PromptButtons::Ok);
}

void MainWindow::ShowStatusText(const QString& text)
{
    m_statusPanels[kStatusTextPanel]->setText(text);
    m_statusPanels[kStatusTextPanel]->setToolTip(text);
}

void MainWindow::SetJobActionsEnabled(bool enabled)
{
    for (QAction* action : {convertMapAction, exportGoogleMvAction, assembleAction, geoTiffAction, importOziMapAction,
                            importPackageAction})
        action->setEnabled(enabled);
    importButton->setEnabled(enabled);
}

void MainWindow::CancelConversion()
{
    m_cancelConversion = true;
}

} // namespace orvane::gui
