/*
 * Builds the map page: a stacked widget holds the view page and the region compile's progress
 * page, and the view page carries a control strip, the map view and four side tabs. All of these
 * share one MapViewModel owned here. Session signals switch the pages: JobStarted for a region
 * compile shows the progress page, and JobRunningChanged to false brings the view back. Settings
 * reach the model through BindSettings and SettingChanged. Slider moves pass through m_levelDelay
 * and a single-shot timer before they set the model's level. The destructor's order matters: the
 * threaded tabs go first, then the view, then the model.
 */
#include "mappage/MapPage.hpp"

#include "mappage/CompileTab.hpp"
#include "mappage/GpsTab.hpp"
#include "mappage/MapView.hpp"
#include "mappage/VistrelTab.hpp"
#include "mapview/StatusTexts.hpp"
#include "mapview/ViewPlace.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "util/msg/MapControls.hpp"
#include "widgets/Named.hpp"
#include "widgets/Prompts.hpp"
#include "widgets/SettingBindings.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>

namespace orvane::gui {

namespace {

using shell::Setting;

// Least width of the side tabs; the constructor widens them when the tab bar needs more.
constexpr int kSideTabsWidth = 180;
// Selector items that ShowCustomLayer picks for the first and second custom layer.
constexpr int kCustomMap1Index = 7;
constexpr int kCustomMap2Index = 8;

// Default for m_clock; it reads the steady clock, so the level delay is not moved by changes to
// the wall clock.
std::chrono::milliseconds SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

QCheckBox* MakeCheck(std::string_view caption, std::string_view hint, const char* name, QWidget* parent)
{
    return Named(new QCheckBox(Translated(caption), parent), name, hint);
}

QLabel* MakeLabel(std::string_view text, QWidget* parent)
{
    return new QLabel(Translated(text), parent);
}

} // namespace

MapPage::MapPage(EditorSession& session, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_session(session), m_prompts(prompts),
      m_model(std::make_unique<mapview::MapViewModel>(session.Services().TileContext()))
{
    setObjectName(QStringLiteral("mapPage"));
    m_pages = Named(new QStackedWidget(this), "mapPages");

    m_viewPage = new QWidget(m_pages);
    m_viewPage->setObjectName(QStringLiteral("mapViewPage"));
    auto* viewLayout = new QVBoxLayout(m_viewPage);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    viewLayout->addWidget(MakeStrip());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* mapPanel = Named(new QFrame(m_viewPage), "mapPanel");
    mapPanel->setFrameShape(QFrame::StyledPanel);
    mapPanel->setMinimumSize(200, 200);
    m_view = new MapView(*m_model, prompts, mapPanel);
    m_view->setAccessibleName(tr("Map"));
    auto* panelLayout = new QVBoxLayout(mapPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_view);
    body->addWidget(mapPanel, 1);
    // The caption is read from the combo only when the callback runs, so list entries take the
    // layer selected at that time; the combo already exists because MakeStrip ran above.
    m_compileTab = new CompileTab(session, *m_model, prompts, [this] { return m_tileSourceCombo->currentText(); });
    // Created without a parent; addTab below reparents both into m_sideTabs.
    m_gpsTab = new GpsTab(*m_model, prompts);
    m_vistrelTab = new VistrelTab(session, *m_model);
    m_sideTabs = Named(new QTabWidget(m_viewPage), "mapSideTabs");
    m_sideTabs->addTab(m_compileTab, Translated(msg::kCompileTab));
    m_sideTabs->addTab(MakeSettingsTab(), Translated(msg::kSettingsTab));
    m_sideTabs->addTab(m_gpsTab, Translated(msg::kGpsTab));
    m_sideTabs->addTab(m_vistrelTab, Translated(msg::kVistrelTab));
    // 180 pixels, or what the four tab captions need in the desktop's font.
    m_sideTabs->setFixedWidth(std::max(kSideTabsWidth, m_sideTabs->tabBar()->sizeHint().width() + 4));
    body->addWidget(m_sideTabs);
    viewLayout->addLayout(body, 1);
    m_pages->addWidget(m_viewPage);
    // The progress page is the stack's second widget; the view page stays current until a compile
    // starts.
    m_compileProgressPage = MakeCompileProgressPage();
    m_pages->addWidget(m_compileProgressPage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    // Set before any slider or timer connection can need it.
    m_clock = SteadyNow;
    m_levelTimer.setSingleShot(true);
    connect(&m_levelTimer, &QTimer::timeout, this, &MapPage::LevelTimerTick);
    // Until a stored place says otherwise: level 1 on the first selector
    // item's layer.
    m_model->SelectMapIndex(m_model->MapIndex());
    FollowViewLevel();
    // Set before the combo is connected below, so this does not call SelectTileSource.
    m_tileSourceCombo->setCurrentIndex(m_model->MapIndex());

    // Connected only after the initial values are in place, so setting up triggers no delayed
    // level change.
    connect(m_zoomSlider, &QSlider::valueChanged, this, &MapPage::SetZoomLevel);
    connect(m_tileSourceCombo, &QComboBox::currentIndexChanged, this, &MapPage::SelectTileSource);
    connect(m_view, &MapView::RegionMarked, m_compileTab, &CompileTab::SelectionMade);
    connect(m_view, &MapView::PointerMoved, this, &MapPage::ShowPointerStatus);
    connect(m_view, &MapView::LevelZoomed, this, &MapPage::FollowViewLevel);
    connect(m_compileTab, &CompileTab::RepaintRequested, this, &MapPage::RepaintView);
    connect(m_gpsTab, &GpsTab::RepaintRequested, this, &MapPage::RepaintView);
    connect(m_vistrelTab, &VistrelTab::RepaintRequested, this, &MapPage::RepaintView);
    connect(m_compileTab, &CompileTab::MarkRegionRequested, this, &MapPage::MarkRegionOnMap);
    // The view is back as soon as no job runs, before the end is shown.
    connect(&session, &EditorSession::JobRunningChanged, this, [this](bool running) {
        if (!running) ShowMapView();
    });
    connect(&session, &EditorSession::JobStarted, this, &MapPage::CompileStarted);
    connect(&session, &EditorSession::CompileTilesWaiting, this,
            [this](qsizetype count) { ShowTilesLeft(static_cast<std::size_t>(count)); });
    // Last, because SettingChanged calls m_view->update() and needs the view and every bound
    // widget to exist.
    BindSettings();
}

MapPage::~MapPage()
{
    // Their threads end before the view model and the widgets go.
    delete m_vistrelTab;
    delete m_gpsTab;
    delete m_compileTab;
    // The view refers to the model, which goes before the child widgets do.
    delete m_view;
    m_view = nullptr;
}

QWidget* MapPage::MakeStrip()
{
    auto* strip = Named(new QFrame(this), "mapStrip");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    m_zoomSlider = Named(new QSlider(Qt::Horizontal, strip), "zoomSlider");
    // Clicks on the slider's track change the level by one step.
    m_zoomSlider->setRange(mapview::kMinViewLevel, mapview::kMaxViewLevel);
    m_zoomSlider->setPageStep(1);
    m_zoomSlider->setTickPosition(QSlider::TicksBelow);
    m_zoomSlider->setMinimumWidth(150);
    m_zoomLabel = Named(new QLabel(strip), "zoomLabel");
    m_zoomLabel->setMinimumWidth(20);
    m_tileSourceCombo = Named(new QComboBox(strip), "tileSourceCombo");
    // The built-in captions, or the names maps.ini gives its entries.
    const tiles::TileSourceCatalogue& catalogue = *m_session.Services().Catalogue();
    // One item per selector index, so the combo's index equals the model's map index; the
    // constructor, LoadViewPlace and ShowCustomLayer depend on that.
    for (int i = 0; i < tiles::kSelectorItems; ++i) {
        const std::optional<std::string> renamed = tiles::RenamedSelectorItem(catalogue, i);
        m_tileSourceCombo->addItem(renamed ? FromUtf8(*renamed)
                                           : FromUtf8(msg::kTileSourceItems[static_cast<std::size_t>(i)]));
    }
    auto* reloadButton = Named(new QToolButton(strip), "reloadButton", msg::kReloadHint);
    reloadButton->setText(Translated(msg::kReloadCaption));
    m_onlineCheck = MakeCheck(msg::kOnlineCaption, msg::kOnlineHint, "onlineCheck", strip);
    QCheckBox* scaleCheck = MakeCheck(msg::kScaleCaption, msg::kScaleHint, "scaleCheck", strip);
    m_gridCheck = MakeCheck(msg::kGridCaption, msg::kGridHint, "gridCheck", strip);
    QCheckBox* tilesCheck = MakeCheck(msg::kTilesCaption, msg::kTilesHint, "tilesCheck", strip);
    row->addWidget(m_zoomSlider);
    row->addWidget(m_zoomLabel);
    row->addWidget(m_tileSourceCombo);
    row->addWidget(reloadButton);
    for (QCheckBox* check : {m_onlineCheck, scaleCheck, m_gridCheck, tilesCheck}) row->addWidget(check);
    row->addStretch(1);
    // Names a screen reader speaks for the controls without a caption.
    m_zoomSlider->setAccessibleName(tr("Map level"));
    m_tileSourceCombo->setAccessibleName(tr("Map layer"));
    reloadButton->setAccessibleName(tr("Reload the tiles on screen"));

    connect(reloadButton, &QToolButton::clicked, this, &MapPage::ReloadTiles);
    connect(scaleCheck, &QCheckBox::toggled, this, [this](bool shown) {
        // The scale is a view option only, written straight into the model; it is not bound to a
        // session setting.
        m_model->Options().scaleShown = shown;
        m_view->update();
    });
    connect(tilesCheck, &QCheckBox::toggled, this, [this](bool shown) {
        m_model->SetTileBordersShown(shown);
        m_view->update();
    });
    return strip;
}

QWidget* MapPage::MakeSettingsTab()
{
    // No parent; addTab reparents it into the side tabs.
    auto* tab = Named(new QWidget, "settingsTab");
    auto* form = new QFormLayout(tab);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_proxyPasswordEdit = Named(new QLineEdit(tab), "proxyPasswordEdit");
    m_proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    // The "0" is replaced when BindSettings pushes the stored ProxyPort through SettingChanged.
    m_proxyPortEdit = Named(new QLineEdit(QStringLiteral("0"), tab), "proxyPortEdit");
    m_proxyServerEdit = Named(new QLineEdit(tab), "proxyServerEdit");
    m_proxyUserEdit = Named(new QLineEdit(tab), "proxyUserEdit");
    form->addRow(MakeLabel(msg::kProxyPasswordCaption, tab), m_proxyPasswordEdit);
    form->addRow(MakeLabel(msg::kProxyPortCaption, tab), m_proxyPortEdit);
    form->addRow(MakeLabel(msg::kProxyServerCaption, tab), m_proxyServerEdit);
    form->addRow(MakeLabel(msg::kProxyUserCaption, tab), m_proxyUserEdit);
    m_coordinateFormatCombo = Named(new QComboBox(tab), "coordinateFormatCombo");
    // Items appear in the order the setting's rule lists them.
    for (std::string_view item : shell::RuleOf(Setting::CoordinateFormat).items)
        m_coordinateFormatCombo->addItem(FromUtf8(item));
    m_coordinateDatumCombo = Named(new QComboBox(tab), "coordinateDatumCombo");
    for (std::string_view item : shell::RuleOf(Setting::CoordinateDatum).items)
        m_coordinateDatumCombo->addItem(FromUtf8(item));
    form->addRow(m_coordinateFormatCombo);
    form->addRow(m_coordinateDatumCombo);
    LabelFormFields(form);
    m_coordinateFormatCombo->setAccessibleName(tr("Coordinate format"));
    m_coordinateDatumCombo->setAccessibleName(tr("Coordinate datum"));
    return tab;
}

QWidget* MapPage::MakeCompileProgressPage()
{
    auto* page = Named(new QWidget(this), "compileProgressPage");
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* group = Named(new QGroupBox(Translated(msg::kCompileStatusCaption), page), "compileStatusGroup");
    auto* row = new QHBoxLayout(group);
    row->addWidget(MakeLabel(msg::kTilesToDownloadCaption, group));
    m_tilesLeftLabel = Named(new QLabel(group), "tilesLeftLabel");
    row->addWidget(m_tilesLeftLabel);
    auto* cancelButton = Named(new QPushButton(Translated(msg::kCancelCaption), group), "compileCancelButton");
    // Escape works only while this page is current, as the button is hidden otherwise.
    cancelButton->setShortcut(Qt::Key_Escape);
    row->addWidget(cancelButton);
    layout->addWidget(group, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    // The compile stops on its own; the view is back at once.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        // A press when no region compile runs, for example just after the job ended, does nothing.
        if (m_session.RunningJob() != JobKind::RegionCompile) return;
        m_session.CancelJob();
        // The page does not wait for the job to end; JobRunningChanged later calls ShowMapView
        // again, which changes nothing.
        ShowMapView();
    });
    return page;
}

// ---- the session's values ---------------------------------------------------------------

void MapPage::BindSettings()
{
    BindCheckBox(m_session, Setting::OnlineMode, m_onlineCheck);
    BindCheckBox(m_session, Setting::Grid, m_gridCheck);
    BindComboBox(m_session, Setting::CoordinateFormat, m_coordinateFormatCombo);
    BindComboBox(m_session, Setting::CoordinateDatum, m_coordinateDatumCombo);
    BindLineEdit(m_session, Setting::ProxyPassword, m_proxyPasswordEdit);
    BindLineEdit(m_session, Setting::ProxyServer, m_proxyServerEdit);
    BindLineEdit(m_session, Setting::ProxyUser, m_proxyUserEdit);
    // The port field keeps what the user typed until it is a whole number.
    connect(m_proxyPortEdit, &QLineEdit::textEdited, this, &MapPage::ProxyPortEdited);
    connect(&m_session, &EditorSession::SettingChanged, this, &MapPage::SettingChanged);
    // Pushes each value once, so the model's options and the port field start in step with the
    // session.
    for (const Setting setting :
         {Setting::Grid, Setting::CoordinateFormat, Setting::CoordinateDatum, Setting::ProxyPort})
        SettingChanged(setting);
}

void MapPage::SettingChanged(Setting setting)
{
    mapview::ViewOptions& options = m_model->Options();
    switch (setting) {
    case Setting::Grid: options.gridShown = m_session.Boolean(setting); break;
    // Negative stored values are clamped to 0; for example, -1 selects the first format.
    case Setting::CoordinateFormat: options.coordinateFormat = std::max(m_session.Integer(setting), 0); break;
    case Setting::CoordinateDatum: options.displayDatum = std::max(m_session.Integer(setting), 0); break;
    case Setting::ProxyPort:
        // The field keeps what the user typed while it reads as this port.
        if (ParseInt32(m_proxyPortEdit->text().toStdString()) != m_session.Integer(setting))
            m_proxyPortEdit->setText(QString::number(m_session.Integer(setting)));
        // The proxy port does not change what the view draws, so there is no repaint.
        return;
    // Settings not listed here do not affect the model's options.
    default: return;
    }
    m_view->update();
}

// textEdited fires only on user edits, not on the setText in SettingChanged, so the two do not
// loop.
void MapPage::ProxyPortEdited(const QString& text)
{
    const std::string value = text.toStdString();
    const auto port = ParseInt32(value);
    // Text that does not parse, such as "80a", is reported, and the setting keeps its last value
    // while the field keeps the typed text.
    if (!port) {
        m_prompts.Message(window(), FromUtf8(msg::InvalidIntegerValue(value)), FromUtf8(msg::kApplicationName),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    // If SettingChanged follows, the field's text parses to this same port and is left as typed.
    m_session.SetInteger(Setting::ProxyPort, *port);
}

// ---- the view -----------------------------------------------------------------------------

void MapPage::RepaintView()
{
    // Tabs' requests go through the view's scheduled repaint rather than an immediate update.
    m_view->ScheduleRepaint();
}

void MapPage::SelectTileSource(int index)
{
    // Repaints only when the model reports that the selection took effect.
    if (m_model->SelectMapIndex(index)) m_view->update();
}

void MapPage::ReloadTiles()
{
    // Each side is clamped to 1 so a collapsed view never passes a zero size; a false return is
    // reported to the user as a reload during a download.
    if (!m_model->ReloadTiles(std::max(m_view->width(), 1), std::max(m_view->height(), 1))) {
        m_prompts.Message(window(), FromUtf8(msg::kReloadWhileDownloading),
                          FromUtf8(msg::kReloadWhileDownloadingCaption), PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    m_view->update();
}

void MapPage::MarkRegionOnMap()
{
    m_model->SetSelecting(true);
    // Focus goes to the view so that keys pressed while marking a region reach it.
    m_view->setFocus(Qt::OtherFocusReason);
    m_view->update();
}

void MapPage::ShowPointerStatus(double latitude, double longitude)
{
    const mapview::PointerStatus texts =
        mapview::PointerStatusTexts(latitude, longitude, m_model->Options().Style(UserDecimalSeparator()));
    emit PointerStatusChanged(FromUtf8(texts.latitude), FromUtf8(texts.longitude));
}

void MapPage::LoadViewPlace(shell::SettingsStore& store)
{
    // The stored place may change the level and the layer, so the slider and the combo are brought
    // in line afterwards.
    m_model->ApplyState(mapview::ReadViewPlace(store));
    FollowViewLevel();
    // Blocked so that aligning the combo does not call SelectTileSource again for the layer
    // ApplyState already chose.
    const QSignalBlocker block(m_tileSourceCombo);
    m_tileSourceCombo->setCurrentIndex(m_model->MapIndex());
    m_view->update();
}

void MapPage::SaveViewPlace(shell::SettingsStore& store) const
{
    mapview::WriteViewPlace(store, m_model->State());
}

void MapPage::ShowTilesLeft(std::size_t count)
{
    m_tilesLeftLabel->setText(FromUtf8(msg::TilesLeft(count)));
}

void MapPage::SetZoomLevel(int level)
{
    // The label shows the slider's value at once; the model's level changes only when the delay
    // runs out.
    m_zoomLabel->setText(QString::number(level));
    const auto now = m_clock();
    m_levelDelay.Moved(level, now);
    // A deadline already past gives 0 ms, so the timer fires on the next turn; for example, a
    // deadline 300 ms ahead gives start(300), and one 20 ms gone gives start(0).
    m_levelTimer.start(std::max<std::chrono::milliseconds>(*m_levelDelay.Deadline() - now, {}));
}

void MapPage::LevelTimerTick()
{
    const auto now = m_clock();
    // Tick yields a level only when one is due; the label then shows the model's level after
    // SetLevel, not the slider's value.
    if (const std::optional<std::int32_t> level = m_levelDelay.Tick(now, m_model->Level())) {
        m_model->SetLevel(*level);
        m_zoomLabel->setText(QString::number(m_model->Level()));
        m_view->update();
    }
    // A tick that came early waits for the rest of the delay.
    if (const auto deadline = m_levelDelay.Deadline())
        m_levelTimer.start(std::max<std::chrono::milliseconds>(*deadline - now, {}));
    else m_levelTimer.stop();
}

void MapPage::FollowViewLevel()
{
    // The view zoomed by itself, so the delay, the slider and the label take the model's level,
    // and a pending slider move is dropped with the stopped timer.
    m_levelDelay.Follow(m_model->Level());
    m_levelTimer.stop();
    {
        // Without the blocker, setValue would reach SetZoomLevel and start the delay again.
        const QSignalBlocker block(m_zoomSlider);
        m_zoomSlider->setValue(m_model->Level());
    }
    m_zoomLabel->setText(QString::number(m_model->Level()));
}

void MapPage::ShowCustomLayer(tiles::CustomLayer layer, int level, double lon, double lat)
{
    // Any layer other than First is shown as the second custom map.
    const int index = layer == tiles::CustomLayer::First ? kCustomMap1Index : kCustomMap2Index;
    m_model->SelectMapIndex(index);
    m_model->SetMapType(tiles::MapTypeOf(layer));
    {
        // Blocked because the model's map index and type are already set; SelectTileSource would
        // select the index a second time.
        const QSignalBlocker block(m_tileSourceCombo);
        m_tileSourceCombo->setCurrentIndex(index);
    }
    m_model->SetLevelAndCentre(level, lon, lat);
    FollowViewLevel();
    m_view->update();
    emit ShowRequested();
}

// ---- the region compile's progress page ---------------------------------------------------

void MapPage::CompileStarted(JobKind kind)
{
    // Other job kinds leave the view page in place.
    if (kind != JobKind::RegionCompile) return;
    // Clears the count of a previous compile before the first CompileTilesWaiting arrives.
    ShowTilesLeft(0);
    m_pages->setCurrentWidget(m_compileProgressPage);
}

void MapPage::ShowMapView()
{
    m_pages->setCurrentWidget(m_viewPage);
}

} // namespace orvane::gui
