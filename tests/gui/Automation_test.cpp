// The automation server as its clients see it: the program runs offscreen
// on the private session bus of the test (dbus-run-session) and is called
// through QtDBus like any client would. Properties and their refusals, the
// per-client merge lists, conversions against the command line, activation
// by the bus with AutoQuit, and the second instance. One case runs the
// window in this process to reach what only the window shows (the offset
// field's text, a typed "-", the question before closing).

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "automation/AutomationRules.hpp"
#include "conversion/MakeMap.hpp"
#include "converter/ConverterPage.hpp"
#include "converter/FileChooser.hpp"
#include "dbus/AutomationServer.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"
#include "util/msg/Automation.hpp"
#include "window/MainWindow.hpp"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <optional>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;
namespace fs = std::filesystem;

namespace {

// Drives the automation D-Bus interface from the client side and checks what clients see. The
// helpers build method calls and Properties Get/Set messages addressed to the server's bus name,
// object path and interface. Client holds a bus connection of its own, so each instance appears to
// the server under a separate unique name. Each slot either starts the studio binary through
// Program or registers an in-process AutomationServer over a WindowFixture, then waits until the
// bus name is owned. It checks replies with EXPECT_OK and EXPECT_REFUSED, and ends by waiting
// until the name is free again, so the next slot can claim it.
const QString kBus = QString::fromLatin1(automation::kBusName.data(), automation::kBusName.size());
const QString kPath = QString::fromLatin1(automation::kObjectPath.data(), automation::kObjectPath.size());
const QString kInterface = QString::fromLatin1(automation::kInterfaceName.data(), automation::kInterfaceName.size());
const QString kError = QString::fromLatin1(automation::kErrorName.data(), automation::kErrorName.size());
// Process start and exit get a minute. Any call that may run a whole conversion gets five minutes,
// which is also the default for both Client call methods.
constexpr int kStartTimeoutMs = 60000;
constexpr int kJobTimeoutMs = 300000;

// Arguments are marshalled in list order, so they must follow the member's signature. For example,
// SetMergeList takes the index before the path.
QDBusMessage CallOf(const QString& member, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBus, kPath, kInterface, member);
    call.setArguments(arguments);
    return call;
}

// Targets the standard Properties interface on the same object. Its first argument is always the
// interface whose property is meant.
QDBusMessage PropertyCall(const QString& member, const QVariantList& arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kBus, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), member);
    call.setArguments(arguments);
    return call;
}

// Wrapping the value in QDBusVariant sends it as a variant, as Properties.Set requires. The server
// then checks the type inside, so a QString sent for an integer property fails with the bus's
// InvalidArgs.
QDBusMessage SetCall(const QString& property, const QVariant& value)
{
    return PropertyCall(QStringLiteral("Set"), {kInterface, property, QVariant::fromValue(QDBusVariant(value))});
}

QDBusMessage GetCall(const QString& property)
{
    return PropertyCall(QStringLiteral("Get"), {kInterface, property});
}

/// A client connection of its own (its own unique bus name); leaving the
/// bus when it goes.
class Client {
public:
    // Each test passes a distinct connection name, so every Client opens a separate session-bus
    // connection with its own unique name. Other code can reach the same connection by that name
    // through QDBusConnection(name).
    explicit Client(const QString& name)
        : m_name(name), m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {}
    // Leaving on destruction lets a closing brace act as the client's departure. The activation
    // test relies on this.
    ~Client() { Leave(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // After Leave the optional is empty, so it is checked before the connection is asked.
    bool Connected() const { return m_connection && m_connection->isConnected(); }
    // Dereferences the connection, so it is only usable before Leave.
    QString UniqueName() const { return m_connection->baseService(); }
    /// A blocking call: the server is another process.
    QDBusMessage Call(const QDBusMessage& call, int timeoutMs = kJobTimeoutMs)
    {
        // Block waits without dispatching this thread's events. That is only enough when the
        // server runs in another process; an in-process server would never get to answer.
        return m_connection->call(call, QDBus::Block, timeoutMs);
    }
    /// A call answered while this thread's event loop runs (the server may
    /// live in this process).
    QDBusMessage CallRunningEvents(const QDBusMessage& call, int timeoutMs = kJobTimeoutMs)
    {
        // The async call plus the watcher let the reply be waited for while QSignalSpy::wait runs
        // a nested event loop. An AutomationServer living in this thread can therefore dispatch
        // the call and reply.
        QDBusPendingCall pending = m_connection->asyncCall(call, timeoutMs);
        QDBusPendingCallWatcher watcher(pending);
        // If the reply is already in, finished may never be emitted to a spy created now, so the
        // wait is skipped. After a timeout the reply is returned as it stands.
        if (!watcher.isFinished()) {
            QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
            finished.wait(timeoutMs);
        }
        return pending.reply();
    }
    void Leave()
    {
        // Leave may run twice, explicitly and then from the destructor. The second call returns
        // here.
        if (!m_connection) return;
        // This object's handle is dropped before the named connection is disconnected. The bus
        // then releases this client's unique name, which the server sees as the client leaving.
        m_connection.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

private:
    QString m_name;
    std::optional<QDBusConnection> m_connection;
};

/// Waits (running events) until the bus name has an owner, or none.
bool WaitForBusName(bool owned, int timeoutMs = kStartTimeoutMs)
{
    // The watcher and spy are set up before the current state is read. A registration that happens
    // between the check and the wait is therefore still caught.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusServiceWatcher watcher(
        kBus, bus, owned ? QDBusServiceWatcher::WatchForRegistration : QDBusServiceWatcher::WatchForUnregistration);
    QSignalSpy changed(&watcher,
                       owned ? &QDBusServiceWatcher::serviceRegistered : &QDBusServiceWatcher::serviceUnregistered);
    // Returns at once when the state already matches. For example, WaitForBusName(false) after the
    // name was released never waits.
    if (bus.interface()->isServiceRegistered(kBus).value() == owned) return true;
    // After a timeout the state is read once more, in case it changed without the spy seeing it.
    return changed.wait(timeoutMs) || bus.interface()->isServiceRegistered(kBus).value() == owned;
}

QString BusNameOwner()
{
    // Returns the unique name of the process that owns the bus name. Comparing two readings shows
    // whether the same instance kept it.
    return QDBusConnection::sessionBus().interface()->serviceOwner(kBus).value();
}

// Flattens a reply to text for comparisons and failure output. An error becomes "name: message", a
// reply its first argument as a string, and a reply with no arguments an empty string. Assemble's
// reply, for example, compares as "OK".
QString Reply(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
}

// Properties.Get answers with a QDBusVariant, which is unwrapped here. Plain getters such as
// GetQuality answer with the value itself. An error or empty reply yields an invalid QVariant,
// whose toInt() is 0, so a refused Get compares as 0.
QVariant Value(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QVariant value = reply.arguments().front();
    if (value.canConvert<QDBusVariant>()) return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// The reply expression is evaluated once. On failure the server's error name and message are
// printed. The do/while lets the macro stand as one statement after an if or a for.
#define EXPECT_OK(reply)                                                                                               \
    do {                                                                                                               \
        const QDBusMessage answered_ = (reply);                                                                        \
        QVERIFY2(answered_.type() == QDBusMessage::ReplyMessage, qPrintable(Reply(answered_)));                        \
    } while (false)

// A refusal must come from the server itself (error name kError) with exactly this message. A
// bus-level error such as InvalidArgs fails the first comparison.
#define EXPECT_REFUSED(reply, text)                                                                                    \
    do {                                                                                                               \
        const QDBusMessage refused_ = (reply);                                                                         \
        QCOMPARE(refused_.type(), QDBusMessage::ErrorMessage);                                                         \
        QCOMPARE(refused_.errorName(), kError);                                                                        \
        QCOMPARE(refused_.errorMessage(), QString::fromUtf8(text));                                                    \
    } while (false)

/// orvane-studio started by the test, offscreen, with its own home and
/// settings below `dir`. Killed at the end if still running.
class Program {
public:
    // HOME and the XDG config and data directories point below dir, so the child's settings land
    // where SettingsText reads them. The offscreen platform needs no display. start returns before
    // the program is ready, so callers wait for the bus name.
    Program(const orvane::test::TempDir& dir, const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Text(dir / "home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Text(dir / "config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Text(dir / "data"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(ORVANE_STUDIO_PATH), arguments);
    }
    ~Program()
    {
        // A program that already ended, for example through AutoQuit, is not killed.
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(kStartTimeoutMs);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    QProcess& Process() { return m_process; }
    bool Ended(int timeoutMs = kStartTimeoutMs)
    {
        // Already-ended processes report true without waiting. Otherwise the call waits up to the
        // timeout for the exit.
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    }

private:
    QProcess m_process;
};

QString SettingsText(const fs::path& config)
{
    // Tests search this text for "\nKey=value\n", so a key only matches as a whole line and never
    // as the tail of another key.
    return QString::fromStdString(orvane::test::ReadFile(config / "Orvane/Orvane.conf"));
}

/// The message MakeMap fails with for `request`.
QString ConversionFailure(const conversion::MakeMapRequest& request)
{
    struct NoProgress : conversion::ConversionProgress {
        void Status(std::string_view) override {}
        void Datum(std::string_view) override {}
        void Label(std::string_view) override {}
        void TileCut(std::int64_t, std::int64_t, std::int32_t, std::int64_t, std::int64_t) override {}
        bool CancelRequested() override { return false; }
        void PauseBeforeBuild() override {}
    } progress;
    try {
        conversion::MakeMap(request, {}, progress);
    } catch (const Error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class AutomationTest : public QObject {
    Q_OBJECT

private slots:
    // Every slot needs a session bus. The name must be free at the start: if some other process
    // owned it, WaitForBusName(true) would succeed for the wrong owner.
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kBus).value());
    }

    void propertiesCheckTheirRangesAndAreSavedAtExit()
    {
        orvane::test::TempDir dir;
        Program program(dir);
        QVERIFY(WaitForBusName(true));
        Client client(QStringLiteral("properties"));
        QVERIFY(client.Connected());

        // Quality: through Properties.Set and through the set method alike.
        EXPECT_OK(client.Call(SetCall(QStringLiteral("Quality"), 5)));
        // 5 is accepted and read back, so it is the lower limit. 4 is refused below.
        QCOMPARE(Value(client.Call(GetCall(QStringLiteral("Quality")))).toInt(), 5);
        EXPECT_OK(client.Call(CallOf(QStringLiteral("SetQuality"), {80})));
        // The two limits word their refusals differently. A value below the range gets "Value too
        // small", and one above it gets a message naming the property.
        EXPECT_REFUSED(client.Call(SetCall(QStringLiteral("Quality"), 4)), "Value too small");
        EXPECT_REFUSED(client.Call(CallOf(QStringLiteral("SetQuality"), {81})), "Value too big for Quality");
        // The refused 81 left the earlier 80 in place.
        QCOMPARE(Value(client.Call(CallOf(QStringLiteral("GetQuality")))).toInt(), 80); // a refusal changes nothing

        EXPECT_OK(client.Call(SetCall(QStringLiteral("Scales"), 1)));
        EXPECT_OK(client.Call(SetCall(QStringLiteral("Scales"), 6)));
        // Scales accepts 1 through 6 and refuses 0 and 7.
        EXPECT_REFUSED(client.Call(SetCall(QStringLiteral("Scales"), 0)), "Value too small");
        EXPECT_REFUSED(client.Call(CallOf(QStringLiteral("SetScales"), {7})), "Value too big for Scales");
        QCOMPARE(Value(client.Call(GetCall(QStringLiteral("Scales")))).toInt(), 6);

        // MapFit refuses 3 and accepts 0, 1 and 2. A negative value such as -5 is stored as -1, as
        // the Get after it shows.
        EXPECT_REFUSED(client.Call(SetCall(QStringLiteral("MapFit"), 3)), "Value is too big for MapFit");
        for (int item : {0, 1, 2}) {
            EXPECT_OK(client.Call(SetCall(QStringLiteral("MapFit"), item)));
            QCOMPARE(Value(client.Call(GetCall(QStringLiteral("MapFit")))).toInt(), item);
        }
        EXPECT_OK(client.Call(SetCall(QStringLiteral("MapFit"), -5)));
        QCOMPARE(Value(client.Call(GetCall(QStringLiteral("MapFit")))).toInt(), -1);

        EXPECT_OK(client.Call(SetCall(QStringLiteral("dX"), -250)));
        QCOMPARE(Value(client.Call(GetCall(QStringLiteral("dX")))).toInt(), -250);
        EXPECT_OK(client.Call(CallOf(QStringLiteral("SetPNG"), {true})));
        QCOMPARE(Value(client.Call(GetCall(QStringLiteral("PNG")))).toBool(), true);
        EXPECT_OK(client.Call(SetCall(QStringLiteral("IgnoreBorder"), false)));
        // AutoQuit reads true although this client never set it. That is why leaving later ends
        // the program.
        QCOMPARE(Value(client.Call(GetCall(QStringLiteral("AutoQuit")))).toBool(), true);

        // Protocol mistakes get the bus's own errors, not ours.
        const QDBusMessage wrongType = client.Call(SetCall(QStringLiteral("Quality"), QStringLiteral("50")));
        // A string sent for the integer Quality is refused by the bus layer as InvalidArgs, not
        // with the server's error name.
        QCOMPARE(wrongType.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        const QDBusMessage readOnly = client.Call(SetCall(QStringLiteral("MergeListCount"), 3));
        QCOMPARE(readOnly.errorName(), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
        const QDBusMessage all = client.Call(PropertyCall(QStringLiteral("GetAll"), {kInterface}));
        EXPECT_OK(all);
        // GetAll returns every property of the interface. The count of 10 pins how many there are.
        QCOMPARE(qdbus_cast<QVariantMap>(all.arguments().front()).size(), 10);

        // The client leaves with AutoQuit set: the program ends and keeps
        // what the client set.
        client.Leave();
        // AutoQuit is set and this was the only client, so its leaving ends the process with exit
        // code 0.
        QVERIFY(program.Ended());
        QCOMPARE(program.Process().exitCode(), 0);
        const QString settings = SettingsText(dir / "config");
        // Saved keys need not match property names. Scales is saved as MapLevels and IgnoreBorder
        // as IgBor, with true and false written as 1 and 0.
        QVERIFY2(settings.contains(QStringLiteral("\nMapFit=-1\n")), qPrintable(settings));
        QVERIFY(settings.contains(QStringLiteral("\nQuality=80\n")));
        QVERIFY(settings.contains(QStringLiteral("\nMapLevels=6\n")));
        QVERIFY(settings.contains(QStringLiteral("\nPNG=1\n")));
        QVERIFY(settings.contains(QStringLiteral("\nIgBor=0\n")));
    }

    void mergeListsBelongToTheirClients()
    {
        orvane::test::TempDir dir;
        const fs::path in = MakeFolder(dir / "in");
        const fs::path out = MakeFolder(dir / "out");
        // Converts two test maps with the command line at two levels. This leaves west.qvm and
        // east.qvm in `in`, each with a .qvo next to it. Only the last WriteTestMap argument
        // differs: 37.6 for west and 37.7 for east.
        for (const char* name : {"west", "east"}) {
            const fs::path map = WriteTestMap(in, name, std::string(name) == "west" ? 37.6 : 37.7);
            QCOMPARE(RunCli({QStringLiteral("convert"), QStringLiteral("--quiet"), QStringLiteral("--levels"),
                             QStringLiteral("2"), Text(map), Text(in / (std::string(name) + ".qvm"))}),
                     0);
        }
        Program program(dir);
        QVERIFY(WaitForBusName(true));
        Client first(QStringLiteral("first"));
        Client second(QStringLiteral("second"));
        // With AutoQuit off, the first client's leaving later does not end the program before the
        // third one connects.
        EXPECT_OK(first.Call(CallOf(QStringLiteral("SetAutoQuit"), {false})));

        // An empty list refuses index 0, and the message quotes the index.
        EXPECT_REFUSED(first.Call(CallOf(QStringLiteral("GetMergeList"), {0})), "List index out of bounds (0)");
        EXPECT_OK(first.Call(CallOf(QStringLiteral("AddToMergeList"), {Text(in / "west.qvo")})));
        // Adding does not check the path, so a non-map entry is accepted. SetMergeList replaces it
        // at index 1 before anything is assembled.
        EXPECT_OK(first.Call(CallOf(QStringLiteral("AddToMergeList"), {Text(in / "nothing.txt")})));
        EXPECT_OK(first.Call(CallOf(QStringLiteral("SetMergeList"), {1, Text(in / "east.qvm")})));
        QCOMPARE(Value(first.Call(GetCall(QStringLiteral("MergeListCount")))).toInt(), 2);
        QCOMPARE(Value(first.Call(CallOf(QStringLiteral("GetMergeList"), {1}))).toString(), Text(in / "east.qvm"));
        // SetMergeList only replaces entries. Index 2 equals the count of 2 and is refused, so it
        // cannot append.
        EXPECT_REFUSED(first.Call(CallOf(QStringLiteral("SetMergeList"), {2, QStringLiteral("x.qvm")})),
                       "List index out of bounds (2)");
        // The second client sees an empty list, so each client's list is separate.
        QCOMPARE(Value(second.Call(CallOf(QStringLiteral("GetMergeListCount")))).toInt(), 0);

        QCOMPARE(Reply(first.Call(CallOf(QStringLiteral("Assemble"), {Text(out / "one.qvm")}))), QStringLiteral("OK"));
        // A second Assemble of the same list gives the same count and byte-identical output, so
        // assembling leaves the list as it was.
        QCOMPARE(Reply(first.Call(CallOf(QStringLiteral("Assemble"), {Text(out / "two.qvm")}))), QStringLiteral("OK"));
        QCOMPARE(Value(first.Call(GetCall(QStringLiteral("MergeListCount")))).toInt(), 2);
        QCOMPARE(orvane::test::ReadFile(out / "one.qvm"), orvane::test::ReadFile(out / "two.qvm"));
        // The command line assembles the same two inputs in the same order. Both the .qvm and its
        // .qvo must match the server's output byte for byte.
        QCOMPARE(
            RunCli({QStringLiteral("assemble"), Text(out / "cli.qvm"), Text(in / "west.qvo"), Text(in / "east.qvm")}),
            0);
        QCOMPARE(orvane::test::ReadFile(out / "one.qvm"), orvane::test::ReadFile(out / "cli.qvm"));
        QCOMPARE(orvane::test::ReadFile(out / "one.qvo"), orvane::test::ReadFile(out / "cli.qvo"));

        // The second client's empty list writes a package of no tiles; the
        // first one's list is untouched.
        QCOMPARE(Reply(second.Call(CallOf(QStringLiteral("Assemble"), {Text(out / "empty.qvm")}))),
                 QStringLiteral("OK"));
        QCOMPARE(Value(first.Call(GetCall(QStringLiteral("MergeListCount")))).toInt(), 2);

        // A client that leaves and comes back under a new name starts empty;
        // with AutoQuit off the program outlives them all.
        const QString owner = BusNameOwner();
        first.Leave();
        second.Leave();
        Client third(QStringLiteral("third"));
        QCOMPARE(Value(third.Call(GetCall(QStringLiteral("MergeListCount")))).toInt(), 0);
        QCOMPARE(BusNameOwner(), owner);
        // The third client sets AutoQuit and, as the last one attached, its leaving ends the
        // program.
        EXPECT_OK(third.Call(SetCall(QStringLiteral("AutoQuit"), true)));
        third.Leave();
        QVERIFY(program.Ended());
    }

    void conversionsMatchTheCommandLine()
    {
        orvane::test::TempDir dir;
        const fs::path map = WriteTestMap(MakeFolder(dir / "in"));
        Program program(dir);
        QVERIFY(WaitForBusName(true));
        Client client(QStringLiteral("converter"));
        // Each property set here has its command-line twin in options below. Scales is --levels,
        // MapFit is --fit, IgnoreBorder false is --no-ignore-border, and dX and dY are --dx and
        // --dy.
        for (const auto& [name, value] :
             std::initializer_list<std::pair<QString, QVariant>>{{QStringLiteral("Quality"), 45},
                                                                 {QStringLiteral("Scales"), 2},
                                                                 {QStringLiteral("MapFit"), 1},
                                                                 {QStringLiteral("IgnoreBorder"), false},
                                                                 {QStringLiteral("dX"), 3},
                                                                 {QStringLiteral("dY"), -2}})
            EXPECT_OK(client.Call(SetCall(name, value)));

        const fs::path ours = MakeFolder(dir / "ours") / "sheet.qvm";
        QCOMPARE(Reply(client.Call(CallOf(QStringLiteral("ConvertMap"), {Text(map), Text(ours)}))),
                 QStringLiteral("OK"));
        const fs::path cli = MakeFolder(dir / "cli") / "sheet.qvm";
        const QStringList options = {QStringLiteral("--quiet"), QStringLiteral("--quality"),
                                     QStringLiteral("45"),      QStringLiteral("--levels"),
                                     QStringLiteral("2"),       QStringLiteral("--fit"),
                                     QStringLiteral("1"),       QStringLiteral("--no-ignore-border"),
                                     QStringLiteral("--dx"),    QStringLiteral("3"),
                                     QStringLiteral("--dy"),    QStringLiteral("-2")};
        QCOMPARE(RunCli(QStringList{QStringLiteral("convert")} + options + QStringList{Text(map), Text(cli)}), 0);
        // A non-empty check keeps two empty outputs from passing the byte comparison.
        QVERIFY(fs::file_size(ours) > 0);
        QCOMPARE(orvane::test::ReadFile(ours), orvane::test::ReadFile(cli));
        // The .qvo written next to each .qvm must match as well.
        QCOMPARE(orvane::test::ReadFile(fs::path(ours).replace_extension(".qvo")),
                 orvane::test::ReadFile(fs::path(cli).replace_extension(".qvo")));

        // A name ending in .mbtiles gets MBTiles, as convert --format mbtiles writes it.
        const fs::path oursTiles = dir / "ours" / "tiles.mbtiles";
        QCOMPARE(Reply(client.Call(CallOf(QStringLiteral("ConvertMap"), {Text(map), Text(oursTiles)}))),
                 QStringLiteral("OK"));
        const fs::path cliTiles = dir / "cli" / "tiles.mbtiles";
        QCOMPARE(RunCli(QStringList{QStringLiteral("convert"), QStringLiteral("--format"), QStringLiteral("mbtiles")} +
                        options + QStringList{Text(map), Text(cliTiles)}),
                 0);
        QVERIFY(fs::file_size(oursTiles) > 0);
        QCOMPARE(orvane::test::ReadFile(oursTiles), orvane::test::ReadFile(cliTiles));
        // MBTiles output gets no .qvo next to it.
        QVERIFY(!fs::exists(fs::path(oursTiles).replace_extension(".qvo")));

        // The GoogleMV folder with and without its trailing separator.
        const fs::path gm = dir / "gm";
        // The folder is passed with a trailing separator here and without one in the second run.
        // Equal contents show the separator makes no difference.
        QCOMPARE(Reply(client.Call(CallOf(QStringLiteral("ConvertToGM"), {Text(map), Text(gm) + u'/'}))),
                 QStringLiteral("OK"));
        const auto withSeparator = FolderContents(gm);
        QVERIFY(!withSeparator.empty());
        // The folder is removed so the second run starts from nothing, and stale files cannot make
        // the contents match.
        fs::remove_all(gm);
        QCOMPARE(Reply(client.Call(CallOf(QStringLiteral("ConvertToGM"), {Text(map), Text(gm)}))),
                 QStringLiteral("OK"));
        QVERIFY(FolderContents(gm) == withSeparator);
        QCOMPARE(
            RunCli(QStringList{QStringLiteral("export-gm")} + options + QStringList{Text(map), Text(dir / "gm-cli")}),
            0);
        // The command line's export-gm with the same options must produce the same folder
        // contents.
        QVERIFY(FolderContents(dir / "gm-cli") == withSeparator);
        // An empty folder argument is refused with the shared message text.
        EXPECT_REFUSED(client.Call(CallOf(QStringLiteral("ConvertToGM"), {Text(map), QString()})),
                       msg::kGoogleMvFolderEmpty.data());

        // A missing map fails with the conversion's own message.
        conversion::MakeMapRequest missing;
        missing.inFile = dir / "in/missing.map";
        missing.outFile = dir / "ours/missing.qvm";
        // The expected text is what MakeMap itself throws for this request, so the server must
        // relay the conversion's message unchanged.
        const QString expected = ConversionFailure(missing);
        QVERIFY(!expected.isEmpty());
        EXPECT_REFUSED(client.Call(CallOf(QStringLiteral("ConvertMap"), {Text(missing.inFile), Text(missing.outFile)})),
                       expected.toUtf8().constData());
        // A failed conversion leaves no output file behind.
        QVERIFY(!fs::exists(missing.outFile));
    }

    void secondInstanceRunsAsAPlainWindow()
    {
        orvane::test::TempDir dir;
        Program first(dir);
        QVERIFY(WaitForBusName(true));
        const QString owner = BusNameOwner();
        // The second instance, started with -AUTOMATION, shares dir with the first and finds the
        // bus name taken.
        Program second(dir, {QStringLiteral("-AUTOMATION")});
        QProcess& process = second.Process();
        process.setReadChannel(QProcess::StandardError);
        QByteArray errors;
        // Standard error is gathered until the message shows up, the process ends, or no output
        // arrives within the timeout. The state check comes before waitForReadyRead, so an ended
        // process does not cost a full timeout.
        while (!errors.contains(msg::kAutomationNameTaken.data()) && process.state() != QProcess::NotRunning &&
               process.waitForReadyRead(kStartTimeoutMs))
            errors += process.readAllStandardError();
        QVERIFY2(errors.contains(msg::kAutomationNameTaken.data()), errors.constData());
        // Still running after the refusal means it goes on as a plain window. The unchanged owner
        // shows the first instance kept the name. Both processes are killed when the Program
        // objects go.
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(BusNameOwner(), owner);
    }

    void activationStartsTheProgramAndAutoQuitEndsIt()
    {
        // The bus was started with this test's XDG_DATA_HOME, so that is
        // where it looks for the activation file; the activated program
        // writes its settings below this test's XDG_CONFIG_HOME.
        const fs::path dataHome = qEnvironmentVariable("XDG_DATA_HOME").toStdString();
        const fs::path config = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
        QVERIFY(!dataHome.empty() && !config.empty());
        // The activation file lies below the bus's data home, where the bus looks for services to
        // start.
        const fs::path serviceFile = automation::ActivationFilePath(dataHome);
        // The settings file is removed so the later check sees only what the activated program
        // wrote.
        fs::remove(config / "Orvane/Orvane.conf");

        // /RegServer writes the activation file, with exactly the text ActivationFileText gives
        // for this binary path, and exits with 0.
        QCOMPARE(QProcess::execute(QStringLiteral(ORVANE_STUDIO_PATH), {QStringLiteral("/RegServer")}), 0);
        QCOMPARE(QString::fromStdString(orvane::test::ReadFile(serviceFile)),
                 QString::fromStdString(automation::ActivationFileText(ORVANE_STUDIO_PATH)));

        {
            Client client(QStringLiteral("activating"));
            // No process owns the name yet, so this call makes the bus start the program. It gets
            // the start timeout to cover that.
            EXPECT_OK(client.Call(SetCall(QStringLiteral("Quality"), 55), kStartTimeoutMs));
        }
        // The client left at the closing brace and AutoQuit defaults to true, so the activated
        // program ends and saves Quality=55.
        QVERIFY(WaitForBusName(false));
        QVERIFY(SettingsText(config).contains(QStringLiteral("\nQuality=55\n")));

        QString owner;
        {
            Client client(QStringLiteral("staying"));
            // The name was released, so this call activates a new instance. With AutoQuit turned
            // off, that instance stays after this client leaves.
            EXPECT_OK(client.Call(CallOf(QStringLiteral("SetAutoQuit"), {false}), kStartTimeoutMs));
            owner = BusNameOwner();
        }
        {
            // Still the same instance after the client left.
            Client client(QStringLiteral("returning"));
            // The returning client finds the same owner. Quality 55 is what the first instance
            // saved.
            QCOMPARE(Value(client.Call(GetCall(QStringLiteral("Quality")))).toInt(), 55);
            QCOMPARE(BusNameOwner(), owner);
            // Turning AutoQuit on lets this client's departure end the instance, so the name is
            // free before -unregserver runs.
            EXPECT_OK(client.Call(SetCall(QStringLiteral("AutoQuit"), true)));
        }
        QVERIFY(WaitForBusName(false));

        // -unregserver removes the activation file again and exits with 0.
        QCOMPARE(QProcess::execute(QStringLiteral(ORVANE_STUDIO_PATH), {QStringLiteral("-unregserver")}), 0);
        QVERIFY(!fs::exists(serviceFile));
    }

    void theWindowShowsWhatClientsSetAndAsksBeforeClosing()
    {
        WindowFixture f;
        // The server runs in this process over the window's session, and every call below goes
        // through CallRunningEvents so this thread can answer it. The object is registered before
        // the name is claimed, so no client can reach the name without the object.
        AutomationServer server(*f.session, QDBusConnection::sessionBus());
        QVERIFY(server.RegisterObject());
        QVERIFY(server.ClaimBusName());
        const ConverterPage* page = f.window->Converter();
        auto* offsetX = Child<QLineEdit>(page, "offsetXEdit");

        Client client(QStringLiteral("inProcess"));
        EXPECT_OK(client.CallRunningEvents(SetCall(QStringLiteral("dX"), -250)));
        // A dX set by a client shows in the offset field as its text.
        QCOMPARE(offsetX->text(), QStringLiteral("-250"));
        EXPECT_OK(client.CallRunningEvents(CallOf(QStringLiteral("SetdY"), {7})));
        QCOMPARE(Child<QLineEdit>(page, "offsetYEdit")->text(), QStringLiteral("7"));
        offsetX->clear();
        // Typing a lone "-" leaves the field without an integer. Both ways of reading dX then
        // refuse with a message quoting the field, which shows the getter reads the field itself.
        QTest::keyClicks(offsetX, QStringLiteral("-"));
        QCOMPARE(offsetX->text(), QStringLiteral("-"));
        EXPECT_REFUSED(client.CallRunningEvents(GetCall(QStringLiteral("dX"))), "'-' is not a valid integer value");
        EXPECT_REFUSED(client.CallRunningEvents(CallOf(QStringLiteral("GetdX"))), "'-' is not a valid integer value");
        EXPECT_OK(client.CallRunningEvents(SetCall(QStringLiteral("MapFit"), -1)));
        // MapFit -1 leaves none of the three radios checked.
        for (const char* radio : {"mapFitSmallerRadio", "mapFitEvenSmallerRadio", "mapFitGreaterRadio"})
            QVERIFY(!Child<QRadioButton>(page, radio)->isChecked());
        EXPECT_OK(client.CallRunningEvents(SetCall(QStringLiteral("MapFit"), 2)));
        QVERIFY(Child<QRadioButton>(page, "mapFitGreaterRadio")->isChecked());
        EXPECT_OK(client.CallRunningEvents(SetCall(QStringLiteral("Grayed"), true)));
        QVERIFY(Child<QCheckBox>(page, "grayscaleCheck")->isChecked());
        // The server tracks the client by its unique bus name.
        QVERIFY(server.Clients().IsAttached(client.UniqueName().toStdString()));

        // Closing while the client is attached asks, No preselected; the
        // scripted default (No) keeps the window.
        QVERIFY(!f.window->close());
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.prompts.Messages().size(), std::size_t{1});
        const PromptCall question = f.prompts.Messages().front();
        QCOMPARE(question.caption, QString::fromUtf8(msg::kAutomationCloseCaption.data()));
        QCOMPARE(question.text, QString::fromUtf8(msg::kAutomationCloseQuestion.data()));
        QCOMPARE(question.buttons, PromptButtons::YesNoDefaultNo);

        // AutoQuit off: the client's leaving frees its list and keeps the window.
        EXPECT_OK(client.CallRunningEvents(SetCall(QStringLiteral("AutoQuit"), false)));
        // The spy is created before Leave, so the signal cannot come before anyone listens.
        QSignalSpy lastLeft(&server, &AutomationServer::LastClientLeft);
        client.Leave();
        QVERIFY(lastLeft.wait(kStartTimeoutMs));
        QVERIFY(!server.Clients().AnyAttached());
        QVERIFY(f.window->isVisible());
        // The prompt count stays at 1, so a close with nobody attached asks nothing.
        QVERIFY(f.window->close()); // nobody attached: no question
        QCOMPARE(f.prompts.Messages().size(), std::size_t{1});
        // Unregistering releases the name, so the next slot starts with it free.
        server.Unregister();
        QVERIFY(WaitForBusName(false));
    }

    void aCallInsideTheWindowsDialogsLeavesBothJobsWhole_data()
    {
        // Each row names one window action by object name. Each action opens at least one dialog,
        // inside which the client's call arrives.
        QTest::addColumn<QString>("action");
        QTest::newRow("conversion") << QStringLiteral("convertMapAction");
        QTest::newRow("googleMvExport") << QStringLiteral("exportGoogleMvAction");
        QTest::newRow("assembly") << QStringLiteral("assembleAction");
        QTest::newRow("oziExplorerImport") << QStringLiteral("importOziMapAction");
        QTest::newRow("packageImport") << QStringLiteral("importPackageAction");
    }

    void aCallInsideTheWindowsDialogsLeavesBothJobsWhole()
    {
        QFETCH(QString, action);
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        const fs::path out = MakeFolder(f.dir / "out");
        // A one-level package is converted in advance, as input for the assembly and import rows
        // through openFilesAnswers.
        QCOMPARE(RunCli({QStringLiteral("convert"), QStringLiteral("--quiet"), QStringLiteral("--levels"),
                         QStringLiteral("1"), Text(map), Text(f.dir / "in/part.qvm")}),
                 0);
        AutomationServer server(*f.session, QDBusConnection::sessionBus());
        QVERIFY(server.RegisterObject());
        QVERIFY(server.ClaimBusName());
        f.session->SetInteger(shell::Setting::MapLevels, 2);
        Client client(QStringLiteral("racing"));
        EXPECT_OK(client.CallRunningEvents(CallOf(QStringLiteral("SetAutoQuit"), {false})));

        // The user's answers to every dialog of the five actions.
        f.prompts.openFileAnswers = {Text(map)};
        f.prompts.saveFileAnswers = {Text(out / "user.qvm")};
        f.prompts.folderAnswers = {Text(MakeFolder(f.dir / "gm"))};
        f.prompts.openFilesAnswers = {{Text(f.dir / "in/part.qvm")}, {Text(f.dir / "in/part.qvm")}};
        // Scripts the FileChooser dialog: it adds files, then presses assemble, and returns the
        // dialog's result. The reference dynamic_cast assumes every dialog executed in these rows
        // is a FileChooser.
        f.prompts.onExec = [](QDialog& dialog) {
            auto& chooser = dynamic_cast<FileChooser&>(dialog);
            chooser.addFilesButton->click();
            chooser.assembleButton->click();
            return chooser.result();
        };

        // The client's conversion waits at its first tile until the user's
        // job has been asked for.
        FirstTileHold hold(*f.session);

        // While the user's first dialog is open, the client's ConvertMap
        // arrives and starts, and the user tries a second action.
        std::optional<QDBusPendingCall> call;
        std::size_t callsAfterSecondAction = 0;
        // Runs while a user dialog is open. The guard makes only the first dialog start the
        // client's call.
        f.prompts.whileOpen = [&](const PromptCall&) {
            if (call) return;
            // The named connection "racing" belongs to the client, so this async call arrives
            // under the client's unique name without blocking the dialog.
            call = QDBusConnection(QStringLiteral("racing"))
                       .asyncCall(CallOf(QStringLiteral("ConvertMap"), {Text(map), Text(out / "client.qvm")}),
                                  kJobTimeoutMs);
            // A cut tile shows the client's conversion has started. The geoTiff action triggered
            // after it finds a job running.
            QTRY_VERIFY_WITH_TIMEOUT(hold.TilesCut() > 0, kStartTimeoutMs);
            const std::size_t calls = f.prompts.calls.size();
            Child<QAction>(f.window.get(), "geoTiffAction")->trigger();
            // Counts the prompts the second action raised. Zero means it opened no dialog at all.
            callsAfterSecondAction = f.prompts.calls.size() - calls;
        };
        Child<QAction>(f.window.get(), action.toLatin1().constData())->trigger();
        QVERIFY(call.has_value());
        QCOMPARE(callsAfterSecondAction, std::size_t{0}); // a job runs: the second action asks nothing
        // The client's job is still held at its first tile. Release lets it go on.
        QVERIFY(f.session->JobRunning());
        hold.Release();

        // The client's job ends first and gets its one true answer; the
        // user's job runs after it.
        QTRY_VERIFY_WITH_TIMEOUT(call->isFinished(), kJobTimeoutMs);
        QCOMPARE(Reply(call->reply()), QStringLiteral("OK"));
        QVERIFY(fs::file_size(out / "client.qvm") > 0);
        QVERIFY(WaitForJob(*f.session));
        // No row may have shown an error message to the user.
        for (const PromptCall& message : f.prompts.Messages())
            QVERIFY2(message.icon != PromptIcon::Error, qPrintable(message.text));
        if (action == QStringLiteral("convertMapAction") || action == QStringLiteral("assembleAction")) {
            QVERIFY(fs::file_size(out / "user.qvm") > 0);
            // Only the user's conversion or assembly opens its output folder. The client's
            // conversion, though finished, opened none.
            QCOMPARE(f.prompts.opened.size(), std::size_t{1}); // the user's closing message, not the client's
            QCOMPARE(f.prompts.opened[0], QUrl::fromLocalFile(Text(out)));
        } else if (action == QStringLiteral("exportGoogleMvAction")) {
            // The GoogleMV export writes below gm/Cache. The two import rows write below tiles/MP
            // in the fixture's folder.
            QVERIFY(!FolderContents(f.dir / "gm/Cache").empty());
        } else {
            QVERIFY(!FolderContents(f.dir / "tiles/MP").empty());
        }

        EXPECT_OK(client.CallRunningEvents(SetCall(QStringLiteral("AutoQuit"), true)));
        f.session->SetAutoQuit(false); // the window stays for the fixture to close
        client.Leave();
        server.Unregister();
        QVERIFY(WaitForBusName(false));
    }

    void longCallsLeaveTheWindowWorkingAndWaitTheirTurn()
    {
        WindowFixture f;
        const fs::path map = WriteTestMap(MakeFolder(f.dir / "in"));
        const fs::path out = MakeFolder(f.dir / "out");
        AutomationServer server(*f.session, QDBusConnection::sessionBus());
        QVERIFY(server.RegisterObject());
        QVERIFY(server.ClaimBusName());
        f.session->SetInteger(shell::Setting::MapLevels, 2);

        // The conversion's worker stops after its first tile until the test
        // lets it go on.
        FirstTileHold hold(*f.session);

        Client client(QStringLiteral("longCalls"));
        // The long call goes through the named connection so it does not block. The Client object
        // answers the short calls that follow.
        QDBusPendingCall first =
            QDBusConnection(QStringLiteral("longCalls"))
                .asyncCall(CallOf(QStringLiteral("ConvertMap"), {Text(map), Text(out / "a.qvm")}), kJobTimeoutMs);
        // The first conversion has cut a tile and is held there. The second ConvertMap now has to
        // wait its turn.
        QTRY_VERIFY_WITH_TIMEOUT(hold.TilesCut() > 0, kStartTimeoutMs);
        // A second long call waits for the first; short calls are answered meanwhile.
        QDBusPendingCall second =
            QDBusConnection(QStringLiteral("longCalls"))
                .asyncCall(CallOf(QStringLiteral("ConvertMap"), {Text(map), Text(out / "b.qvm")}), kJobTimeoutMs);
        // A short call is answered while both long calls are pending, and the window's quality
        // slider follows it to 60.
        EXPECT_OK(client.CallRunningEvents(SetCall(QStringLiteral("Quality"), 60)));
        QCOMPARE(Child<QSlider>(f.window->Converter(), "qualitySlider")->value(), 60);
        QVERIFY(!first.isFinished());
        QVERIFY(!second.isFinished());
        QVERIFY(f.session->JobRunning());

        // Cancel on the progress page fails the running call; the waiting
        // one runs next, with the quality set meanwhile.
        Child<QPushButton>(f.window->Converter(), "cancelButton")->click();
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), kJobTimeoutMs);
        // Cancel fails the running call with "Operation aborted", and its output a.qvm is not left
        // behind.
        EXPECT_REFUSED(first.reply(), "Operation aborted");
        QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), kJobTimeoutMs);
        // The queued call then runs to "OK" and writes b.qvm.
        QCOMPARE(Reply(second.reply()), QStringLiteral("OK"));
        QVERIFY(!fs::exists(out / "a.qvm"));
        QVERIFY(fs::exists(out / "b.qvm"));
        QVERIFY(f.prompts.Messages().empty()); // automated: no closing message, no folder window
        QVERIFY(f.prompts.opened.empty());

        EXPECT_OK(client.CallRunningEvents(SetCall(QStringLiteral("AutoQuit"), false)));
        client.Leave();
        // The server notices the departure asynchronously, so the check is retried until no client
        // is attached.
        QTRY_VERIFY_WITH_TIMEOUT(!server.Clients().AnyAttached(), kStartTimeoutMs);
        QVERIFY(f.window->isVisible());
        server.Unregister();
        QVERIFY(WaitForBusName(false));
    }

    void oversizedArgumentsAreRefusedAndTheProgramKeepsAnswering()
    {
        orvane::test::TempDir dir;
        Program program(dir);
        QVERIFY(WaitForBusName(true));
        Client client(QStringLiteral("oversized"));
        EXPECT_OK(client.Call(CallOf(QStringLiteral("SetAutoQuit"), {false})));
        // A failing QCOMPARE inside the lambda returns only from the lambda, so the slot goes on
        // with the next case. The message names the member that was called, and for Properties.Set
        // that member is "Set".
        const auto refused = [](const QDBusMessage& reply, const char* member, qsizetype length) {
            QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            QCOMPARE(reply.errorMessage(), QStringLiteral("An argument of %1 is %2 characters long; at most 65536 are "
                                                          "accepted")
                                               .arg(QString::fromLatin1(member))
                                               .arg(length));
        };

        // One character beyond the limit, in every kind of string argument.
        const QString over(65537, u'x');
        // Each string argument is checked for the 65536-character limit before the member runs.
        refused(client.Call(CallOf(QStringLiteral("AddToMergeList"), {over})), "AddToMergeList", 65537);
        refused(client.Call(CallOf(QStringLiteral("SetMergeList"), {0, over})), "SetMergeList", 65537);
        refused(client.Call(CallOf(QStringLiteral("ConvertMap"), {over, QStringLiteral("/tmp/x.qvm")})), "ConvertMap",
                65537);
        refused(client.Call(CallOf(QStringLiteral("Assemble"), {over})), "Assemble", 65537);
        refused(client.Call(SetCall(QStringLiteral("Quality"), over)), "Set", 65537);
        // At the limit a string is the member's to judge: a path that long
        // is refused by the member itself, with its own message.
        const QDBusMessage judged = client.Call(CallOf(QStringLiteral("AddToMergeList"), {QString(65536, u'x')}));
        // At exactly 65536 characters the limit check passes and the member judges the path
        // itself, with its own error name and message.
        QCOMPARE(judged.errorName(), QStringLiteral("OrvaneEditor.AutoApplication.Error"));
        QVERIFY2(judged.errorMessage().startsWith(QStringLiteral("A path of 65536 bytes was refused")),
                 qPrintable(judged.errorMessage()));

        // Messages beyond libdbus's 63 MiB of held messages: one string of
        // 64 MiB, and 1.3 million strings of 48 characters in two lists
        // (a list is at most 64 MiB), which the window's thread takes a while
        // to look through, so that it lets go of the message last. Each is
        // refused, and the program still answers afterwards.
        const QDBusMessage ping =
            QDBusMessage::createMethodCall(kBus, kPath, QStringLiteral("org.freedesktop.DBus.Peer"), "Ping");
        // 64 << 20 is 67,108,864 characters. huge.size() supplies the length the refusal must
        // quote.
        const QString huge(64 << 20, u'x');
        refused(client.Call(CallOf(QStringLiteral("AddToMergeList"), {huge}), kStartTimeoutMs), "AddToMergeList",
                huge.size());
        // The Peer interface's Ping shows the program still answers after the refusal.
        EXPECT_OK(client.Call(ping, kStartTimeoutMs));
        // 640 << 10 is 655,360 strings of 48 characters per list. Two lists make 1,310,720
        // strings, sent where AddToMergeList expects a single string.
        const QStringList many(640 << 10, QString(48, u'x'));
        const QDBusMessage wrong = client.Call(CallOf(QStringLiteral("AddToMergeList"), {many, many}), kStartTimeoutMs);
        QCOMPARE(wrong.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_OK(client.Call(ping, kStartTimeoutMs));
        // The count of 0 shows no refused call added anything to the list.
        QCOMPARE(Value(client.Call(CallOf(QStringLiteral("GetMergeListCount")))).toInt(), 0);
        // Turning AutoQuit back on lets this client's departure end the program.
        EXPECT_OK(client.Call(CallOf(QStringLiteral("SetAutoQuit"), {true})));
        client.Leave();
        QVERIFY(program.Ended());
    }
};

QTEST_MAIN(AutomationTest)
#include "Automation_test.moc"
