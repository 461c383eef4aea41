/*
 * Two defences for the automation connection. One call raises libdbus's limits on received bytes
 * and file descriptors on the raw connection. A virtual object registered at the automation path
 * measures the longest string in each incoming method call, answers an over-long call itself with
 * InvalidArgs, and hands everything else, and every introspection, to the wrapped object. The
 * guard holds that object by reference, so the object must outlive it; the start code makes it the
 * guard's parent.
 */
#include "dbus/BusGuard.hpp"

#include "automation/AutomationRules.hpp"
#include "util/msg/Automation.hpp"

#include <QByteArray>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QStringList>
#include <QVariant>

#include <dbus/dbus.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace orvane::gui {

namespace {

/// The longest string in an argument: strings, object paths, signatures,
/// byte arrays and string lists, also inside variants. A structure or
/// dictionary (QDBusArgument) counts 0: no member takes one, so the object
/// refuses it unread.
qsizetype LongestString(const QVariant& value)
{
    // Each branch tests the exact metatype, and an unlisted type counts 0. Variants recurse, so a
    // string inside a variant is measured too.
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>()) return value.toString().size();
    if (type == QMetaType::fromType<QByteArray>()) return value.toByteArray().size();
    if (type == QMetaType::fromType<QDBusObjectPath>()) return qvariant_cast<QDBusObjectPath>(value).path().size();
    if (type == QMetaType::fromType<QDBusSignature>()) return qvariant_cast<QDBusSignature>(value).signature().size();
    if (type == QMetaType::fromType<QDBusVariant>()) return LongestString(qvariant_cast<QDBusVariant>(value).variant());
    if (type == QMetaType::fromType<QStringList>()) {
        // For a list the longest item counts: "ab" and "abcde" give 5.
        qsizetype longest = 0;
        for (const QString& item : value.toStringList()) longest = std::max(longest, item.size());
        return longest;
    }
    return 0;
}

} // namespace

void KeepBusReadingOnItsThread(const QDBusConnection& bus)
{
    // internalPointer exposes the libdbus connection under Qt's; when it is null nothing is
    // changed.
    auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
    if (connection == nullptr) return;
    // The largest long value for both the byte limit and the descriptor limit, so neither limit
    // can be reached.
    dbus_connection_set_max_received_size(connection, std::numeric_limits<long>::max());
    dbus_connection_set_max_received_unix_fds(connection, std::numeric_limits<long>::max());
}

OversizedArgumentGuard::OversizedArgumentGuard(QDBusVirtualObject& object, QDBusConnection connection, QObject* parent)
    : QDBusVirtualObject(parent), m_object(object), m_connection(std::move(connection))
{}

OversizedArgumentGuard::~OversizedArgumentGuard()
{
    // Only a guard whose registration succeeded unregisters, so a guard that lost the path never
    // removes the object that holds it.
    if (m_registered)
        m_connection.unregisterObject(QString::fromLatin1(automation::kObjectPath.data(),
                                                          static_cast<qsizetype>(automation::kObjectPath.size())));
}

bool OversizedArgumentGuard::RegisterObject()
{
    // SingleNode registers the guard for this exact path only, not for the paths below it.
    m_registered = m_connection.registerVirtualObject(
        QString::fromLatin1(automation::kObjectPath.data(), static_cast<qsizetype>(automation::kObjectPath.size())),
        this, QDBusConnection::SingleNode);
    return m_registered;
}

QString OversizedArgumentGuard::introspect(const QString& path) const
{
    // Introspection passes straight to the wrapped object, so clients see the object's interface
    // and not the guard's.
    return m_object.introspect(path);
}

bool OversizedArgumentGuard::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Only method calls are measured; signals, replies and errors always pass through.
    if (message.type() == QDBusMessage::MethodCallMessage) {
        qsizetype longest = 0;
        // The maximum over all arguments: a 1-character string and a 10-character object path give
        // 10.
        for (const QVariant& argument : message.arguments()) longest = std::max(longest, LongestString(argument));
        // Strictly greater, so a string exactly at the limit still reaches the object.
        if (longest > automation::kMaxAutomationStringLength) {
            // A call marked as needing no reply is dropped without an answer.
            if (message.isReplyRequired()) {
                const std::string text = msg::AutomationArgumentTooLong(message.member().toStdString(), longest,
                                                                        automation::kMaxAutomationStringLength);
                m_connection.send(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(text)));
            }
            // Returning true tells Qt the message is handled, so the wrapped object never receives
            // it.
            return true;
        }
    }
    return m_object.handleMessage(message, connection);
}

} // namespace orvane::gui
