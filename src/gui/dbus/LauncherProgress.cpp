/*
 * Turns the session's job events into the dock's progress signal. Each conversion percentage
 * becomes a visible progress fraction, and the end of any job hides the bar again. The properties
 * of every signal are kept for LastProperties.
 */
#include "dbus/LauncherProgress.hpp"

#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "shell/FileTypeRegistration.hpp"

#include <QDBusConnection>
#include <QDBusMessage>

namespace orvane::gui {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
// Any object path will do; this one is the docks' custom.
constexpr const char* kObjectPath = "/com/canonical/unity/launcherentry/orvane_editor";

} // namespace

QString LauncherApplicationUri()
{
    return QStringLiteral("application://") + FromUtf8(shell::DesktopId()) + QStringLiteral(".desktop");
}

LauncherProgress::LauncherProgress(EditorSession& session, QObject* parent) : QObject(parent)
{
    connect(&session, &EditorSession::ConversionProgressed, this, [this](int percent) { ShowPercent(percent); });
    connect(&session, &EditorSession::JobRunningChanged, this, [this](bool running) {
        if (!running) Hide();
    });
}

void LauncherProgress::ShowPercent(int percent)
{
    // Division by 100.0 rather than 100 keeps the fraction: 45 gives 0.45, where integer division
    // would give 0.
    Send({{QStringLiteral("progress"), percent / 100.0}, {QStringLiteral("progress-visible"), true}});
}

void LauncherProgress::Hide()
{
    // m_last stays empty until the first Send, so a job that ends before any progress was shown
    // sends no signal.
    if (m_last.isEmpty()) return; // never shown
    Send({{QStringLiteral("progress"), 0.0}, {QStringLiteral("progress-visible"), false}});
}

void LauncherProgress::Send(const QVariantMap& properties)
{
    // Recorded before the bus check, so LastProperties reports the last requested state even when
    // there is no session bus.
    m_last = properties;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage update = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
                                                     QStringLiteral("Update"));
    update << LauncherApplicationUri() << properties;
    bus.send(update);
}

} // namespace orvane::gui
