/*
 * Implements the shared scaffolding of the GUI tests. ScopedEnv saves an environment variable and
 * puts it back, and SessionFixture uses it to point the tile cache into its own folder and clear
 * proxy variables before CoreServices and EditorSession are built; the page and window fixtures
 * add their widget on top of that session. FirstTileHold blocks inside the session's tile-cut
 * observer on the first tile until Release. GatedTileServer answers every request with one small
 * PNG after passing the gate. Free helpers wait for jobs, run the command-line program, snapshot
 * folders and write calibrated test maps.
 */
#include "GuiFixture.hpp"

#include "image/ImageCodecs.hpp"
#include "mappage/MapPage.hpp"
#include "session/CoreServices.hpp"
#include "session/EditorSession.hpp"
#include "window/MainWindow.hpp"

#include <QProcess>
#include <QSignalSpy>

namespace orvane::gui::test {

ScopedEnv::ScopedEnv(const char* name, const QString& value) : m_name(name)
{
    // The old value is kept only when the variable was set, so the destructor can tell "unset"
    // from "set to empty".
    if (qEnvironmentVariableIsSet(name)) m_previous = qgetenv(name);
    if (value.isEmpty()) qunsetenv(name);
    else qputenv(name, value.toUtf8());
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous) qputenv(m_name.constData(), *m_previous);
    else qunsetenv(m_name.constData());
}

SessionFixture::SessionFixture(const Environment& environment)
{
    // The variables are set here, in the body, before the services below are made, so CoreServices
    // sees them as it starts.
    env.push_back(std::make_unique<ScopedEnv>("ORVANE_CACHE", Text(dir / "tiles")));
    // The test's servers are reached directly unless the test names a proxy.
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.push_back(std::make_unique<ScopedEnv>(proxy, QString()));
    // The test's own variables come after the proxy clears, so a test naming a proxy overrides the
    // cleared value.
    for (const auto& [name, value] : environment) env.push_back(std::make_unique<ScopedEnv>(name, value));
    services = std::make_unique<CoreServices>();
    session = std::make_unique<EditorSession>(*services);
}

SessionFixture::~SessionFixture()
{
    // The session is built on `*services`, so it must go first.
    session.reset();
    services.reset();
}

PageFixture::PageFixture(const Environment& environment)
    : SessionFixture(environment), page(std::make_unique<MapPage>(*session, prompts))
{}

PageFixture::~PageFixture() = default;

// `settingsFile` is declared before `window`, so it is initialised first and is ready when the
// window takes it.
WindowFixture::WindowFixture(bool show, const Environment& environment, const QString& settingsPath)
    : SessionFixture(environment),
      settingsFile(settingsPath.isEmpty() ? Text(dir / "config/Orvane.conf") : settingsPath),
      window(std::make_unique<MainWindow>(*session, prompts, settingsFile))
{
    if (show) window->show();
}

WindowFixture::~WindowFixture() = default;

FirstTileHold::FirstTileHold(EditorSession& session) : m_session(session)
{
    m_session.SetTileCutObserver([this] {
        // fetch_add returns the count before this tile, so only the first call, which sees 0,
        // blocks; the second sees 1 and returns at once.
        if (m_tiles.fetch_add(1) != 0) return;
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate covers spurious wakeups and a Release that comes before the wait starts.
        m_changed.wait(hold, [this] { return m_released; });
    });
}

FirstTileHold::~FirstTileHold()
{
    // Releasing before taking the observer away lets a blocked first tile return before the
    // callback that holds `this` is removed.
    Release();
    m_session.SetTileCutObserver(nullptr);
}

void FirstTileHold::Release()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // The flag is set under the lock so the waiter cannot check it and then miss the notify.
        m_released = true;
    }
    m_changed.notify_all();
}

GatedTileServer::GatedTileServer()
{
    image::RgbImage pixels(4, 4);
    std::fill_n(pixels.Data(), pixels.SizeBytes(), std::uint8_t{90});
    // The image is encoded once and copied into the handler as its response body.
    const std::vector<std::uint8_t> png = image::EncodePng(pixels);
    server.SetFallback([this, body = std::string(png.begin(), png.end())](const orvane::test::RecordedRequest&) {
        // Each request passes through the gate before it is answered.
        gate.Pass();
        return orvane::test::CannedResponse{200, body, {}, "image/png"};
    });
}

GatedTileServer::~GatedTileServer()
{
    // Opening the gate lets handlers waiting in Pass finish while the server, destroyed first,
    // shuts down.
    gate.Open();
}

std::string GatedTileServer::Host() const
{
    // No scheme is given; the maps.ini URL takes this text as it is.
    return "127.0.0.1:" + std::to_string(server.Port());
}

TileServerMapsIni::TileServerMapsIni(const GatedTileServer& tiles)
{
    orvane::test::WriteFile(dir / "maps.ini",
                            "[Local Mapnik]\nMT=21\nCachePath=OS\\SUR\\\nURL=" + tiles.Host() + "/osm/\n");
}

QString TileServerMapsIni::Path() const
{
    return Text(dir / "maps.ini");
}

bool WaitForJob(EditorSession& session, int timeoutMs)
{
    QSignalSpy finished(&session, &EditorSession::JobFinished);
    // Each wait gets its own timeout, so the total time can exceed `timeoutMs` when several jobs
    // are queued.
    while (session.JobRunning() || session.Jobs().WaitingCount() > 0)
        if (!finished.wait(timeoutMs)) return false;
    return true;
}

int RunCli(const QStringList& arguments, QString* output)
{
    QProcess process;
    // With merged channels, `output` holds standard error as well as standard output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_CLI_PATH), arguments);
    // A run longer than five minutes counts as failure, -1.
    if (!process.waitForFinished(300000)) return -1;
    if (output) *output = QString::fromUtf8(process.readAll());
    // A crash also gives -1, whatever exit code it left.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map rather than an iterator error.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = orvane::test::ReadFile(entry.path());
    return files;
}

std::filesystem::path WriteTestMap(const std::filesystem::path& dir, const std::string& stem, double centreLon,
                                   double centreLat)
{
    orvane::test::MapSheet sheet;
    sheet.centreLon = centreLon;
    sheet.centreLat = centreLat;
    // Big enough for two levels with Ignore border (four tiles a side at
    // the coarser level).
    sheet.width = 2400;
    sheet.height = 2000;
    sheet.imageName = stem + ".jpg";
    return orvane::test::WriteMap(dir, stem, sheet);
}

QString Text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::filesystem::path MakeFolder(const std::filesystem::path& folder)
{
    // An existing folder is not an error here; the path is returned as it is.
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace orvane::gui::test
