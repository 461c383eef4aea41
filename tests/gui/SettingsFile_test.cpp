// The main window's settings in their INI file: what a first start writes,
// how stored values reach the controls, the stop at a value of the wrong
// type, and the file's mode.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "converter/ConverterPage.hpp"
#include "mappage/MapPage.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "shell/WindowPlacement.hpp"
#include "support/OutputCapture.hpp"
#include "support/TempDir.hpp"
#include "window/MainWindow.hpp"
#include "window/SettingsFile.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;

namespace {

QString SettingsPath(const orvane::test::TempDir& dir)
{
    return Text(dir / "config/Orvane/Orvane.conf");
}

/// Writes an INI file as a user or an older version would have left it.
void WriteIni(const QString& path, const std::string& text)
{
    orvane::test::WriteFile(PathOf(path), "[General]\n" + text);
}

// Returns 0 when stat fails. Otherwise it keeps the permission bits together with setuid, setgid
// and sticky, so 0600 compares exactly.
mode_t ModeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

/// A window on a settings file, not shown yet: showing loads it, closing
/// saves it.
struct WindowRun : WindowFixture {
    // Loading happens on show and saving on close, so each test controls both by calling show()
    // and close().
    explicit WindowRun(const QString& path) : WindowFixture(false, {}, path) {}
};

using shell::Setting;

} // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    // Starting with no file must show the defaults on every control and write them all out when
    // the window closes.
    void firstStartShowsAndWritesTheDefaults()
    {
        orvane::test::TempDir dir;
        const QString path = SettingsPath(dir);
        {
            // The inner scope destroys the window and its fixture before the file is read below,
            // so the saved state is final.
            WindowRun run(path);
            run.window->show();
            const ConverterPage* c = run.window->Converter();
            const MapPage* m = run.window->Map();
            QCOMPARE(Child<QSlider>(c, "qualitySlider")->value(), 30);
            QCOMPARE(Child<QSlider>(c, "levelsSlider")->value(), 4);
            QVERIFY(Child<QRadioButton>(c, "mapFitSmallerRadio")->isChecked());
            QVERIFY(Child<QCheckBox>(c, "ignoreBorderCheck")->isChecked());
            QVERIFY(Child<QCheckBox>(m, "onlineCheck")->isChecked());
            QVERIFY(run.services->Downloads().OnlineMode());
            for (const char* name : {"pngCheck", "grayscaleCheck", "pauseCheck"})
                QVERIFY(!Child<QCheckBox>(c, name)->isChecked());
            QVERIFY(!Child<QCheckBox>(m, "gridCheck")->isChecked());
            QCOMPARE(Child<QLineEdit>(m, "proxyPortEdit")->text(), QStringLiteral("0"));
            QCOMPARE(Child<QComboBox>(m, "coordinateFormatCombo")->currentText(), QStringLiteral("GG.GGGGG"));
            QCOMPARE(Child<QComboBox>(m, "coordinateDatumCombo")->currentText(), QStringLiteral("WGS84"));
            QCOMPARE(Child<QTabWidget>(run.window.get(), "topPages")->currentIndex(), 0);
            run.window->close();
        }
        // In INI format, keys under [General] come back without a prefix and keys in other groups
        // as "Group/Key", matching the expected list.
        QSettings written(path, QSettings::IniFormat);
        const QStringList expected = {
            "Quality=30", "MapLevels=4", "PNG=0", "Gray=0", "IgBor=1", "MapFit=0", "MakePause=0",
            "ProxyPasw=", "ProxyPort=0", "ProxyServ=", "ProxyUser=", "OnlineMode=1", "CF=0", "CD=0", "Grid=0",
            "VLLogin=", "VLSecret=", "TabActive=0",
            // The map view's place, in its group.
            "QE_4OrvaneEditor/Level=1", "QE_4OrvaneEditor/X=127", "QE_4OrvaneEditor/Y=127", "QE_4OrvaneEditor/Map=0"};
        QStringList found;
        // The window's place and size have a group of their own, written at
        // every close; their values depend on the screen.
        const QString windowGroup = QString::fromLatin1(orvane::shell::kWindowSettingsGroup) + u'/';
        for (const QString& key : written.allKeys())
            if (!key.startsWith(windowGroup)) found << key + u'=' + written.value(key).toString();
        QVERIFY(written.childGroups().contains(QString::fromLatin1(orvane::shell::kWindowSettingsGroup)));
        // allKeys() need not follow the expected list's order, so both lists are sorted before
        // comparing.
        found.sort();
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(found, sorted);
    }

    // A stored 95 shows as 80 on the slider, and the save writes 80 back, so the out-of-range
    // value does not survive one run.
    void qualityAboveTheRangeLoadsAndSavesAsEighty()
    {
        orvane::test::TempDir dir;
        const QString path = SettingsPath(dir);
        WriteIni(path, "Quality=95\n");
        {
            WindowRun run(path);
            run.window->show();
            QCOMPARE(Child<QSlider>(run.window->Converter(), "qualitySlider")->value(), 80);
            run.window->close();
        }
        // QSettings returns INI values as strings, so the comparison is against "80".
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("Quality").toString(), QStringLiteral("80"));
    }

    // Only the value 0 clears the box. A missing key keeps the default (checked), and 5 counts as
    // set, like 1.
    void ignoreBorder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checked");
        QTest::newRow("absentIsChecked") << QStringLiteral("Quality=40\n") << true;
        QTest::newRow("zeroClears") << QStringLiteral("IgBor=0\n") << false;
        QTest::newRow("anyNonZeroChecks") << QStringLiteral("IgBor=5\n") << true;
    }

    void ignoreBorder()
    {
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        orvane::test::TempDir dir;
        const QString path = SettingsPath(dir);
        WriteIni(path, stored.toStdString());
        WindowRun run(path);
        auto* check = Child<QCheckBox>(run.window->Converter(), "ignoreBorderCheck");
        // The box is first set opposite to the expected state, so the check after show() proves
        // that loading set it.
        check->setChecked(!checked);
        run.window->show();
        QCOMPARE(check->isChecked(), checked);
    }

    // A secret stored without a login is ignored: the secret field stays empty as well.
    void secretWithoutLoginFillsNeitherField()
    {
        orvane::test::TempDir dir;
        const QString path = SettingsPath(dir);
        WriteIni(path, "VLSecret=ab12\n");
        WindowRun run(path);
        run.window->show();
        QVERIFY(Child<QLineEdit>(run.window->Map(), "loginEdit")->text().isEmpty());
        QVERIFY(Child<QLineEdit>(run.window->Map(), "secretEdit")->text().isEmpty());
    }

    // PNG=yes is not a number, so loading stops there. Quality and MapLevels before it apply,
    // while Gray, ProxyServ, OnlineMode and TabActive after it keep their defaults (unchecked,
    // empty, online, tab 0).
    void wrongTypeStopsAndKeepsWhatCameBefore()
    {
        orvane::test::TempDir dir;
        const QString path = SettingsPath(dir);
        WriteIni(path, "Quality=50\nMapLevels=2\nPNG=yes\nGray=1\nProxyServ=proxy.lan\nOnlineMode=0\nTabActive=1\n");
        WindowRun run(path);
        run.window->show();
        const ConverterPage* c = run.window->Converter();
        QCOMPARE(Child<QSlider>(c, "qualitySlider")->value(), 50);
        QCOMPARE(Child<QSlider>(c, "levelsSlider")->value(), 2);
        QVERIFY(!Child<QCheckBox>(c, "pngCheck")->isChecked());
        QVERIFY(!Child<QCheckBox>(c, "grayscaleCheck")->isChecked());
        QVERIFY(Child<QLineEdit>(run.window->Map(), "proxyServerEdit")->text().isEmpty());
        QVERIFY(Child<QCheckBox>(run.window->Map(), "onlineCheck")->isChecked());
        QCOMPARE(Child<QTabWidget>(run.window.get(), "topPages")->currentIndex(), 0);
    }

    // The quotes keep "p,w" as one string: an unquoted comma makes QSettings read a list. The
    // login is UTF-8 bytes and must come back as the name compared below.
    void mapPageValuesReachTheDownloadsAndTheView()
    {
        orvane::test::TempDir dir;
        const QString path = SettingsPath(dir);
        WriteIni(path,
                 "ProxyPasw=\"p,w\"\nProxyPort=3128\nProxyServ=proxy.lan\nProxyUser=ivan\nOnlineMode=0\n"
                 "CF=2\nCD=1\nGrid=1\nVLLogin=\"\xd0\x9f\xd1\x91\xd1\x82\xd1\x80\"\nVLSecret=0f3a\nTabActive=1\n");
        WindowRun run(path);
        run.window->show();
        MapPage* m = run.window->Map();
        const HttpProxy proxy = run.services->Downloads().ProxySettings();
        QCOMPARE(QString::fromStdString(proxy.password), QStringLiteral("p,w"));
        QCOMPARE(proxy.port, 3128);
        QCOMPARE(QString::fromStdString(proxy.server), QStringLiteral("proxy.lan"));
        QCOMPARE(QString::fromStdString(proxy.user), QStringLiteral("ivan"));
        QCOMPARE(Child<QLineEdit>(m, "proxyPortEdit")->text(), QStringLiteral("3128"));
        QVERIFY(!run.services->Downloads().OnlineMode());
        QCOMPARE(m->Model().Options().coordinateFormat, 2);
        QCOMPARE(m->Model().Options().displayDatum, 1);
        QVERIFY(m->Model().Options().gridShown);
        QCOMPARE(Child<QLineEdit>(m, "loginEdit")->text(), QStringLiteral("Пётр"));
        QCOMPARE(Child<QLineEdit>(m, "secretEdit")->text(), QStringLiteral("0f3a"));
        // TabActive=1 selects the map page as the top tab.
        QCOMPARE(Child<QTabWidget>(run.window.get(), "topPages")->currentWidget(), m);

        // Written back as read: texts with commas and Cyrillic survive.
        run.window->close();
        // After close the file is loaded again through the window's own loader, which must finish
        // without stopping, and the texts must be unchanged.
        shell::UserSettings reread;
        QVERIFY(LoadUserSettingsFile(path, reread).Complete());
        QCOMPARE(QString::fromStdString(reread.proxy.password), QStringLiteral("p,w"));
        QCOMPARE(QString::fromStdString(reread.vistrelLogin), QStringLiteral("Пётр"));
        QVERIFY(!reread.onlineMode);
        QCOMPARE(reread.tabActive, 1);
    }

    // The settings file must be 0600 and its folder 0700 right after the first load. It must still
    // be 0600 after a save that holds a proxy password.
    void theFileIsTheOwnersOnly()
    {
        orvane::test::TempDir dir;
        const QString path = SettingsPath(dir);
        {
            WindowRun run(path);
            run.window->show();
            QCOMPARE(ModeOf(path), mode_t{0600});
            Child<QLineEdit>(run.window->Map(), "proxyPasswordEdit")->setText(QStringLiteral("secret"));
            run.window->close();
        }
        QCOMPARE(ModeOf(path), mode_t{0600});
        QCOMPARE(ModeOf(Text(dir / "config/Orvane")), mode_t{0700});

        // A file others could read is made the owner's only again.
        ::chmod(QFile::encodeName(path).constData(), 0644);
        {
            WindowRun run(path);
            run.window->show();
            run.window->close();
        }
        // The file had been loosened to 0644. One load and save brings it back to 0600.
        QCOMPARE(ModeOf(path), mode_t{0600});
    }

    // Five settings paths that must not be read: a FIFO, a link to /dev/zero, a link to another
    // file, a directory, and a 100 MiB file.
    void aSettingsPathThatIsNoPlainFileIsSetAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("linkToDevZero") << QStringLiteral("linkToDevZero");
        QTest::newRow("linkToVictim") << QStringLiteral("linkToVictim");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("farLargerThanAnyRealOne") << QStringLiteral("huge");
    }

    void aSettingsPathThatIsNoPlainFileIsSetAside()
    {
        QFETCH(QString, kind);
        orvane::test::TempDir dir;
        const QString path = SettingsPath(dir);
        const std::filesystem::path file = PathOf(path);
        std::filesystem::create_directories(file.parent_path());
        const std::filesystem::path victim = dir / "victim.txt";
        orvane::test::WriteFile(victim, "Quality=55\n");
        // Creating the FIFO has to succeed, or the row would test nothing.
        if (kind == "fifo") QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
        else if (kind == "linkToDevZero") std::filesystem::create_symlink("/dev/zero", file);
        else if (kind == "linkToVictim") std::filesystem::create_symlink(victim, file);
        else if (kind == "folder") std::filesystem::create_directory(file);
        else {
            // Millions of keys would take as long to write as to read: a
            // sparse file of that size says the same.
            orvane::test::WriteFile(file, "[General]\nQuality=55\n");
            // resize_file grows the file to 104857600 bytes without writing them. Only its size
            // makes it too large.
            std::filesystem::resize_file(file, 100 * 1024 * 1024);
        }
        // symlink_status does not follow links, so a link reports itself as a symlink and not as
        // its target's type.
        const auto kindOf = [](const std::filesystem::path& p) { return std::filesystem::symlink_status(p).type(); };
        const std::filesystem::file_type before = kindOf(file);

        // Catches what the window prints, so the refusal message can be checked below.
        orvane::test::OutputCapture errors;
        {
            WindowRun run(path);
            run.window->show();
            // Quality 30 is the default, so nothing from the refused path reached the session.
            QCOMPARE(run.session->Integer(Setting::Quality), 30); // the defaults
            run.window->close();
        }
        const QString said = QString::fromStdString(errors.Text());
        // The printed text is passed as the failure message, so a mismatch shows what was actually
        // said.
        QVERIFY2(said.contains(QStringLiteral("was not read")), qPrintable(said));

        // Moved aside as it was; a new file holds the defaults.
        const std::filesystem::path aside = file.string() + ".refused";
        // The refused path is renamed with ".refused" and keeps its kind. A link stays a link and
        // still points where it pointed.
        QCOMPARE(kindOf(aside), before);
        if (kind.startsWith(QStringLiteral("link")))
            QCOMPARE(std::filesystem::read_symlink(aside), kind == "linkToVictim" ? victim : "/dev/zero");
        // The victim still holds its old text, so saving did not write through the link.
        QCOMPARE(orvane::test::ReadFile(victim), std::string("Quality=55\n"));
        // A new regular file replaces the refused path and holds the default quality of 30.
        QCOMPARE(kindOf(file), std::filesystem::file_type::regular);
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("Quality").toString(), QStringLiteral("30"));
    }

    void theFileLivesInTheUsersConfigFolder()
    {
        orvane::test::TempDir dir;
        const ScopedEnv config("XDG_CONFIG_HOME", Text(dir / "xdg"));
        // With XDG_CONFIG_HOME set, the default path is that folder plus "Orvane/Orvane.conf".
        QCOMPARE(DefaultSettingsFilePath(), Text(dir / "xdg/Orvane/Orvane.conf"));
    }
};

// QTEST_MAIN builds main() to run every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsFileTest)
#include "SettingsFile_test.moc"
