#pragma once

// The automation object on the D-Bus session bus: object path
// /AutoApplication, interface OrvaneEditor.IAutoApplication, bus name
// OrvaneEditor.AutoApplication. A thin adaptor of the editor session: it
// keeps no options of its own and touches no widget. Every property reads
// or writes a value of the session (which the window shows and saves), and
// the long methods start the session's conversion and assembly in
// automated mode.
//
// The object answers every call on the window's thread. A long call
// (ConvertMap, ConvertToGM, Assemble) is answered exactly once, when its
// job ends, so the window keeps working meanwhile; calls that arrive while
// a job runs wait for it in order, and a job the user starts meanwhile
// never touches one of theirs. Paths longer than the system's limit are
// refused before anything is shown. Each client (unique bus name) is
// attached from its first call until it leaves the bus, with a merge list
// of its own. When the last one leaves and AutoQuit is set, the session
// asks the window to close, which saves the settings and ends the
// program.
//
// The members, their types and the get/set method scheme are documented in
// OrvaneEditor.IAutoApplication.xml beside this file.

#include "automation/AutomationRules.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>

class QDBusServiceWatcher;

namespace orvane::gui {

class EditorSession;
enum class JobEnd;

class AutomationServer final : public QDBusVirtualObject {
    Q_OBJECT

public:
    AutomationServer(EditorSession& session, QDBusConnection connection, QObject* parent = nullptr);
    ~AutomationServer() override;

    /// Puts the object at /AutoApplication on the connection; false when
    /// the path is taken.
    bool RegisterObject();
    /// Claims the bus name; false when another connection owns it.
    bool ClaimBusName();
    /// Takes the object and the name off the bus.
    void Unregister();

    const automation::AutomationClients& Clients() const { return m_clients; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    /// The last attached client left the bus (its merge list is freed).
    void LastClientLeft();

private:
    struct Property {
        char type; // 'i' or 'b'
        std::function<QVariant(const QString& client)> get;
        std::function<void(const QString& client, const QVariant& value)> set; // empty: read only
    };
    using Handler = std::function<void(const QDBusMessage& call, const QString& client)>;
    struct Method {
        QString signature;
        Handler handle;
    };
    void MakeProperties();
    void MakeMethods();
    void HandlePropertiesCall(const QDBusMessage& call, const QString& client);
    void Attach(const QString& client);
    void ClientLeft(const QString& client);

    void Reply(const QDBusMessage& call, const QVariantList& values = {});
    void ReplyError(const QDBusMessage& call, const QString& text);
    void ReplyBusError(const QDBusMessage& call, const QString& errorName, const QString& text);
    /// Runs `body`, replying with its values, or with the error it throws.
    void Answer(const QDBusMessage& call, const std::function<QVariantList()>& body);
    /// Replies "OK" or the failure once the job has ended.
    template <class Result>
    std::function<void(JobEnd, const QString&, const Result&)> ReplyWhenEnded(const QDBusMessage& call);

    EditorSession& m_session;
    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher = nullptr;
    automation::AutomationClients m_clients;
    std::map<QString, Property> m_properties;
    std::map<QString, Method> m_methods;
    bool m_objectRegistered = false;
    bool m_nameClaimed = false;
};

} // namespace orvane::gui
