#pragma once

// Shared helpers of the window tests: the environment a window or a page
// runs in, and the look-up of a control by its object name.

#include "ScriptedPrompts.hpp"

#include "conversion/MapFixture.hpp"
#include "support/AnswerGate.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::gui {
class CoreServices;
class EditorSession;
class MainWindow;
class MapPage;
} // namespace orvane::gui

namespace orvane::gui::test {

/// Sets an environment variable for the life of the object (unset when
/// `value` is empty), then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

using Environment = std::vector<std::pair<const char*, QString>>;

/// What a window or a page of a test runs on: a folder of its own holding
/// the tile cache, no proxy variables, the environment the test asks for
/// (set before the core services read it), the core services, the editor
/// session and scripted prompts.
struct SessionFixture {
    explicit SessionFixture(const Environment& environment = {});
    ~SessionFixture();

    orvane::test::TempDir dir;
    std::vector<std::unique_ptr<ScopedEnv>> env;
    std::unique_ptr<CoreServices> services;
    std::unique_ptr<EditorSession> session;
    ScriptedPrompts prompts;
};

/// The map page alone.
struct PageFixture : SessionFixture {
    explicit PageFixture(const Environment& environment = {});
    ~PageFixture();
    std::unique_ptr<MapPage> page;
};

/// The main window, shown (which loads the settings) unless asked not to
/// be, on `settingsFile` (by default one in the fixture's folder).
struct WindowFixture : SessionFixture {
    explicit WindowFixture(bool show = true, const Environment& environment = {}, const QString& settingsPath = {});
    ~WindowFixture();
    QString settingsFile;
    std::unique_ptr<MainWindow> window;
};

/// Holds the session's next conversion at its first tile (through the
/// session's tile-cut observer) until Release. The job must have ended
/// before the hold goes.
class FirstTileHold {
public:
    explicit FirstTileHold(EditorSession& session);
    /// Releases the conversion and takes the observer away.
    ~FirstTileHold();
    FirstTileHold(const FirstTileHold&) = delete;
    FirstTileHold& operator=(const FirstTileHold&) = delete;

    /// Tiles cut since the hold began (any thread).
    int TilesCut() const { return m_tiles.load(); }
    void Release();

private:
    EditorSession& m_session;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
    std::atomic<int> m_tiles{0};
};

/// A tile server on 127.0.0.1 answering every path with a small PNG, whose
/// answers can be held back until the test opens the gate.
struct GatedTileServer {
    GatedTileServer();
    ~GatedTileServer();
    GatedTileServer(const GatedTileServer&) = delete;
    GatedTileServer& operator=(const GatedTileServer&) = delete;

    void Open() { gate.Open(); }
    void Close() { gate.Close(); }
    int Waiting() { return gate.Waiting(); }
    std::string Host() const;

    orvane::test::AnswerGate gate;
    // Last: it goes first, ending the handlers before what they use.
    orvane::test::HttpTestServer server;
};

/// A maps.ini, in a folder of its own, whose only section (MT 21, the
/// fifth item of the layer selector) downloads from `tiles` below "/osm/".
struct TileServerMapsIni {
    explicit TileServerMapsIni(const GatedTileServer& tiles);
    QString Path() const;
    orvane::test::TempDir dir;
};

/// The child of `parent` with the object name `name`; the test fails when
/// there is none.
template <class Widget>
Widget* Child(const QObject* parent, const char* name)
{
    Widget* found = parent->findChild<Widget*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no control named %s", name);
    return found;
}

/// Waits (running the event loop) until the session's jobs have ended.
bool WaitForJob(EditorSession& session, int timeoutMs = 120000);

/// Runs the command-line program built in the same tree; returns its exit
/// code, with its output in `output` when given.
int RunCli(const QStringList& arguments, QString* output = nullptr);

/// Every file below `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder);

/// A calibrated map (2400 x 2000 JPEG, base level 14) in `dir`; returns
/// the .map path.
std::filesystem::path WriteTestMap(const std::filesystem::path& dir, const std::string& stem = "sheet",
                                   double centreLon = 37.6, double centreLat = 55.75);

QString Text(const std::filesystem::path& path);

/// Makes `folder` with its parents and returns it.
std::filesystem::path MakeFolder(const std::filesystem::path& folder);

} // namespace orvane::gui::test
