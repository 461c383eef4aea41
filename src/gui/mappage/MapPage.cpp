#include "mappage/MapPage.hpp"

#include "mappage/CompileTab.hpp"
#include "mappage/GpsTab.hpp"
#include "mappage/MapView.hpp"
#include "mappage/VistrelTab.hpp"
#include "mapview/StatusTexts.hpp"
#include "mapview/ViewPlace.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "util/msg/MapControls.hpp"
#include "vistrel/VistrelClient.hpp"
#include "vistrel/VistrelPolling.hpp"
#include "window/CoreServices.hpp"
#include "window/Prompts.hpp"
#include "window/Texts.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane::gui {

namespace {

constexpr int kSideTabsWidth = 180;
constexpr int kCustomMap1Index = 7;
constexpr int kCustomMap2Index = 8;

char UserDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode()) : '.';
}

std::chrono::milliseconds SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

template <class Widget>
Widget* Named(Widget* widget, const char* name, std::string_view hint = {})
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!hint.empty()) widget->setToolTip(ToolTipOf(hint));
    return widget;
}

QCheckBox* MakeCheck(std::string_view caption, std::string_view hint, const char* name, QWidget* parent)
{
    return Named(new QCheckBox(FromUtf8(caption), parent), name, hint);
}

QToolButton* MakeToolButton(const QString& text, std::string_view hint, const char* name, QWidget* parent)
{
    auto* button = Named(new QToolButton(parent), name, hint);
    button->setText(text);
    return button;
}

QLabel* MakeLabel(std::string_view text, QWidget* parent)
{
    return new QLabel(FromUtf8(text), parent);
}

} // namespace

MapPage::MapPage(CoreServices& services, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_services(services), m_prompts(prompts),
      m_model(std::make_unique<mapview::MapViewModel>(services.TileContext()))
{
    setObjectName(QStringLiteral("mapPage"));
    pages = Named(new QStackedWidget(this), "mapPages");

    auto* viewPage = new QWidget(pages);
    viewPage->setObjectName(QStringLiteral("mapViewPage"));
    auto* viewLayout = new QVBoxLayout(viewPage);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    viewLayout->addWidget(MakeStrip());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    mapPanel = Named(new QFrame(viewPage), "mapPanel");
    mapPanel->setFrameShape(QFrame::StyledPanel);
    mapPanel->setMinimumSize(200, 200);
    view = new MapView(*m_model, prompts, mapPanel);
    auto* panelLayout = new QVBoxLayout(mapPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(view);
    body->addWidget(mapPanel, 1);
    sideTabs = Named(new QTabWidget(viewPage), "mapSideTabs");
    sideTabs->addTab(MakeCompileTab(), FromUtf8(msg::kCompileTab));
    sideTabs->addTab(MakeSettingsTab(), FromUtf8(msg::kSettingsTab));
    sideTabs->addTab(MakeGpsTab(), FromUtf8(msg::kGpsTab));
    sideTabs->addTab(MakeVistrelTab(), FromUtf8(msg::kVistrelTab));
    // 180 pixels, or what the four tab captions need in the desktop's font.
    sideTabs->setFixedWidth(std::max(kSideTabsWidth, sideTabs->tabBar()->sizeHint().width() + 4));
    body->addWidget(sideTabs);
    viewLayout->addLayout(body, 1);
    pages->addWidget(viewPage);
    pages->addWidget(MakeCompileProgressPage());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);

    m_clock = SteadyNow;
    m_levelTimer.setSingleShot(true);
    connect(&m_levelTimer, &QTimer::timeout, this, &MapPage::LevelTimerTick);
    // Until a stored place says otherwise: level 1 on the first selector
    // item's layer.
    m_model->SelectMapIndex(m_model->MapIndex());
    FollowViewLevel();
    tileSourceCombo->setCurrentIndex(m_model->MapIndex());

    connect(zoomSlider, &QSlider::valueChanged, this, &MapPage::SetZoomLevel);
    connect(tileSourceCombo, &QComboBox::currentIndexChanged, this, &MapPage::SelectTileSource);
    connect(scaleCheck, &QCheckBox::toggled, this, &MapPage::SetScaleShown);
    connect(tilesCheck, &QCheckBox::toggled, this, &MapPage::SetTileBordersShown);
    connect(reloadButton, &QToolButton::clicked, this, &MapPage::ReloadTiles);
    connect(setOnMapButton, &QPushButton::clicked, this, &MapPage::MarkRegionOnMap);
    connect(view, &MapView::RegionMarked, this, &MapPage::RegionMarked);
    connect(view, &MapView::PointerMoved, this, &MapPage::ShowPointerStatus);
    connect(view, &MapView::LevelZoomed, this, &MapPage::FollowViewLevel);
    connect(onlineCheck, &QCheckBox::toggled, this, &MapPage::SetOnlineMode);
    connect(gridCheck, &QCheckBox::toggled, this, &MapPage::SetGridShown);
    connect(coordinateFormatCombo, &QComboBox::currentIndexChanged, this, &MapPage::SetCoordinateFormat);
    connect(coordinateDatumCombo, &QComboBox::currentIndexChanged, this, &MapPage::SetCoordinateDatum);
    connect(proxyPasswordEdit, &QLineEdit::textEdited, this, &MapPage::ProxyPasswordEdited);
    connect(proxyPortEdit, &QLineEdit::textEdited, this, &MapPage::ProxyPortEdited);
    connect(proxyServerEdit, &QLineEdit::textEdited, this, &MapPage::ProxyServerEdited);
    connect(proxyUserEdit, &QLineEdit::textEdited, this, &MapPage::ProxyUserEdited);
    connect(loginEdit, &QLineEdit::textChanged, this, &MapPage::CheckSecret);
    connect(passwordEdit, &QLineEdit::textChanged, this, &MapPage::CheckSecret);
    connect(secretEdit, &QLineEdit::textChanged, this, &MapPage::CheckSecret);
    CheckSecret();

    m_compileTab = new CompileTab(*this, services, prompts);
    m_gpsTab = new GpsTab(*this, prompts);
    m_vistrelTab = new VistrelTab(*this, services);
}

MapPage::~MapPage()
{
    // Their threads end before the view model and the widgets go.
    delete m_vistrelTab;
    delete m_gpsTab;
    delete m_compileTab;
    // The view refers to the model, which goes before the child widgets do.
    delete view;
    view = nullptr;
}

QWidget* MapPage::MakeStrip()
{
    auto* strip = Named(new QFrame(this), "mapStrip");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    zoomSlider = Named(new QSlider(Qt::Horizontal, strip), "zoomSlider");
    zoomSlider->setRange(mapview::kMinViewLevel, mapview::kMaxViewLevel);
    zoomSlider->setPageStep(1);
    zoomSlider->setTickPosition(QSlider::TicksBelow);
    zoomSlider->setMinimumWidth(150);
    zoomLabel = Named(new QLabel(strip), "zoomLabel");
    zoomLabel->setMinimumWidth(20);
    tileSourceCombo = Named(new QComboBox(strip), "tileSourceCombo");
    for (std::string_view item : msg::kTileSourceItems) tileSourceCombo->addItem(FromUtf8(item));
    reloadButton = MakeToolButton(FromUtf8(msg::kReloadCaption), msg::kReloadHint, "reloadButton", strip);
    onlineCheck = MakeCheck(msg::kOnlineCaption, msg::kOnlineHint, "onlineCheck", strip);
    onlineCheck->setChecked(true);
    scaleCheck = MakeCheck(msg::kScaleCaption, msg::kScaleHint, "scaleCheck", strip);
    gridCheck = MakeCheck(msg::kGridCaption, msg::kGridHint, "gridCheck", strip);
    tilesCheck = MakeCheck(msg::kTilesCaption, msg::kTilesHint, "tilesCheck", strip);
    row->addWidget(zoomSlider);
    row->addWidget(zoomLabel);
    row->addWidget(tileSourceCombo);
    row->addWidget(reloadButton);
    for (QCheckBox* check : {onlineCheck, scaleCheck, gridCheck, tilesCheck}) row->addWidget(check);
    row->addStretch(1);
    return strip;
}

QWidget* MapPage::MakeCompileTab()
{
    auto* tab = Named(new QWidget, "compileTab");
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    auto makeCorner = [&](std::string_view caption, const char* groupName, QLineEdit*& lat, const char* latName,
                          QLineEdit*& lon, const char* lonName) {
        auto* group = Named(new QGroupBox(FromUtf8(caption), tab), groupName);
        auto* form = new QFormLayout(group);
        lat = Named(new QLineEdit(group), latName, msg::kLatHint);
        lon = Named(new QLineEdit(group), lonName, msg::kLonHint);
        form->addRow(MakeLabel(msg::kLatCaption, group), lat);
        form->addRow(MakeLabel(msg::kLonCaption, group), lon);
        layout->addWidget(group);
    };
    makeCorner(msg::kTopLeftCornerCaption, "topLeftGroup", topLatEdit, "topLatEdit", leftLonEdit, "leftLonEdit");
    makeCorner(msg::kBottomRightCornerCaption, "bottomRightGroup", bottomLatEdit, "bottomLatEdit", rightLonEdit,
               "rightLonEdit");
    setOnMapButton = Named(new QPushButton(FromUtf8(msg::kSetOnMapCaption), tab), "setOnMapButton", msg::kSetOnMapHint);
    layout->addWidget(setOnMapButton);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->addWidget(MakeLabel(msg::kMapZoomCaption, tab));
    compileLevelSpin = Named(new QSpinBox(tab), "compileLevelSpin", msg::kMapZoomHint);
    compileLevelSpin->setRange(mapview::kMinViewLevel, mapview::kMaxViewLevel);
    compileLevelSpin->setValue(10);
    zoomRow->addWidget(compileLevelSpin);
    layout->addLayout(zoomRow);
    layout->addWidget(MakeLabel(msg::kMapDimensionCaption, tab));
    mapDimensionLabel = Named(new QLabel(FromUtf8(msg::kMapDimInitial), tab), "mapDimensionLabel");
    layout->addWidget(mapDimensionLabel);
    layout->addWidget(MakeLabel(msg::kTileCountCaption, tab));
    tileCountLabel = Named(new QLabel(FromUtf8(msg::kTileCountInitial), tab), "tileCountLabel");
    layout->addWidget(tileCountLabel);
    auto* listButtons = new QHBoxLayout;
    addRegionButton = MakeToolButton(FromUtf8(msg::kAddRegionCaption), msg::kAddRegionHint, "addRegionButton", tab);
    deleteRegionButton =
        MakeToolButton(FromUtf8(msg::kDeleteRegionCaption), msg::kDeleteRegionHint, "deleteRegionButton", tab);
    savePlanButton = MakeToolButton({}, msg::kSavePlanHint, "savePlanButton", tab);
    savePlanButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    openPlanButton = MakeToolButton({}, msg::kOpenPlanHint, "openPlanButton", tab);
    openPlanButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    for (QToolButton* b : {addRegionButton, deleteRegionButton, savePlanButton, openPlanButton})
        listButtons->addWidget(b);
    listButtons->addStretch(1);
    layout->addLayout(listButtons);
    compileList = Named(new QListWidget(tab), "compileList", msg::kCompileListHint);
    layout->addWidget(compileList, 1);
    compileMapButton =
        Named(new QPushButton(FromUtf8(msg::kCompileMapCaption), tab), "compileMapButton", msg::kCompileMapHint);
    compileMapButton->setEnabled(false); // enabled while the compile list is not empty
    layout->addWidget(compileMapButton);
    return tab;
}

QWidget* MapPage::MakeSettingsTab()
{
    auto* tab = Named(new QWidget, "settingsTab");
    auto* form = new QFormLayout(tab);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    proxyPasswordEdit = Named(new QLineEdit(tab), "proxyPasswordEdit");
    proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    proxyPortEdit = Named(new QLineEdit(QStringLiteral("0"), tab), "proxyPortEdit");
    proxyServerEdit = Named(new QLineEdit(tab), "proxyServerEdit");
    proxyUserEdit = Named(new QLineEdit(tab), "proxyUserEdit");
    form->addRow(MakeLabel(msg::kProxyPasswordCaption, tab), proxyPasswordEdit);
    form->addRow(MakeLabel(msg::kProxyPortCaption, tab), proxyPortEdit);
    form->addRow(MakeLabel(msg::kProxyServerCaption, tab), proxyServerEdit);
    form->addRow(MakeLabel(msg::kProxyUserCaption, tab), proxyUserEdit);
    coordinateFormatCombo = Named(new QComboBox(tab), "coordinateFormatCombo");
    for (std::string_view item : msg::kCoordinateFormatItems) coordinateFormatCombo->addItem(FromUtf8(item));
    coordinateDatumCombo = Named(new QComboBox(tab), "coordinateDatumCombo");
    for (std::string_view item : msg::kCoordinateDatumItems) coordinateDatumCombo->addItem(FromUtf8(item));
    form->addRow(coordinateFormatCombo);
    form->addRow(coordinateDatumCombo);
    return tab;
}

QWidget* MapPage::MakeGpsTab()
{
    auto* tab = Named(new QWidget, "gpsTab");
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(MakeLabel(msg::kGpsPortCaption, tab));
    gpsPortEdit = Named(new QLineEdit(FromUtf8(msg::kGpsPortInitial), tab), "gpsPortEdit");
    layout->addWidget(gpsPortEdit);
    gpsButton = Named(new QPushButton(FromUtf8(msg::kGpsOnOffCaption), tab), "gpsButton");
    layout->addWidget(gpsButton);
    layout->addStretch(1);
    return tab;
}

QWidget* MapPage::MakeVistrelTab()
{
    auto* tab = Named(new QWidget, "vistrelTab");
    auto* layout = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    loginEdit = Named(new QLineEdit(tab), "loginEdit");
    passwordEdit = Named(new QLineEdit(tab), "passwordEdit");
    passwordEdit->setEchoMode(QLineEdit::Password);
    secretEdit = Named(new QLineEdit(tab), "secretEdit", msg::kVistrelSecretHint);
    secretEdit->setEchoMode(QLineEdit::Password);
    secretLabel = Named(new QLabel(FromUtf8(msg::kSecretCaption), tab), "secretLabel", msg::kVistrelSecretHint);
    form->addRow(MakeLabel(msg::kLoginCaption, tab), loginEdit);
    form->addRow(MakeLabel(msg::kPassCaption, tab), passwordEdit);
    form->addRow(secretLabel, secretEdit);
    layout->addLayout(form);
    connectButton = MakeToolButton(FromUtf8(msg::kConnectVistrel), {}, "connectButton", tab);
    connectButton->setCheckable(true);
    layout->addWidget(connectButton);
    lastUpdateLabel = Named(new QLabel(FromUtf8(msg::kVistrelLastUpdate), tab), "lastUpdateLabel");
    layout->addWidget(lastUpdateLabel);
    usersList = Named(new QListWidget(tab), "usersList");
    usersList->setVisible(false);
    layout->addWidget(usersList, 1);
    auto* info = Named(new QGroupBox(FromUtf8(msg::kVistrelInfoCaption), tab), "userInfoGroup");
    auto* infoLayout = new QVBoxLayout(info);
    userNameLabel = Named(new QLabel(info), "userNameLabel");
    userSpeedLabel = Named(new QLabel(info), "userSpeedLabel");
    userTimeLabel = Named(new QLabel(info), "userTimeLabel");
    for (QLabel* l : {userNameLabel, userSpeedLabel, userTimeLabel}) infoLayout->addWidget(l);
    layout->addWidget(info);
    layout->addStretch(0);
    return tab;
}

QWidget* MapPage::MakeCompileProgressPage()
{
    auto* page = Named(new QWidget(this), "compileProgressPage");
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* group = Named(new QGroupBox(FromUtf8(msg::kCompileStatusCaption), page), "compileStatusGroup");
    auto* row = new QHBoxLayout(group);
    row->addWidget(MakeLabel(msg::kTilesToDownloadCaption, group));
    tilesLeftLabel = Named(new QLabel(group), "tilesLeftLabel");
    row->addWidget(tilesLeftLabel);
    compileCancelButton = Named(new QPushButton(FromUtf8(msg::kCancelCaption), group), "compileCancelButton");
    compileCancelButton->setShortcut(Qt::Key_Escape);
    row->addWidget(compileCancelButton);
    layout->addWidget(group, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return page;
}

void MapPage::SetProxy(const HttpProxy& proxy)
{
    m_proxy = proxy;
    proxyPasswordEdit->setText(FromUtf8(proxy.password));
    proxyPortEdit->setText(QString::number(proxy.port));
    proxyServerEdit->setText(FromUtf8(proxy.server));
    proxyUserEdit->setText(FromUtf8(proxy.user));
    PublishProxy();
}

void MapPage::PublishProxy()
{
    m_services.Downloads().SetProxySettings(m_proxy);
}

void MapPage::ProxyPasswordEdited(const QString& text)
{
    m_proxy.password = text.toStdString();
    PublishProxy();
}

void MapPage::ProxyPortEdited(const QString& text)
{
    const std::string value = text.toStdString();
    const auto port = ParseInt32(value);
    if (!port) {
        m_prompts.Message(window(), FromUtf8(msg::InvalidIntegerValue(value)), FromUtf8(msg::kApplicationName),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    m_proxy.port = *port;
    PublishProxy();
}

void MapPage::ProxyServerEdited(const QString& text)
{
    m_proxy.server = text.toStdString();
    PublishProxy();
}

void MapPage::ProxyUserEdited(const QString& text)
{
    m_proxy.user = text.toStdString();
    PublishProxy();
}

void MapPage::RepaintView()
{
    view->ScheduleRepaint();
}

void MapPage::SetOnlineMode(bool online)
{
    m_services.Downloads().SetOnlineMode(online);
}

void MapPage::SetGridShown(bool shown)
{
    m_model->Options().gridShown = shown;
    view->update();
}

void MapPage::SetScaleShown(bool shown)
{
    m_model->Options().scaleShown = shown;
    view->update();
}

void MapPage::SetTileBordersShown(bool shown)
{
    m_model->SetTileBordersShown(shown);
    view->update();
}

void MapPage::SetCoordinateFormat(int item)
{
    m_model->Options().coordinateFormat = item < 0 ? 0 : item;
    view->update();
}

void MapPage::SetCoordinateDatum(int item)
{
    m_model->Options().displayDatum = item < 0 ? 0 : item;
    view->update();
}

void MapPage::SelectTileSource(int index)
{
    if (m_model->SelectMapIndex(index)) view->update();
}

void MapPage::ReloadTiles()
{
    if (!m_model->ReloadTiles(std::max(view->width(), 1), std::max(view->height(), 1))) {
        m_prompts.Message(window(), FromUtf8(msg::kReloadWhileDownloading),
                          FromUtf8(msg::kReloadWhileDownloadingCaption), PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    view->update();
}

void MapPage::MarkRegionOnMap()
{
    m_model->SetSelecting(true);
    view->setFocus(Qt::OtherFocusReason);
    view->update();
}

void MapPage::ShowPointerStatus(double latitude, double longitude)
{
    const mapview::PointerStatus texts =
        mapview::PointerStatusTexts(latitude, longitude, m_model->Options().Style(UserDecimalSeparator()));
    emit PointerStatusChanged(FromUtf8(texts.latitude), FromUtf8(texts.longitude));
}

void MapPage::LoadViewPlace(shell::SettingsStore& store)
{
    m_model->ApplyState(mapview::ReadViewPlace(store));
    FollowViewLevel();
    const QSignalBlocker block(tileSourceCombo);
    tileSourceCombo->setCurrentIndex(m_model->MapIndex());
    view->update();
}

void MapPage::SaveViewPlace(shell::SettingsStore& store) const
{
    mapview::WriteViewPlace(store, m_model->State());
}

void MapPage::CheckSecret()
{
    const bool matches = vistrel::VistrelSecretMatches(
        loginEdit->text().toStdString(), passwordEdit->text().toStdString(), secretEdit->text().toStdString());
    const Rgb colour = vistrel::SecretColour(matches);
    QPalette palette = secretLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    secretLabel->setPalette(palette);
}

void MapPage::SetZoomLevel(int level)
{
    zoomLabel->setText(QString::number(level));
    const auto now = m_clock();
    m_levelDelay.Moved(level, now);
    m_levelTimer.start(std::max<std::chrono::milliseconds>(*m_levelDelay.Deadline() - now, {}));
}

void MapPage::LevelTimerTick()
{
    const auto now = m_clock();
    if (const std::optional<std::int32_t> level = m_levelDelay.Tick(now, m_model->Level())) {
        m_model->SetLevel(*level);
        zoomLabel->setText(QString::number(m_model->Level()));
        view->update();
    }
    // A tick that came early waits for the rest of the delay.
    if (const auto deadline = m_levelDelay.Deadline())
        m_levelTimer.start(std::max<std::chrono::milliseconds>(*deadline - now, {}));
    else m_levelTimer.stop();
}

void MapPage::FollowViewLevel()
{
    m_levelDelay.Follow(m_model->Level());
    m_levelTimer.stop();
    {
        const QSignalBlocker block(zoomSlider);
        zoomSlider->setValue(m_model->Level());
    }
    zoomLabel->setText(QString::number(m_model->Level()));
}

void MapPage::ShowCustomLayer(tiles::CustomLayer layer, int level, double lon, double lat)
{
    const int index = layer == tiles::CustomLayer::First ? kCustomMap1Index : kCustomMap2Index;
    m_model->SelectMapIndex(index);
    m_model->SetMapType(tiles::MapTypeOf(layer));
    {
        const QSignalBlocker block(tileSourceCombo);
        tileSourceCombo->setCurrentIndex(index);
    }
    m_model->SetLevelAndCentre(level, lon, lat);
    FollowViewLevel();
    view->update();
    emit ShowRequested();
}

} // namespace orvane::gui
