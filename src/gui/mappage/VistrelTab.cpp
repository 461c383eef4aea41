/*
 * Builds the Vistrel side tab: credential fields, a checkable connect button, a last-update label,
 * a user list and an info group. Login and secret are bound to session settings. Any edit to the
 * three fields recolours the secret caption according to whether the secret matches. Connecting
 * copies the credentials and starts a repeating timer, and each tick asks m_schedule whether to
 * start a poll run through m_requests. PollEnded restyles the label, merges the users into the
 * view model and appends new names; choosing a name fills the info labels and centres the view on
 * that user.
 */
#include "mappage/VistrelTab.hpp"

#include "mapview/MapViewModel.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "shell/MakerSite.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "widgets/Named.hpp"
#include "widgets/SettingBindings.hpp"

#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPalette>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane::gui {

namespace {

void Colour(QLabel* label, const Rgb& rgb)
{
    // Only WindowText, the label's text colour, is changed.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(rgb.red, rgb.green, rgb.blue));
    label->setPalette(palette);
}

/// Now in the user's short date and long time format.
QString PollTimeText()
{
    // A default-constructed QLocale uses the application's default locale.
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + u' ' + locale.toString(now.time(), QLocale::LongFormat);
}

} // namespace

VistrelTab::VistrelTab(EditorSession& session, mapview::MapViewModel& view, QWidget* parent)
    : QWidget(parent), m_session(session), m_view(view)
{
    setObjectName(QStringLiteral("vistrelTab"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_loginEdit = Named(new QLineEdit(this), "loginEdit");
    m_passwordEdit = Named(new QLineEdit(this), "passwordEdit");
    // The password is not bound to a setting; it lives only in the field.
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_secretEdit = Named(new QLineEdit(this), "secretEdit", msg::kVistrelSecretHint);
    m_secretEdit->setEchoMode(QLineEdit::Password);
    m_secretLabel = Named(new QLabel(Translated(msg::kSecretCaption), this), "secretLabel", msg::kVistrelSecretHint);
    form->addRow(new QLabel(Translated(msg::kLoginCaption), this), m_loginEdit);
    form->addRow(new QLabel(Translated(msg::kPassCaption), this), m_passwordEdit);
    form->addRow(m_secretLabel, m_secretEdit);
    LabelFormFields(form);
    layout->addLayout(form);
    m_connectButton = Named(new QToolButton(this), "connectButton");
    m_connectButton->setText(Translated(msg::kConnectVistrel));
    m_connectButton->setCheckable(true);
    layout->addWidget(m_connectButton);
    m_lastUpdateLabel = Named(new QLabel(Translated(msg::kVistrelLastUpdate), this), "lastUpdateLabel");
    layout->addWidget(m_lastUpdateLabel);
    m_usersList = Named(new QListWidget(this), "usersList");
    m_usersList->setAccessibleName(tr("Vistrel users"));
    m_usersList->setVisible(false);
    layout->addWidget(m_usersList, 1);
    auto* info = Named(new QGroupBox(Translated(msg::kVistrelInfoCaption), this), "userInfoGroup");
    auto* infoLayout = new QVBoxLayout(info);
    m_userNameLabel = Named(new QLabel(info), "userNameLabel");
    m_userSpeedLabel = Named(new QLabel(info), "userSpeedLabel");
    m_userTimeLabel = Named(new QLabel(info), "userTimeLabel");
    for (QLabel* l : {m_userNameLabel, m_userSpeedLabel, m_userTimeLabel}) infoLayout->addWidget(l);
    layout->addWidget(info);
    layout->addStretch(0);

    BindLineEdit(session, shell::Setting::VistrelLogin, m_loginEdit);
    BindLineEdit(session, shell::Setting::VistrelSecret, m_secretEdit);
    // The password field is included because the secret check takes all three values.
    for (QLineEdit* edit : {m_loginEdit, m_passwordEdit, m_secretEdit})
        connect(edit, &QLineEdit::textChanged, this, &VistrelTab::CheckSecret);
    // Colours the caption once for the values loaded from settings.
    CheckSecret();

    // The timer repeats, and each tick may change its interval to the schedule's current one.
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &VistrelTab::Poll);
    connect(m_connectButton, &QToolButton::clicked, this, &VistrelTab::ToggleConnection);
    // A click re-centres the view even when the current row did not change; a row change also
    // covers keyboard moves.
    connect(m_usersList, &QListWidget::itemClicked, this, &VistrelTab::ShowSelectedUser);
    connect(m_usersList, &QListWidget::currentRowChanged, this, &VistrelTab::ShowSelectedUser);
}

void VistrelTab::CheckSecret()
{
    const bool matches = vistrel::VistrelSecretMatches(
        m_loginEdit->text().toStdString(), m_passwordEdit->text().toStdString(), m_secretEdit->text().toStdString());
    Colour(m_secretLabel, vistrel::SecretColour(matches));
}

void VistrelTab::ToggleConnection()
{
    // A true result means the schedule is now connecting. Credentials are copied now, so later
    // edits affect polls only after reconnecting.
    if (m_schedule.ToggleConnection()) {
        m_login = m_loginEdit->text().toStdString();
        m_password = m_passwordEdit->text().toStdString();
        m_timer.start(static_cast<int>(m_schedule.Interval().count()));
        m_view.Options().usersShown = true;
        m_usersList->setVisible(true);
    } else {
        m_timer.stop();
        m_view.Options().usersShown = false;
        m_usersList->setVisible(false);
    }
    // The button's checked state follows the schedule rather than the click itself.
    m_connectButton->setChecked(m_schedule.Connected());
    emit RepaintRequested();
}

void VistrelTab::Poll()
{
    const bool start = m_schedule.TimerFired();
    // The interval is refreshed on every tick, even when no poll starts.
    if (m_timer.isActive()) m_timer.setInterval(static_cast<int>(m_schedule.Interval().count()));
    if (!start) return;
    m_requests.Run<vistrel::VistrelPollResult>(
        [makeClient = m_session.Services().MakeHttpClient, base = vistrel::VistrelBaseAddress(shell::MakerSite()),
         login = m_login, password = m_password](const ShortRequests::StopFlag& stop) {
            vistrel::VistrelPollResult result;
            if (std::unique_ptr<HttpClient> client = makeClient ? makeClient() : nullptr)
                result = vistrel::FetchVistrelUsers(*client, base, login, password, &stop);
            else result.failed = true;
            return result;
        },
        [this](vistrel::VistrelPollResult result) { PollEnded(result); });
}

void VistrelTab::PollEnded(const vistrel::VistrelPollResult& result)
{
    // The schedule is told first, so the next tick sees that the poll has ended.
    m_schedule.PollEnded();
    const vistrel::LastUpdateLook look = vistrel::LookAfterPoll(result);
    Colour(m_lastUpdateLabel, look.colour);
    m_lastUpdateLabel->setToolTip(FromUtf8(look.hint));
    if (look.showsPollTime) m_lastUpdateLabel->setText(PollTimeText());
    // A failed poll leaves the users, the list and the info labels as they were.
    if (!result.failed) {
        mapview::ViewUsers& users = m_view.Users();
        users.UpdateUsers(result.users);
        // One insertion for all new names: the list box lays itself out once.
        QStringList names;
        // Only names beyond the current row count are appended. Row i stays user i, which
        // ShowSelectedUser relies on.
        for (const std::string& name : users.NamesAfter(static_cast<std::size_t>(m_usersList->count())))
            names << FromUtf8(name);
        m_usersList->addItems(names);
        ShowSelectedUser();
        emit RepaintRequested();
    }
    emit PollShown();
}

void VistrelTab::ShowSelectedUser()
{
    const int row = m_usersList->currentRow();
    const mapview::ViewUsers& users = m_view.Users();
    // No current row (-1) or a row past the known users leaves the labels unchanged.
    if (row < 0 || static_cast<std::size_t>(row) >= users.UserCount()) return;
    const vistrel::VistrelUser& user = users.UserAt(static_cast<std::size_t>(row));
    m_userNameLabel->setText(FromUtf8(user.Name));
    m_userSpeedLabel->setText(FromUtf8(vistrel::VistrelSpeedText(user.Speed)));
    m_userTimeLabel->setText(FromUtf8(user.TimeText));
    // Keeps the current level and moves only the centre onto the user.
    m_view.SetLevelAndCentre(m_view.Level(), user.Lon, user.Lat);
    emit RepaintRequested();
}

} // namespace orvane::gui
