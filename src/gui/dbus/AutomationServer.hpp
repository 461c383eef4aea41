#pragma once

// The automation object on the D-Bus session bus: object path
// /AutoApplication, interface OrvaneEditor.IAutoApplication, bus name
// OrvaneEditor.AutoApplication. It keeps no options of its own: every
// property reads or writes a control of the main window, and the long
// methods run the window's conversion and assembly in automated mode.
//
// The object answers every call on the window's thread. A long call
// (ConvertMap, ConvertToGM, Assemble) is answered when its job ends, so the
// window keeps working meanwhile; calls that arrive while a job runs wait
// for it in order. Each client (unique bus name) is attached from its first
// call until it leaves the bus, with a merge list of its own. When the last
// one leaves and AutoQuit is set, the window closes, which saves the
// settings and ends the program.
//
// The members, their types and the get/set method scheme are documented in
// OrvaneEditor.IAutoApplication.xml beside this file.

#include "automation/AutomationRules.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <optional>

class QDBusServiceWatcher;

namespace orvane::gui {

class MainWindow;
enum class JobEnd;

class AutomationServer final : public QDBusVirtualObject {
    Q_OBJECT

public:
    AutomationServer(MainWindow& window, QDBusConnection connection, QObject* parent = nullptr);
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
    /// A long call waiting for the window's job to be free: start returns
    /// false while another job runs.
    struct WaitingCall {
        QString client;
        std::function<bool()> start;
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
    std::function<void(JobEnd, const QString&)> ReplyWhenEnded(const QDBusMessage& call);
    void RunOrWait(const QString& client, std::function<bool()> start);
    void StartWaitingCalls();

    MainWindow& m_window;
    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher = nullptr;
    automation::AutomationClients m_clients;
    std::map<QString, Property> m_properties;
    std::map<QString, Method> m_methods;
    std::deque<WaitingCall> m_waiting;
    bool m_objectRegistered = false;
    bool m_nameClaimed = false;
};

} // namespace orvane::gui
