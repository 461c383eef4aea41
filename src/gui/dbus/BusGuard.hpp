#pragma once

// What keeps the automation object answering whatever a client sends: the
// session connection keeps reading on its own thread however much a call
// weighs, and a guard in front of the object refuses string arguments
// longer than any real one before the object keeps or shows them.

#include <QDBusConnection>
#include <QDBusVirtualObject>

namespace orvane::gui {

/// libdbus stops reading a connection while the messages it received and
/// that are still referenced weigh more than 63 MiB, and reads on once they
/// are freed: from inside dbus_message_unref, on whichever thread drops the
/// last reference. QtDBus hands each call to the window's thread and forgets
/// it, so that thread often drops the last reference; libdbus then switches
/// reading back on from there, through Qt's socket notifier of the
/// connection's thread, which Qt refuses ("Socket notifiers cannot be
/// enabled or disabled from another thread"): the connection never reads
/// again, and the program stops answering for good, Peer.Ping included.
/// This lifts that limit out of reach, so libdbus never switches reading off
/// and nothing has to switch it back on. What is read goes to the window's
/// thread at once, which takes calls between its own events and never
/// blocks for long (jobs run on worker threads); the guard below drops an
/// oversized call as soon as it is taken, and one message is at most what
/// the bus daemon lets through.
void KeepBusReadingOnItsThread(const QDBusConnection& bus);

/// Stands at the object path in front of `object`: a method call carrying
/// a string (also in a variant, a list or an object path) longer than
/// kMaxAutomationStringLength is answered with InvalidArgs and never
/// reaches `object`; every other message, and introspection, go to it.
class OversizedArgumentGuard final : public QDBusVirtualObject {
    Q_OBJECT

public:
    OversizedArgumentGuard(QDBusVirtualObject& object, QDBusConnection connection, QObject* parent = nullptr);
    /// Takes the path off the connection when it holds it.
    ~OversizedArgumentGuard() override;

    /// Puts the guard at /AutoApplication; false when the path is taken.
    bool RegisterObject();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusVirtualObject& m_object;
    QDBusConnection m_connection;
    bool m_registered = false;
};

} // namespace orvane::gui
