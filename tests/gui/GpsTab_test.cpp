// The "GPS" tab with a receiver reading a pseudo-terminal: a logged
// receiver's fixes reach the view and move its centre; "GPS On/Off" ends
// the receiver and gives the device back; a port that cannot be used is
// reported.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "mappage/GpsTab.hpp"
#include "mappage/MapPage.hpp"
#include "session/CoreServices.hpp"
#include "session/Texts.hpp"
#include "support/Pty.hpp"
#include "support/TempDir.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <locale>
#include <sstream>

#include <sys/ioctl.h>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;

namespace {

struct GpsFixture : PageFixture {
    GpsTab& Tab() { return page->Gps(); }
    // The edit and button are found by object name on each call, and the test fails at once if
    // either is missing.
    QLineEdit* PortEdit() const { return Child<QLineEdit>(page.get(), "gpsPortEdit"); }
    QPushButton* Button() const { return Child<QPushButton>(page.get(), "gpsButton"); }

    // The port text is set before the click, because the click reads whatever the edit holds at
    // that moment.
    void SwitchOn(const std::string& portName)
    {
        PortEdit()->setText(QString::fromStdString(portName));
        Button()->click();
    }
};

/// The last fix of a recorded receiver's expected fixes (latitude,
/// longitude, speed, course, whole course per line).
gps::GpsFix LastFixOf(const std::string& fixesText)
{
    // Each line's five numbers are read in turn, and `last` is copied only after a whole line
    // parses, so a short or bad final line is ignored. If nothing parses, a default-constructed
    // GpsFix comes back.
    std::istringstream in(fixesText);
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    gps::GpsFix fix, last;
    while (in >> fix.Latitude >> fix.Longitude >> fix.Speed >> fix.Course >> fix.WholeCourse) last = fix;
    return last;
}

// WholeCourse is left out of the comparison, and each remaining field must match within 1e-9.
bool SameFix(const gps::GpsFix& a, const gps::GpsFix& b)
{
    return std::abs(a.Latitude - b.Latitude) < 1e-9 && std::abs(a.Longitude - b.Longitude) < 1e-9 &&
           std::abs(a.Speed - b.Speed) < 1e-9 && std::abs(a.Course - b.Course) < 1e-9;
}

// Asks the terminal whether it is in exclusive mode: 1 means held, 0 means free, and -1 stays if
// the ioctl does not write the value.
int Exclusive(int fd)
{
    int exclusive = -1;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    return exclusive;
}

} // namespace

class GpsTabTest : public QObject {
    Q_OBJECT

private slots:
    void portFieldStartsWithTheUsualDevice()
    {
        GpsFixture f;
        QCOMPARE(f.PortEdit()->text(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(f.Button()->text(), QStringLiteral("GPS On/Off"));
    }

    void loggedFixesMoveTheViewAndSwitchingOffEndsTheReceiver()
    {
        // The .log and .fixes files share this stem, holding the raw receiver output and the fixes
        // expected from it.
        const std::string base = std::string(ORVANE_TEST_DATA) + "/nmea/garmin25lp";
        const gps::GpsFix last = LastFixOf(orvane::test::ReadFile(base + ".fixes"));
        // This checks that the .fixes file was read and parsed; an unparsed file would leave a
        // default fix.
        QVERIFY(last.Latitude > 40);

        GpsFixture f;
        f.page->Model().SetLevel(18);
        // Painting once fixes the starting centre before any GPS data arrives.
        f.page->Model().PreparePaint(400, 200);
        const double latitudeBefore = f.page->Model().CentreLatitude();

        orvane::test::Pty pty(true);
        // The text after the colon is the baud rate; the second switch-on below omits it.
        f.SwitchOn(pty.Name() + ":4800");
        // The receiver counts as held as soon as the click returns, before any data is written.
        QVERIFY(f.Tab().ReceiverHeld());
        QVERIFY(pty.Write(orvane::test::ReadFile(base + ".log")));
        // This waits until the last expected fix is reached, so the whole log has been consumed.
        QTRY_VERIFY_WITH_TIMEOUT(SameFix(f.page->Model().GpsFix(), last), 30000);
        QVERIFY(f.page->Model().GpsFixValid());

        // The next paint centres the view on the fix.
        f.page->Model().PreparePaint(400, 200);
        // This proves the centre really moved, rather than already lying near the fix.
        QVERIFY(std::abs(latitudeBefore - last.Latitude) > 1);
        QVERIFY(std::abs(f.page->Model().CentreLatitude() - last.Latitude) < 1e-4);
        QVERIFY(std::abs(f.page->Model().CentreLongitude() - last.Longitude) < 1e-4);
        QCOMPARE(Exclusive(pty.Slave()), 1); // the receiver holds the device

        // The spy is made before the click so an early ReceiverEnded is not missed.
        QSignalSpy ended(&f.Tab(), &GpsTab::ReceiverEnded);
        f.Button()->click();
        // Clearing the fix happens synchronously on the click, while the receiver's end comes
        // later through the signal.
        QVERIFY(!f.page->Model().GpsFixValid()); // the marker goes at once
        QVERIFY(ended.wait(30000));
        QVERIFY(!f.Tab().ReceiverHeld());
        QCOMPARE(Exclusive(pty.Slave()), 0); // and the device is given back
        // A normal switch-off shows no prompt.
        QVERIFY(f.prompts.calls.empty());

        // The button starts a new receiver now.
        f.SwitchOn(pty.Name());
        QVERIFY(f.Tab().ReceiverHeld());
        QVERIFY(pty.Write("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n"));
        QTRY_VERIFY_WITH_TIMEOUT(f.page->Model().GpsFixValid(), 30000);
        // 4807.038 is 48 degrees and 7.038 minutes, so the expected latitude is 48 + 7.038/60,
        // about 48.1173.
        QVERIFY(std::abs(f.page->Model().GpsFix().Latitude - (48 + 7.038 * 0.01666666666667)) < 1e-9);
    }

    void aPortThatCannotBeUsedIsReported_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("tried");
        // The missing device starts a receiver whose open fails, so the error arrives after
        // ReceiverEnded.
        QTest::newRow("missing device")
            << QStringLiteral("/nonexistent/gps0")
            << QStringLiteral("Error connecting to /nonexistent/gps0: No such file or directory") << true;
        // The unsupported rate is rejected before any receiver starts, so there is nothing to wait
        // for.
        QTest::newRow("baud rate no line offers")
            << QStringLiteral("/dev/ttyUSB0:1234") << FromUtf8(msg::GpsBaudRateUnsupported("/dev/ttyUSB0:1234", "1234"))
            << false;
    }

    void aPortThatCannotBeUsedIsReported()
    {
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(bool, tried);
        GpsFixture f;
        QSignalSpy ended(&f.Tab(), &GpsTab::ReceiverEnded);
        f.SwitchOn(port.toStdString());
        QCOMPARE(f.Tab().ReceiverHeld(), tried);
        if (tried) QVERIFY(ended.wait(30000));
        QVERIFY(!f.Tab().ReceiverHeld());
        const auto messages = f.prompts.Messages();
        // Exactly one message must appear, so the failure is reported once and nothing else is
        // prompted.
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].text, message);
        QCOMPARE(messages[0].caption, QStringLiteral("Error"));
        QCOMPARE(messages[0].icon, PromptIcon::Error);
        QVERIFY(!f.page->Model().GpsFixValid());
    }
};

QTEST_MAIN(GpsTabTest)
#include "GpsTab_test.moc"
