#include "mappage/VistrelTab.hpp"

#include "mappage/MapPage.hpp"
#include "shell/MakerSite.hpp"
#include "window/CoreServices.hpp"
#include "window/Texts.hpp"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMetaObject>
#include <QPalette>
#include <QToolButton>

namespace orvane::gui {

namespace {

void Colour(QLabel* label, const Rgb& rgb)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(rgb.red, rgb.green, rgb.blue));
    label->setPalette(palette);
}

/// Now in the user's short date and long time format.
QString PollTimeText()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + u' ' + locale.toString(now.time(), QLocale::LongFormat);
}

} // namespace

VistrelTab::VistrelTab(MapPage& page, CoreServices& services) : QObject(&page), m_page(page), m_services(services)
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &VistrelTab::Poll);
    connect(page.connectButton, &QToolButton::clicked, this, &VistrelTab::ToggleConnection);
    connect(page.usersList, &QListWidget::itemClicked, this, &VistrelTab::ShowSelectedUser);
    connect(page.usersList, &QListWidget::currentRowChanged, this, &VistrelTab::ShowSelectedUser);
}

VistrelTab::~VistrelTab()
{
    m_cancel = true;
    StopWorker();
}

void VistrelTab::StopWorker()
{
    if (m_worker.joinable()) m_worker.join();
}

void VistrelTab::ToggleConnection()
{
    mapview::MapViewModel& model = m_page.Model();
    if (m_schedule.ToggleConnection()) {
        m_login = m_page.loginEdit->text().toStdString();
        m_password = m_page.passwordEdit->text().toStdString();
        m_timer.start(static_cast<int>(m_schedule.Interval().count()));
        model.Options().usersShown = true;
        m_page.usersList->setVisible(true);
    } else {
        m_timer.stop();
        model.Options().usersShown = false;
        m_page.usersList->setVisible(false);
    }
    m_page.connectButton->setChecked(m_schedule.Connected());
    m_page.RepaintView();
}

void VistrelTab::Poll()
{
    const bool start = m_schedule.TimerFired();
    if (m_timer.isActive()) m_timer.setInterval(static_cast<int>(m_schedule.Interval().count()));
    if (!start) return;
    StopWorker(); // the previous request has ended: its result came back
    m_cancel = false;
    const HttpClientFactory makeClient = m_services.MakeHttpClient;
    m_worker = std::thread([this, makeClient, base = vistrel::VistrelBaseAddress(shell::MakerSite()), login = m_login,
                            password = m_password] {
        vistrel::VistrelPollResult result;
        if (std::unique_ptr<HttpClient> client = makeClient ? makeClient() : nullptr)
            result = vistrel::FetchVistrelUsers(*client, base, login, password, &m_cancel);
        else result.failed = true;
        QMetaObject::invokeMethod(
            this, [this, result] { PollEnded(result); }, Qt::QueuedConnection);
    });
}

void VistrelTab::PollEnded(const vistrel::VistrelPollResult& result)
{
    StopWorker();
    m_schedule.PollEnded();
    const vistrel::LastUpdateLook look = vistrel::LookAfterPoll(result);
    QLabel* label = m_page.lastUpdateLabel;
    Colour(label, look.colour);
    label->setToolTip(FromUtf8(look.hint));
    if (look.showsPollTime) label->setText(PollTimeText());
    if (!result.failed) {
        mapview::ViewUsers& users = m_page.Model().Users();
        users.UpdateUsers(result.users);
        QListWidget* list = m_page.usersList;
        for (const std::string& name : users.NamesAfter(static_cast<std::size_t>(list->count())))
            list->addItem(FromUtf8(name));
        ShowSelectedUser();
        m_page.RepaintView();
    }
    emit PollShown();
}

void VistrelTab::ShowSelectedUser()
{
    const int row = m_page.usersList->currentRow();
    const mapview::ViewUsers& users = m_page.Model().Users();
    if (row < 0 || static_cast<std::size_t>(row) >= users.UserCount()) return;
    const vistrel::VistrelUser& user = users.UserAt(static_cast<std::size_t>(row));
    m_page.userNameLabel->setText(FromUtf8(user.Name));
    m_page.userSpeedLabel->setText(FromUtf8(vistrel::VistrelSpeedText(user.Speed)));
    m_page.userTimeLabel->setText(FromUtf8(user.TimeText));
    mapview::MapViewModel& model = m_page.Model();
    model.SetLevelAndCentre(model.Level(), user.Lon, user.Lat);
    m_page.RepaintView();
}

} // namespace orvane::gui
