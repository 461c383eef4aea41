/*
 * Serves the editor session over D-Bus as a virtual object. handleMessage routes each method call:
 * standard Properties calls go to m_properties, and the interface's own calls go to m_methods,
 * which MakeMethods builds from the properties plus the merge list, conversion and assembly calls.
 * Each property is a type code, a getter and an optional setter over the session; an Error thrown
 * inside a handler becomes an error reply through Answer. A call that reaches a member attaches
 * its sender, which is then watched; when it leaves the bus, its waiting jobs are dropped.
 * Conversion and assembly are answered later, when the session's job ends.
 */
#include "dbus/AutomationServer.hpp"

#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "util/Error.hpp"
#include "util/msg/Automation.hpp"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QMetaType>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace orvane::gui {

namespace {

// Standard bus interfaces, compared against each call's interface name.
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kPeerInterface = QStringLiteral("org.freedesktop.DBus.Peer");

const QString& InterfaceName()
{
    // Converted once, on first use, and shared by every later call.
    static const QString name = FromUtf8(automation::kInterfaceName);
    return name;
}

std::string Std(const QString& text)
{
    return text.toStdString();
}

/// The interface element of the shipped introspection file.
QString InterfaceXml()
{
    // An unreadable resource yields an empty string, so introspection then returns empty text.
    QFile file(QStringLiteral(":/orvane/dbus/OrvaneEditor.IAutoApplication.xml"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString xml = QString::fromUtf8(file.readAll());
    const qsizetype begin = xml.indexOf(QStringLiteral("<interface"));
    const QString endTag = QStringLiteral("</interface>");
    const qsizetype end = xml.lastIndexOf(endTag);
    // The answer is empty when there is no opening tag or the last closing tag comes before it.
    if (begin < 0 || end < begin) return {};
    // The length runs through the closing tag: with begin 10, end 100 and a 12-character tag, 102
    // characters are taken, from 10 through 111.
    return xml.mid(begin, end + endTag.size() - begin) + u'\n';
}

bool HasType(const QVariant& value, char type)
{
    const int id = value.metaType().id();
    // Only the codes 'b' and 'i' are given here; any code other than 'b' is checked as a 32-bit
    // int.
    return type == 'b' ? id == QMetaType::Bool : id == QMetaType::Int;
}

QString TypeName(char type)
{
    return type == 'b' ? QStringLiteral("b (boolean)") : QStringLiteral("i (int32)");
}

} // namespace

AutomationServer::AutomationServer(EditorSession& session, QDBusConnection connection, QObject* parent)
    : QDBusVirtualObject(parent), m_session(session), m_connection(std::move(connection))
{
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_connection);
    // Only departures are reported, which is all ClientLeft needs.
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &AutomationServer::ClientLeft);
    // The session asks this object whether any client is attached; the lambda holds this, so the
    // destructor removes it.
    m_session.SetAutomationClientsAttached([this] { return m_clients.AnyAttached(); });
    MakeProperties();
    MakeMethods();
}

AutomationServer::~AutomationServer()
{
    m_session.SetAutomationClientsAttached(nullptr);
    Unregister();
}

bool AutomationServer::RegisterObject()
{
    // SingleNode: the object answers for this path alone, not for paths below it.
    m_objectRegistered =
        m_connection.registerVirtualObject(FromUtf8(automation::kObjectPath), this, QDBusConnection::SingleNode);
    return m_objectRegistered;
}

bool AutomationServer::ClaimBusName()
{
    QDBusConnectionInterface* bus = m_connection.interface();
    if (!bus) return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(FromUtf8(automation::kBusName), QDBusConnectionInterface::DontQueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    m_nameClaimed = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return m_nameClaimed;
}

void AutomationServer::Unregister()
{
    // Only what succeeded is undone, and the flags are reset so a second call does nothing.
    if (m_nameClaimed) m_connection.unregisterService(FromUtf8(automation::kBusName));
    if (m_objectRegistered) m_connection.unregisterObject(FromUtf8(automation::kObjectPath));
    m_nameClaimed = false;
    m_objectRegistered = false;
}

QString AutomationServer::introspect(const QString&) const
{
    // The interface text is read once; the path argument is not used.
    static const QString xml = InterfaceXml();
    return xml;
}

// ---- the members ---------------------------------------------------------------------------

void AutomationServer::MakeProperties()
{
    using shell::Setting;
    EditorSession& session = m_session;
    const auto intOf = [](const QVariant& value) { return static_cast<std::int32_t>(value.toInt()); };
    const auto integer = [&session, intOf](Setting setting, void (*check)(std::int32_t)) {
        return Property{'i', [&session, setting](const QString&) { return QVariant(session.Integer(setting)); },
                        [&session, setting, check, intOf](const QString&, const QVariant& value) {
                            // The check runs before the session is changed, so a value it rejects
                            // by throwing leaves the setting as it was.
                            check(intOf(value));
                            session.SetInteger(setting, intOf(value));
                        }};
    };
    const auto boolean = [&session](Setting setting) {
        return Property{'b', [&session, setting](const QString&) { return QVariant(session.Boolean(setting)); },
                        [&session, setting](const QString&, const QVariant& value) {
                            session.SetBoolean(setting, value.toBool());
                        }};
    };
    const auto offset = [&session, intOf](Offset which) {
        return Property{'i',
                        [&session, which](const QString&) {
                            // The session keeps the offset as text; the getter converts it, and
                            // text that does not convert makes it throw, as the GetAll loop allows
                            // for.
                            return QVariant(automation::OffsetFromText(Std(session.OffsetText(which))));
                        },
                        [&session, which, intOf](const QString&, const QVariant& value) {
                            // The number is stored back in its text form, as the offset fields
                            // hold it.
                            session.SetOffsetText(which, QString::fromStdString(automation::OffsetText(intOf(value))));
                        }};
    };

    m_properties[QStringLiteral("Quality")] = integer(Setting::Quality, automation::CheckQuality);
    m_properties[QStringLiteral("Scales")] = integer(Setting::MapLevels, automation::CheckScales);
    // AutoQuit is not a Setting, so it uses the session's own accessors.
    m_properties[QStringLiteral("AutoQuit")] =
        Property{'b', [&session](const QString&) { return QVariant(session.AutoQuit()); },
                 [&session](const QString&, const QVariant& value) { session.SetAutoQuit(value.toBool()); }};
    m_properties[QStringLiteral("PNG")] = boolean(Setting::Png);
    m_properties[QStringLiteral("Grayed")] = boolean(Setting::Gray);
    m_properties[QStringLiteral("dX")] = offset(Offset::X);
    m_properties[QStringLiteral("dY")] = offset(Offset::Y);
    m_properties[QStringLiteral("MergeListCount")] = Property{
        'i', [this](const QString& client) { return QVariant(m_clients.MergeListCount(Std(client))); }, nullptr};
    m_properties[QStringLiteral("MapFit")] =
        Property{'i', [&session](const QString&) { return QVariant(session.Integer(Setting::MapFit)); },
                 [&session, intOf](const QString&, const QVariant& value) {
                     automation::CheckMapFit(intOf(value));
                     // The number is checked, then mapped by MapFitItem before it is stored.
                     session.SetInteger(Setting::MapFit, automation::MapFitItem(intOf(value)));
                 }};
    m_properties[QStringLiteral("IgnoreBorder")] = boolean(Setting::IgnoreBorder);
}

void AutomationServer::MakeMethods()
{
    // Get<Name>() and Set<Name>(value) for every property.
    for (const auto& [name, property] : m_properties) {
        // The name is copied into each lambda, and the property is looked up again on each call
        // with at.
        const QString propertyName = name;
        m_methods[QStringLiteral("Get") + name] =
            Method{{}, [this, propertyName](const QDBusMessage& call, const QString& client) {
                       Answer(call, [&] { return QVariantList{m_properties.at(propertyName).get(client)}; });
                   }};
        // A property without a setter gets only its Get method.
        if (!property.set) continue;
        m_methods[QStringLiteral("Set") + name] =
            Method{QString(QChar::fromLatin1(property.type)),
                   [this, propertyName](const QDBusMessage& call, const QString& client) {
                       Answer(call, [&] {
                           // Argument 0 exists because handleMessage has already matched the
                           // signature.
                           m_properties.at(propertyName).set(client, call.arguments().at(0));
                           return QVariantList{};
                       });
                   }};
    }

    m_methods[QStringLiteral("GetMergeList")] =
        Method{QStringLiteral("i"), [this](const QDBusMessage& call, const QString& client) {
                   Answer(call, [&] {
                       // The index picks an entry of the caller's own list; a failed lookup that
                       // throws Error becomes an error reply.
                       const std::string& item = m_clients.MergeListItem(Std(client), call.arguments().at(0).toInt());
                       return QVariantList{QString::fromStdString(item)};
                   });
               }};
    m_methods[QStringLiteral("SetMergeList")] =
        Method{QStringLiteral("is"), [this](const QDBusMessage& call, const QString& client) {
                   Answer(call, [&] {
                       const std::string file = Std(call.arguments().at(1).toString());
                       automation::CheckPathLength(file);
                       // Arguments are the index, then the file name.
                       m_clients.SetMergeListItem(Std(client), call.arguments().at(0).toInt(), file);
                       return QVariantList{};
                   });
               }};
    m_methods[QStringLiteral("AddToMergeList")] =
        Method{QStringLiteral("s"), [this](const QDBusMessage& call, const QString& client) {
                   Answer(call, [&] {
                       std::string file = Std(call.arguments().at(0).toString());
                       automation::CheckPathLength(file);
                       m_clients.AddToMergeList(Std(client), std::move(file));
                       return QVariantList{};
                   });
               }};

    m_methods[QStringLiteral("ConvertMap")] =
        Method{QStringLiteral("ss"), [this](const QDBusMessage& call, const QString& client) {
                   ConversionOrder order;
                   order.target = conversion::MakeMapTarget::Package;
                   order.source = call.arguments().at(0).toString();
                   order.package = call.arguments().at(1).toString();
                   order.client = client;
                   try {
                       automation::CheckPathLength(Std(order.source));
                       automation::CheckPathLength(Std(order.package));
                   } catch (const Error& e) {
                       // A path that fails its check is answered at once and no job starts.
                       return ReplyError(call, QString::fromUtf8(e.what()));
                   }
                   // No reply is sent now; ReplyWhenEnded answers the call when the job ends.
                   m_session.Convert(order, ReplyWhenEnded<conversion::MakeMapResult>(call));
               }};
    m_methods[QStringLiteral("ConvertToGM")] =
        Method{QStringLiteral("ss"), [this](const QDBusMessage& call, const QString& client) {
                   ConversionOrder order;
                   order.target = conversion::MakeMapTarget::Cache;
                   order.source = call.arguments().at(0).toString();
                   order.client = client;
                   try {
                       automation::CheckPathLength(Std(order.source));
                       const std::string folder = Std(call.arguments().at(1).toString());
                       automation::CheckPathLength(folder);
                       // The folder is stored as GoogleMvFolder returns it, not as the caller gave
                       // it.
                       order.folder = QString::fromStdString(automation::GoogleMvFolder(folder));
                   } catch (const Error& e) {
                       return ReplyError(call, QString::fromUtf8(e.what()));
                   }
                   m_session.Convert(order, ReplyWhenEnded<conversion::MakeMapResult>(call));
               }};
    m_methods[QStringLiteral("Assemble")] =
        Method{QStringLiteral("s"), [this](const QDBusMessage& call, const QString& client) {
                   // The list as it is now: the call may wait for another job.
                   QStringList files;
                   for (const std::string& file : m_clients.MergeList(Std(client)))
                       files << QString::fromStdString(file);
                   const QString package = call.arguments().at(0).toString();
                   try {
                       automation::CheckPathLength(Std(package));
                   } catch (const Error& e) {
                       return ReplyError(call, QString::fromUtf8(e.what()));
                   }
                   // The reply comes when the assembly ends, through ReplyWhenEnded.
                   m_session.Assemble(files, package, client, ReplyWhenEnded<conversion::AssembleResult>(call));
               }};
}

// ---- dispatch -------------------------------------------------------------------------------

bool AutomationServer::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    // Returning false leaves signals, replies and errors to the bus library.
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interfaceName = message.interface();
    // Introspection and ping are answered by the bus library; they attach nobody.
    if (interfaceName == kIntrospectableInterface || interfaceName == kPeerInterface) return false;

    // The sender's bus name identifies the client for its merge list and attachment.
    const QString client = message.service();
    if (interfaceName == kPropertiesInterface) {
        HandlePropertiesCall(message, client);
        return true;
    }
    const auto method = m_methods.find(message.member());
    // A call without an interface name is matched on the member name alone.
    if ((!interfaceName.isEmpty() && interfaceName != InterfaceName()) || method == m_methods.end()) {
        ReplyBusError(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                      FromUtf8(msg::UnknownAutomationMember(
                          Std(interfaceName.isEmpty() ? InterfaceName() : interfaceName), Std(message.member()))));
        return true;
    }
    // The signature must match exactly: SetQuality sent with "s" gets InvalidArgs and runs
    // nothing.
    if (message.signature() != method->second.signature) {
        ReplyBusError(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                      FromUtf8(msg::WrongAutomationArguments(Std(message.member()), Std(method->second.signature))));
        return true;
    }
    // The client is attached before the handler runs, even if the handler then fails.
    Attach(client);
    method->second.handle(message, client);
    return true;
}

void AutomationServer::HandlePropertiesCall(const QDBusMessage& call, const QString& client)
{
    const QString member = call.member();
    const QVariantList arguments = call.arguments();
    const QString signature = call.signature();
    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

    if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
        // GetAll for another interface gets an empty map and attaches nobody.
        if (arguments.at(0).toString() != InterfaceName() && !arguments.at(0).toString().isEmpty())
            return Reply(call, {QVariant::fromValue(QVariantMap{})});
        Attach(client);
        // A property that cannot be read now (dX holding "-") is left out.
        QVariantMap values;
        for (const auto& [name, property] : m_properties) {
            try {
                // Each value is read at the time of the call and per client, so MergeListCount is
                // the caller's own.
                values.insert(name, property.get(client));
            } catch (const Error&) {}
        }
        return Reply(call, {QVariant::fromValue(values)});
    }
    const bool isGet = member == QLatin1String("Get") && signature == QLatin1String("ss");
    const bool isSet = member == QLatin1String("Set") && signature == QLatin1String("ssv");
    // Any other member or signature of Properties is refused as unknown.
    if (!isGet && !isSet)
        return ReplyBusError(call, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                             FromUtf8(msg::UnknownAutomationMember(Std(kPropertiesInterface), Std(member))));

    const QString interfaceName = arguments.at(0).toString();
    const QString name = arguments.at(1).toString();
    const auto property = m_properties.find(name);
    // An unknown name or a foreign interface gets UnknownProperty before anything is attached.
    if ((!interfaceName.isEmpty() && interfaceName != InterfaceName()) || property == m_properties.end())
        return ReplyBusError(call, QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                             FromUtf8(msg::UnknownAutomationProperty(Std(InterfaceName()), Std(name))));
    Attach(client);
    if (isGet) {
        return Answer(call,
                      [&] { return QVariantList{QVariant::fromValue(QDBusVariant(property->second.get(client)))}; });
    }
    if (!property->second.set)
        return ReplyBusError(call, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                             FromUtf8(msg::AutomationPropertyReadOnly(Std(name))));
    // Argument 2 arrives as a D-Bus variant; its inner value is unwrapped first.
    const QVariant value = qvariant_cast<QDBusVariant>(arguments.at(2)).variant();
    // The inner type must match the property: a boolean sent for Quality gets InvalidArgs.
    if (!HasType(value, property->second.type))
        return ReplyBusError(
            call, invalidArgs,
            FromUtf8(msg::WrongAutomationPropertyType(Std(name), Std(TypeName(property->second.type)))));
    Answer(call, [&] {
        property->second.set(client, value);
        return QVariantList{};
    });
}

// ---- replies --------------------------------------------------------------------------------

void AutomationServer::Reply(const QDBusMessage& call, const QVariantList& values)
{
    // A caller that asked for no reply is sent nothing; the same holds for errors.
    if (call.isReplyRequired()) m_connection.send(call.createReply(values));
}

void AutomationServer::ReplyError(const QDBusMessage& call, const QString& text)
{
    // Errors from the code get the interface's own error name.
    ReplyBusError(call, FromUtf8(automation::kErrorName), text);
}

void AutomationServer::ReplyBusError(const QDBusMessage& call, const QString& errorName, const QString& text)
{
    if (call.isReplyRequired()) m_connection.send(call.createErrorReply(errorName, text));
}

void AutomationServer::Answer(const QDBusMessage& call, const std::function<QVariantList()>& body)
{
    QVariantList values;
    try {
        // Only Error is turned into a reply; any other exception propagates.
        values = body();
    } catch (const Error& e) {
        return ReplyError(call, QString::fromUtf8(e.what()));
    }
    Reply(call, values);
}

template <class Result>
std::function<void(JobEnd, const QString&, const Result&)> AutomationServer::ReplyWhenEnded(const QDBusMessage& call)
{
    // The session may outlive this object (a job ending as the program goes).
    return [server = QPointer<AutomationServer>(this), call](JobEnd end, const QString& errorText, const Result&) {
        // If this object has been destroyed when the job ends, the call goes unanswered.
        if (!server) return;
        switch (end) {
        // Success answers with a fixed text; a cancelled job gets an error reply and a failure
        // gets its error text.
        case JobEnd::Succeeded: return server->Reply(call, {FromUtf8(msg::kAutomationOk)});
        case JobEnd::Cancelled: return server->ReplyError(call, FromUtf8(msg::kAutomationOperationAborted));
        case JobEnd::Failed: return server->ReplyError(call, errorText);
        }
    };
}

// ---- clients ----------------------------------------------------------------------------

void AutomationServer::Attach(const QString& client)
{
    // An empty sender is ignored, and a watch is added only when m_clients.Attach returns true.
    if (client.isEmpty() || !m_clients.Attach(Std(client))) return;
    m_watcher->addWatchedService(client);
    // A client that left before the watch was in place is not announced.
    if (QDBusConnectionInterface* bus = m_connection.interface(); bus && !bus->isServiceRegistered(client).value())
        QTimer::singleShot(0, this, [this, client] { ClientLeft(client); });
}

void AutomationServer::ClientLeft(const QString& client)
{
    m_watcher->removeWatchedService(client);
    // Its waiting calls have nobody to answer to.
    m_session.DropWaitingJobsOf(client);
    // LastClientLeft and the session's notice follow only when m_clients.Detach returns true.
    if (!m_clients.Detach(Std(client))) return;
    emit LastClientLeft();
    m_session.LastAutomationClientLeft();
}

} // namespace orvane::gui
