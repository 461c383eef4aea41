// orvane_screenshot_tour OUTPUT_FOLDER [ru]: shows every page and dialog of
// the main window and writes a PNG of each into OUTPUT_FOLDER, for people
// who review the window (scripts/screenshots.sh runs it under Xvfb); with
// "ru", the pages of the window in Russian ("ru-*.png"). Questions
// are answered from a script; message boxes and dialogs are shown without
// a modal loop long enough to be photographed.

#include "GuiFixture.hpp"
#include "ScriptedPrompts.hpp"

#include "converter/ConverterPage.hpp"
#include "converter/FileChooser.hpp"
#include "mappage/MapPage.hpp"
#include "mappage/MapView.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "session/Translations.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/AboutBox.hpp"
#include "window/MainWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string_view>

using namespace orvane;
using namespace orvane::gui;
using namespace orvane::gui::test;

namespace {

QString g_folder;
int g_failures = 0;

/// Lets the window system draw what was just shown or changed.
void Settle()
{
    QApplication::processEvents();
    QTest::qWait(150);
}

/// The window as the X server shows it (the widget's own rendering when the
/// platform cannot grab).
void Shot(QWidget& widget, const char* name)
{
    Settle();
    QPixmap pixmap;
    if (QScreen* screen = widget.screen()) pixmap = screen->grabWindow(widget.winId());
    if (pixmap.isNull()) pixmap = widget.grab();
    const QString path = g_folder + u'/' + QString::fromLatin1(name);
    if (!pixmap.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

/// A message box as the program shows it, photographed and closed.
void ShotMessage(QWidget* owner, const PromptCall& call, const char* name)
{
    std::unique_ptr<QMessageBox> box(CreateMessageBox(owner, call.text, call.caption, call.icon, call.buttons));
    box->show();
    Shot(*box, name);
}

/// The converter page and the four side tabs of the map page, in files
/// named with `prefix`.
void ShotPages(MainWindow& window, const QString& prefix)
{
    auto* topPages = Child<QTabWidget>(&window, "topPages");
    auto* sideTabs = Child<QTabWidget>(window.Map(), "mapSideTabs");
    Shot(window, qPrintable(prefix + QStringLiteral("01-converter-settings.png")));
    topPages->setCurrentIndex(1);
    const char* tabShots[] = {"02-map-compile.png", "03-map-settings.png", "04-map-gps.png", "05-map-vistrel.png"};
    for (int i = 0; i < 4; ++i) {
        sideTabs->setCurrentIndex(i);
        Shot(window, qPrintable(prefix + QString::fromLatin1(tabShots[i])));
    }
    sideTabs->setCurrentIndex(0);
    topPages->setCurrentIndex(0);
}

/// A loopback tile server that answers every tile with the sample tile,
/// and a maps.ini whose first source downloads from it.
struct LoopbackTiles {
    orvane::test::HttpTestServer server;
    std::unique_ptr<ScopedEnv> mapsIni;

    explicit LoopbackTiles(const std::filesystem::path& dir)
    {
        QFile sample(QStringLiteral(":/orvane/sample-tile.jpg"));
        const QByteArray bytes = sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
        const std::string jpeg(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        server.SetFallback([jpeg](const orvane::test::RecordedRequest&) {
            return orvane::test::CannedResponse{200, jpeg, {}, "image/jpeg"};
        });
        const std::string host = server.BaseUrl().substr(std::string("http://").size());
        orvane::test::WriteFile(dir / "maps.ini", "[Loopback tiles]\nMT=21\nCachePath=OS\\SUR\\\nURL=" + host +
                                                      "/osm/\nAttribution=\xC2\xA9 OpenStreetMap contributors\n");
        mapsIni = std::make_unique<ScopedEnv>("ORVANE_MAPS_INI", Text(dir / "maps.ini"));
    }
};

/// The map view around Moscow at level 12 with the grid, the scale, a
/// marked region, two users and a GPS fix, once its tiles have arrived.
void ShotMapView(MainWindow& window, CoreServices& services)
{
    MapPage& map = *window.Map();
    Child<QTabWidget>(&window, "topPages")->setCurrentWidget(&map);
    Child<QComboBox>(&map, "tileSourceCombo")->setCurrentIndex(0); // the loopback source
    Child<QCheckBox>(&map, "scaleCheck")->setChecked(true);
    Child<QCheckBox>(&map, "gridCheck")->setChecked(true);
    Child<QSlider>(&map, "zoomSlider")->setValue(12);
    mapview::MapViewModel& model = map.Model();
    model.SetLevelAndCentre(12, 37.62, 55.75);
    map.View().Render();
    const int w = map.View().width();
    const int h = map.View().height();
    model.SetSelection({model.PointToLatitude(h / 6), model.PointToLongitude(w / 8), model.PointToLatitude(h / 3),
                        model.PointToLongitude(w / 3)});
    model.SetSelectionShown(true);
    vistrel::VistrelUser walker{1, 1, "Anna", model.PointToLatitude(h * 2 / 3), model.PointToLongitude(w / 4), 0, 3.0,
                                0, 0, "12:00"};
    vistrel::VistrelUser driver{
        2, 2, "Boris", model.PointToLatitude(h / 3), model.PointToLongitude(w * 3 / 4), 0, 48.0, 135, 0, "12:01"};
    model.Users().UpdateUser(walker);
    model.Users().UpdateUser(driver);
    model.Options().usersShown = true;
    gps::GpsFix fix;
    fix.Latitude = 55.75;
    fix.Longitude = 37.62;
    fix.Speed = 23;
    fix.Course = 60;
    fix.WholeCourse = 60;
    model.UpdateGpsFix(fix);
    map.RepaintView();
    if (!QTest::qWaitFor(
            [&] { return services.Downloads().RunningDownloads() == 0 && services.Downloads().QueueLength() == 0; },
            15000))
        ++g_failures;
    map.View().update();
    Shot(window, "13-map-view.png");
    model.ClearGpsFix();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(FromUtf8(msg::kApplicationName));
    const bool russian = argc == 3 && std::string_view(argv[2]) == "ru";
    if (argc != 2 && !russian) {
        std::fprintf(stderr, "usage: orvane_screenshot_tour OUTPUT_FOLDER [ru]\n");
        return 2;
    }
    if (russian &&
        !InstallTranslations(QLocale(QLocale::Russian, QLocale::Russia),
                             TranslationFolders(QCoreApplication::applicationDirPath()))) {
        std::fprintf(stderr, "no Russian translation found\n");
        return 1;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);

    orvane::test::TempDir work;
    const ScopedEnv cache("ORVANE_CACHE", Text(work / "tiles"));
    const LoopbackTiles loopback(work.Path());
    CoreServices services;
    EditorSession session(services);
    ScriptedPrompts prompts;
    MainWindow window(session, prompts, Text(work / "Orvane.conf"));
    window.move(0, 0);
    window.show();
    const auto action = [&window](const char* name) { return Child<QAction>(&window, name); };

    if (russian) {
        ShotPages(window, QStringLiteral("ru-"));
        window.close();
        return g_failures == 0 ? 0 : 1;
    }
    ShotPages(window, QString());

    // A conversion: the progress page part way, the pause question, the
    // closing message.
    const std::filesystem::path in = work / "in";
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(work / "out");
    const std::filesystem::path map = WriteTestMap(in);
    session.SetInteger(shell::Setting::MapLevels, 2);
    session.SetBoolean(shell::Setting::MakePause, true);
    prompts.openFileAnswers = {Text(map)};
    prompts.saveFileAnswers = {Text(work / "out/sheet.qvm")};
    std::atomic<int> tiles{0};
    session.SetTileCutObserver([&] {
        if (tiles.fetch_add(1) == 12)
            QMetaObject::invokeMethod(
                &window, [&] { Shot(window, "06-progress.png"); }, Qt::BlockingQueuedConnection);
    });
    prompts.onMessage = [&](const PromptCall& call) {
        if (call.caption == FromUtf8(msg::kPauseCaption)) ShotMessage(&window, call, "07-pause-question.png");
        else if (call.caption == FromUtf8(msg::kDoneCaption)) ShotMessage(&window, call, "08-map-ready.png");
        else if (call.caption == FromUtf8(msg::kGoogleMvReminderCaption))
            ShotMessage(&window, call, "09-googlemv-reminder.png");
        else if (call.caption == FromUtf8(msg::kImportWhereCaption))
            ShotMessage(&window, call, "10-import-question.png");
        return call.buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Yes;
    };
    action("convertMapAction")->trigger();
    if (!WaitForJob(session)) ++g_failures;
    session.SetTileCutObserver(nullptr);
    session.SetBoolean(shell::Setting::MakePause, false);

    action("exportGoogleMvAction")->trigger(); // the reminder; the folder chooser is cancelled
    action("importOziMapAction")->trigger();   // the question; the open dialog is cancelled

    // The assembly's file chooser with two files, and the about window once
    // its animation has run.
    prompts.openFilesAnswers = {{Text(work / "out/sheet.qvm"), Text(work / "out/sheet.qvo")}};
    prompts.onExec = [&](QDialog& dialog) {
        if (auto* chooser = dynamic_cast<FileChooser*>(&dialog)) {
            chooser->addFilesButton->click();
            chooser->show();
            Shot(*chooser, "11-file-chooser.png");
        } else if (auto* about = dynamic_cast<AboutBox*>(&dialog)) {
            about->show();
            if (!QTest::qWaitFor([about] { return !about->Animating(); }, 5000)) ++g_failures;
            Shot(*about, "12-about.png");
        }
        dialog.hide();
        return int(QDialog::Rejected);
    };
    action("assembleAction")->trigger();
    action("aboutAction")->trigger();

    ShotMapView(window, services);

    window.close();
    return g_failures == 0 ? 0 : 1;
}
