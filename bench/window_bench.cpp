// The desktop window's start-up and responsiveness (bench/window.sh).
//
//   window_bench startup
//       Starts as orvane-studio does and prints "shown_ms N": the wall time
//       from ORVANE_BENCH_LAUNCH_NS (the launcher's clock just before it
//       started us; nanoseconds since the epoch) to the main window's first
//       paint. With ORVANE_BENCH_PHASES set it also prints the time of each
//       phase (core services, window construction, show, first paint).
//   window_bench empty
//       The floor: the same measure for an empty QMainWindow.
//   window_bench stall MAP OUTPUT.qvm
//       Converts MAP through the window with the default settings, running a
//       10 ms timer on the window's thread, and prints the conversion's wall
//       time and the largest gap between two ticks while it ran.
//   window_bench idle SECONDS
//       The floor: the same ticks for SECONDS with the window shown and idle
//       (what the machine's other load alone costs).

#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "session/ShortRequests.hpp"
#include "session/Texts.hpp"
#include "shell/FileTypeRegistration.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "widgets/Prompts.hpp"
#include "window/MainWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

using namespace orvane::gui;

namespace {

/// Answers the open and save dialogs with the given names and every
/// message with Ok.
class BenchPrompts final : public Prompts {
public:
    std::deque<QString> files;

    PromptAnswer Message(QWidget*, const QString&, const QString&, PromptIcon, PromptButtons) override
    {
        return PromptAnswer::Ok;
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override { return Next(); }
    QStringList OpenFiles(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return Next(); }
    QString ChooseFolder(QWidget*, const QString&) override { return {}; }
    int Exec(QDialog&) override { return 0; }
    void OpenWithDesktop(const QUrl&) override {}

private:
    QString Next()
    {
        if (files.empty()) return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
};

/// Quits the event loop at the first paint of the watched window.
class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int Startup(int argc, char** argv)
{
    const char* launch = std::getenv("ORVANE_BENCH_LAUNCH_NS");
    const long long launchNs = launch ? std::atoll(launch) : 0;
    // The same steps as orvane-studio's main().
    QApplication application(argc, argv);
    QApplication::setApplicationName(FromUtf8(orvane::msg::kApplicationName));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane-studio.png")));
    ShortRequests startup;
    QFile icon(QStringLiteral(":/orvane/orvane-studio.png"));
    std::string png;
    if (icon.open(QIODevice::ReadOnly)) png = icon.readAll().toStdString();
    startup.Run([png = std::move(png)](const ShortRequests::StopFlag&) { orvane::shell::RegisterFileType(png); });
    const bool phases = std::getenv("ORVANE_BENCH_PHASES") != nullptr;
    QElapsedTimer phase;
    phase.start();
    CoreServices services;
    EditorSession session(services);
    if (phases) std::printf("services_ms %.1f\n", double(phase.nsecsElapsed()) / 1e6);
    phase.restart();
    BenchPrompts prompts;
    MainWindow window(session, prompts);
    if (phases) std::printf("window_ms %.1f\n", double(phase.nsecsElapsed()) / 1e6);
    phase.restart();
    FirstPaint watcher;
    window.installEventFilter(&watcher);
    window.show();
    if (phases) std::printf("show_ms %.1f\n", double(phase.nsecsElapsed()) / 1e6);
    phase.restart();
    QApplication::exec();
    if (phases) std::printf("first_paint_ms %.1f\n", double(phase.nsecsElapsed()) / 1e6);
    const long long shownNs = NowNs();
    std::printf("shown_ms %.1f\n", launchNs > 0 ? double(shownNs - launchNs) / 1e6 : -1.0);
    return 0;
}

int Empty(int argc, char** argv)
{
    const char* launch = std::getenv("ORVANE_BENCH_LAUNCH_NS");
    const long long launchNs = launch ? std::atoll(launch) : 0;
    QApplication application(argc, argv);
    QMainWindow window;
    FirstPaint watcher;
    window.installEventFilter(&watcher);
    window.show();
    QApplication::exec();
    std::printf("shown_ms %.1f\n", launchNs > 0 ? double(NowNs() - launchNs) / 1e6 : -1.0);
    return 0;
}

int Stall(int argc, char** argv, bool idle)
{
    QApplication application(argc, argv);
    CoreServices services;
    EditorSession session(services);
    BenchPrompts prompts;
    if (!idle) prompts.files = {QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])};
    MainWindow window(session, prompts);
    // Ticks are counted once the window is on the screen.
    FirstPaint watcher;
    window.installEventFilter(&watcher);
    window.show();
    QApplication::exec();
    window.removeEventFilter(&watcher);

    QElapsedTimer clock;
    qint64 last = 0, longest = 0, longestAt = 0;
    std::vector<qint64> gaps;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(now - last);
        if (now - last > longest) {
            longest = now - last;
            longestAt = now;
        }
        last = now;
    });
    QObject::connect(&session, &EditorSession::JobFinished, &application, &QCoreApplication::quit);

    clock.start();
    ticker.start();
    if (idle) {
        QTimer::singleShot(std::atoi(argv[2]) * 1000, &application, &QCoreApplication::quit);
    } else {
        window.ConvertMap();
        if (!session.JobRunning()) {
            std::fprintf(stderr, "the conversion did not start\n");
            return 1;
        }
    }
    QApplication::exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::sort(gaps.begin(), gaps.end());
    const double p99 = gaps.empty() ? 0 : double(gaps[gaps.size() * 99 / 100]) / 1e6;
    const auto over50 = std::count_if(gaps.begin(), gaps.end(), [](qint64 g) { return g > 50'000'000; });
    std::printf("%s %.2f ticks %zu max_gap_ms %.1f (ending at %.2f s) p99_gap_ms %.1f gaps_over_50ms %lld\n",
                idle ? "idle_s" : "conversion_s", seconds, gaps.size(), double(longest) / 1e6, double(longestAt) / 1e9,
                p99, static_cast<long long>(over50));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup") return Startup(argc, argv);
    if (mode == "empty") return Empty(argc, argv);
    if (mode == "stall" && argc == 4) return Stall(argc, argv, false);
    if (mode == "idle" && argc == 3) return Stall(argc, argv, true);
    std::fprintf(stderr, "usage: window_bench startup | empty | stall MAP OUTPUT.qvm | idle SECONDS\n");
    return 2;
}
