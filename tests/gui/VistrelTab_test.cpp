// The "Vistrel" tab against a loopback position service: the secret's
// colour, Connect and the poll timer, users added and updated by their
// identifiers, the info box and centring, and the "Last update" label
// after a good, an empty and a failed answer.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "geo/TileGrid.hpp"
#include "mappage/MapPage.hpp"
#include "mappage/VistrelTab.hpp"
#include "session/CoreServices.hpp"
#include "support/AnswerGate.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "vistrel/VistrelClient.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <mutex>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;

namespace {

const QColor kGreen(0, 128, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

/// The position service: answers "/site/vl_qve.php" with what the test set
/// last, optionally holding the answer until the test opens the gate.
struct Service {
    std::mutex mutex;
    orvane::test::CannedResponse answer{200, ""};
    orvane::test::AnswerGate gate;
    // Last: it goes first, ending the handlers before what they use.
    orvane::test::HttpTestServer server;

    Service()
    {
        server.Set("/site/vl_qve.php", [this](const orvane::test::RecordedRequest&) {
            gate.Pass();
            const std::lock_guard lock(mutex);
            return answer;
        });
    }
    ~Service() { gate.Open(); }
    void Answer(int status, std::string body)
    {
        const std::lock_guard lock(mutex);
        answer = orvane::test::CannedResponse{status, std::move(body)};
    }
    void Open() { gate.Open(); }
    void Close() { gate.Close(); }
    int Waiting() { return gate.Waiting(); }
};

/// The map page with the position service below the maker's site.
struct VistrelFixture {
    Service service;
    PageFixture fixture{{{"ORVANE_MAKER_SITE", QString::fromStdString(service.server.BaseUrl())}}};
    ScriptedPrompts& prompts = fixture.prompts;
    MapPage& page = *fixture.page;

    VistrelTab& Tab() { return page.Vistrel(); }
    template <class Widget = QWidget>
    Widget* Control(const char* name) const
    {
        return Child<Widget>(&page, name);
    }

    /// Runs one poll (the timer's event) and waits for its result.
    bool Poll()
    {
        QSignalSpy shown(&Tab(), &VistrelTab::PollShown);
        Tab().Poll();
        return shown.wait(30000);
    }

    QStringList Listed() const
    {
        QStringList names;
        const auto* users = Control<QListWidget>("usersList");
        for (int i = 0; i < users->count(); ++i) names << users->item(i)->text();
        return names;
    }
};

QColor TextColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

class VistrelTabTest : public QObject {
    Q_OBJECT

private slots:
    void secretLabelIsGreenOnlyForTheRightSecret_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QColor>("colour");
        // md5("user" + md5("pass")) starts with bec9.
        QTest::newRow("matching") << QStringLiteral("bec9") << kGreen;
        QTest::newRow("upper case") << QStringLiteral("BEC9") << kRed;
        QTest::newRow("too short") << QStringLiteral("bec") << kRed;
    }

    void secretLabelIsGreenOnlyForTheRightSecret()
    {
        QFETCH(QString, secret);
        QFETCH(QColor, colour);
        VistrelFixture f;
        f.Control<QLineEdit>("loginEdit")->setText(QStringLiteral("user"));
        f.Control<QLineEdit>("passwordEdit")->setText(QStringLiteral("pass"));
        QTest::keyClicks(f.Control<QLineEdit>("secretEdit"), secret);
        QCOMPARE(TextColour(f.Control<QLabel>("secretLabel")), colour);
        // The password decides too.
        f.Control<QLineEdit>("passwordEdit")->setText(QStringLiteral("pass2"));
        QCOMPARE(TextColour(f.Control<QLabel>("secretLabel")), kRed);
    }

    void pollsAddAndUpdateUsersByTheirIdentifiers()
    {
        VistrelFixture f;
        f.Control<QLineEdit>("loginEdit")->setText(QStringLiteral("user"));
        f.Control<QLineEdit>("passwordEdit")->setText(QStringLiteral("pass"));
        f.Control<QToolButton>("connectButton")->click();
        QVERIFY(f.Control<QToolButton>("connectButton")->isChecked());
        QVERIFY(f.Tab().PollTimer().isActive());
        QCOMPARE(f.Tab().PollTimer().interval(), 1000);
        QVERIFY(!f.Control<QListWidget>("usersList")->isHidden());
        QVERIFY(f.page.Model().Options().usersShown);

        f.service.Answer(200, "VL,Ann,55.75,37.62,0,12.6,90,0,1,12:00,2\n"
                              "XX,not,a,user\n"
                              "VL,Bob,59.9,30.3,0,3,45,0,3,12:01,4\n");
        QVERIFY(f.Poll());
        QCOMPARE(f.Tab().PollTimer().interval(), 40000);
        const auto requests = f.service.server.Requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].target,
                 "/site/vl_qve.php?v=1&lg=user&ps=" + vistrel::VistrelPasswordDigest("user", "pass"));
        QCOMPARE(f.Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
        QCOMPARE(TextColour(f.Control<QLabel>("lastUpdateLabel")), kGreen);
        QVERIFY(f.Control<QLabel>("lastUpdateLabel")->toolTip().isEmpty());
        QVERIFY(f.Control<QLabel>("lastUpdateLabel")->text() != QStringLiteral("Last update"));

        // Selecting a user shows it and centres the map on it.
        f.page.Model().SetLevel(12);
        f.Control<QListWidget>("usersList")->setCurrentRow(0);
        QCOMPARE(f.Control<QLabel>("userNameLabel")->text(), QStringLiteral("Ann"));
        QCOMPARE(f.Control<QLabel>("userSpeedLabel")->text(), QStringLiteral("13 km/h"));
        QCOMPARE(f.Control<QLabel>("userTimeLabel")->text(), QStringLiteral("12:00"));
        QCOMPARE(f.page.Model().Level(), 12);
        QCOMPARE(f.page.Model().CentreX(), geo::ViewLonToPixelX(12, 37.62));
        QCOMPARE(f.page.Model().CentreY(), geo::ViewLatToPixelY(12, 55.75));

        // The same identifiers update their user (the list keeps the old
        // name, the info box shows the new one); the same name with other
        // identifiers is another user. The selected user is followed.
        f.service.Answer(200, "VL,Anna,56.0,38.0,0,5,90,0,1,12:05,2\n"
                              "VL,Ann,50,30,0,1,0,0,7,12:06,8\n");
        QVERIFY(f.Poll());
        QCOMPARE(f.Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Ann")}));
        QCOMPARE(f.page.Model().Users().UserCount(), std::size_t{3});
        QCOMPARE(f.page.Model().Users().UserAt(0).Lat, 56.0);
        QCOMPARE(f.Control<QLabel>("userNameLabel")->text(), QStringLiteral("Anna"));
        QCOMPARE(f.Control<QLabel>("userTimeLabel")->text(), QStringLiteral("12:05"));
        QCOMPARE(f.page.Model().CentreX(), geo::ViewLonToPixelX(12, 38.0));

        // An answer without users: yellow, nothing changes.
        f.service.Answer(200, "");
        QVERIFY(f.Poll());
        QCOMPARE(TextColour(f.Control<QLabel>("lastUpdateLabel")), kYellow);
        QCOMPARE(f.page.Model().Users().UserCount(), std::size_t{3});
        const QString lastGoodTime = f.Control<QLabel>("lastUpdateLabel")->text();

        // A failed request: red, the failure as the tooltip, the time of
        // the last answer kept.
        f.service.Answer(500, "VL,Carl,1,2,0,3,4,0,9,12:07,9\n");
        QVERIFY(f.Poll());
        QCOMPARE(TextColour(f.Control<QLabel>("lastUpdateLabel")), kRed);
        QVERIFY2(f.Control<QLabel>("lastUpdateLabel")->toolTip().contains(QStringLiteral("500")),
                 qPrintable(f.Control<QLabel>("lastUpdateLabel")->toolTip()));
        QCOMPARE(f.Control<QLabel>("lastUpdateLabel")->text(), lastGoodTime);
        QCOMPARE(f.page.Model().Users().UserCount(), std::size_t{3});
        QCOMPARE(f.Control<QListWidget>("usersList")->count(), 3);

        // A good answer clears the tooltip again.
        f.service.Answer(200, "VL,Dora,1,2,0,3,4,0,11,12:08,12\n");
        QVERIFY(f.Poll());
        QCOMPARE(TextColour(f.Control<QLabel>("lastUpdateLabel")), kGreen);
        QVERIFY(f.Control<QLabel>("lastUpdateLabel")->toolTip().isEmpty());
        QCOMPARE(f.Control<QListWidget>("usersList")->count(), 4);
    }

    void aWaitingRequestHoldsNeitherTheWindowNorItsClosing()
    {
        VistrelFixture f;
        f.service.Close();
        f.service.Answer(200, "VL,Ann,55.75,37.62,0,12.6,90,0,1,12:00,2\n");
        f.Control<QToolButton>("connectButton")->click();
        QSignalSpy shown(&f.Tab(), &VistrelTab::PollShown);
        f.Tab().Poll();
        QTRY_VERIFY_WITH_TIMEOUT(f.service.Waiting() == 1, 30000);

        // The window goes on: the timer's next event starts no second
        // request while the first waits, and the tab can be disconnected.
        QVERIFY(f.Tab().Schedule().PollRunning());
        f.Tab().Poll();
        f.Control<QToolButton>("connectButton")->click();
        QVERIFY(!f.Control<QToolButton>("connectButton")->isChecked());
        QCOMPARE(shown.count(), 0);

        // The answer still arrives and is shown.
        f.service.Open();
        QVERIFY(shown.wait(30000));
        QCOMPARE(f.page.Model().Users().UserCount(), std::size_t{1});
        QCOMPARE(f.service.server.RequestCount(), std::size_t{1});

        // Closing a page while its request waits cancels the request
        // instead of waiting for the service.
        f.service.Close();
        auto other = std::make_unique<MapPage>(*f.fixture.session, f.prompts);
        Child<QToolButton>(other.get(), "connectButton")->click();
        other->Vistrel().Poll();
        QTRY_VERIFY_WITH_TIMEOUT(f.service.Waiting() == 1, 30000);
        other.reset();
        QCOMPARE(f.service.Waiting(), 1); // its answer never came
    }

    void disconnectingKeepsTheUsersForTheNextConnect()
    {
        VistrelFixture f;
        f.Control<QToolButton>("connectButton")->click();
        f.service.Answer(200, "VL,Ann,55.75,37.62,0,12.6,90,0,1,12:00,2\n");
        QVERIFY(f.Poll());

        f.Control<QToolButton>("connectButton")->click();
        QVERIFY(!f.Control<QToolButton>("connectButton")->isChecked());
        QVERIFY(!f.Tab().PollTimer().isActive());
        QVERIFY(f.Control<QListWidget>("usersList")->isHidden());
        QVERIFY(!f.page.Model().Options().usersShown);

        f.Control<QToolButton>("connectButton")->click();
        QVERIFY(f.Control<QToolButton>("connectButton")->isChecked());
        QCOMPARE(f.Tab().PollTimer().interval(), 1000);
        QVERIFY(!f.Control<QListWidget>("usersList")->isHidden());
        QCOMPARE(f.Listed(), QStringList{QStringLiteral("Ann")});
        f.service.Answer(200, "VL,Bob,59.9,30.3,0,3,45,0,3,12:01,4\n");
        QVERIFY(f.Poll());
        QCOMPARE(f.Listed(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    }
};

QTEST_MAIN(VistrelTabTest)
#include "VistrelTab_test.moc"
