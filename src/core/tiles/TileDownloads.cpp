/*
 * Runs tile downloads on background threads under a global limit and a per-host connection limit,
 * and reads cached tiles on two reader threads of its own. EnqueueTileDownload either starts a
 * download at once or queues it under its host. Each download thread runs RunTileDownload and then
 * DownloadFinished, which frees the slot and starts the earliest eligible waiting tile. QueueLock
 * guards the host queues, the started list, the thread lists and the cache-read queue, while the
 * counters the status text reads are atomics. RunTileDownload builds one request, optionally
 * revalidating an existing cache file, then stores the answer and its validators beside the file.
 */
#include "tiles/TileDownloads.hpp"

#include "tiles/TileCache.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace orvane::tiles {

namespace fs = std::filesystem;

namespace {

// A view over the string's own bytes, with no copy; it is valid only while `text` lives unchanged.
std::span<const std::uint8_t> AsBytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// Largest validators file read; a real one holds two short lines.
constexpr std::uint64_t kMaxValidatorsBytes = 4096;

/// The validators of a cache file's last answer.
struct CacheValidators {
    // An empty string means no value was kept for that validator.
    std::string etag;
    std::string lastModified;
};

/// The validators kept beside a cache file; none when there is no (usable)
/// file. Lines "ETag: ..." and "Last-Modified: ...".
CacheValidators ReadValidators(const fs::path& cacheFile)
{
    // Any Error from reading the file, for example one larger than kMaxValidatorsBytes, leaves
    // both values empty.
    CacheValidators kept;
    std::string text;
    try {
        text = ReadRegularFile(ValidatorsPath(cacheFile), kMaxValidatorsBytes);
    } catch (const Error&) {
        return kept;
    }
    // Lines are split at '\n' and at the first colon only, so "Last-Modified: 10:20:30" keeps
    // "10:20:30" whole. Names must match exactly, lines with no colon are skipped, and a later
    // line of the same name overwrites an earlier one.
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // With no newline left, the whole rest is consumed and the loop ends.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string value(TrimBlanks(line.substr(colon + 1)));
        if (line.substr(0, colon) == "ETag") kept.etag = value;
        else if (line.substr(0, colon) == "Last-Modified") kept.lastModified = value;
    }
    return kept;
}

/// Keeps the validators of an answer beside its cache file, or removes
/// those of an earlier answer when it has none. Failing to keep them only
/// costs a full answer at the next refresh, so failures are ignored.
void WriteValidators(const fs::path& cacheFile, const HttpResponse& response)
{
    // Only a non-empty header value with no CR or LF is written, one "Name: value" line each.
    const fs::path path = ValidatorsPath(cacheFile);
    std::string text;
    for (const char* name : {"ETag", "Last-Modified"}) {
        const std::string value = response.Header(name);
        // A value that would break the file's lines is not kept.
        if (!value.empty() && value.find_first_of("\r\n") == std::string::npos)
            text += std::string(name) + ": " + value + "\n";
    }
    std::error_code ec;
    // With neither validator usable, an older file is removed, so that the next refresh never
    // sends validators of an earlier body.
    if (text.empty()) {
        fs::remove(path, ec);
        return;
    }
    try {
        WriteWholeFile(path, text);
    } catch (const Error&) {}
}

} // namespace

// The four headers in a fixed order; an empty `userAgent` falls back to kTileUserAgent.
std::vector<HttpHeader> TileRequestHeaders(const std::string& userAgent)
{
    return {
        {"User-Agent", userAgent.empty() ? std::string(kTileUserAgent) : userAgent},
        {"Accept-Language", "en-us;q=0.5,en;q=0.3"},
        {"Accept-Charset", "windows-1251,utf-8;q=0.7,*;q=0.7"},
        {"Accept", "text/html, image/png, */*"},
    };
}

std::string DownloadStatusText(std::size_t queueLength, std::size_t tilesInMemory, std::int64_t cellsPainted)
{
    // queueLength counts waiting tiles only, so the text reads "ready" while downloads may still
    // be running.
    if (queueLength == 0) return msg::ReadyCounts(tilesInMemory, cellsPainted);
    return msg::DownloadingLeft(queueLength);
}

TileDownloads::TileDownloads() : TileDownloads(Hooks{}) {}

// Every empty hook is filled with its default. The default random hook uses m_random, seeded once
// from std::random_device.
TileDownloads::TileDownloads(Hooks hooks)
    : m_hooks(std::move(hooks)), m_proxy(std::make_shared<const HttpProxy>()),
      m_proxyEnvironment(std::make_shared<const ProxyEnvironment>()), m_random(std::random_device{}())
{
    if (!m_hooks.randomIndex)
        m_hooks.randomIndex = [this](std::size_t maxIndex) {
            // Called only under QueueLock, which guards the generator.
            return std::uniform_int_distribution<std::size_t>(0, maxIndex)(m_random);
        };
    if (!m_hooks.makeClient) m_hooks.makeClient = [] { return MakeCurlHttpClient(); };
    if (!m_hooks.startThread)
        m_hooks.startThread = [this](std::function<void()> body) { StartOwnThread(std::move(body)); };
}

// Shutdown is marked, the queues are emptied and every started transfer is flagged under the lock,
// and the thread lists are moved out. The threads are joined only after the lock is released,
// because each download thread ends in DownloadFinished, which takes QueueLock.
TileDownloads::~TileDownloads()
{
    std::list<Worker> workers;
    std::vector<std::jthread> readers;
    {
        std::lock_guard lock(QueueLock);
        m_shuttingDown = true;
        DownloadQueue.clear();
        m_waiting = 0;
        m_queueLength.store(0);
        for (const auto& download : m_started) download->cancel.store(true);
        workers.swap(m_workers);
        m_cacheReads.clear();
        readers.swap(m_cacheReaders);
    }
    // This wakes the reader threads so that they see m_shuttingDown and return.
    m_cacheReadWaiting.notify_all();
    // The jthreads join as the lists go, their transfers cancelled; their
    // last DownloadFinished finds an empty queue and starts nothing.
    workers.clear();
    readers.clear();
}

void TileDownloads::SetProxySettings(HttpProxy proxy)
{
    // The proxy is swapped as a whole; a request reads whichever snapshot is current when it is
    // built.
    m_proxy.store(std::make_shared<const HttpProxy>(std::move(proxy)));
}

void TileDownloads::SetProxyEnvironment(ProxyEnvironment environment)
{
    m_proxyEnvironment.store(std::make_shared<const ProxyEnvironment>(std::move(environment)));
}

void TileDownloads::SetMaxRequestsPerSecond(double perSecond)
{
    std::lock_guard lock(QueueLock);
    // For example, 4 per second gives a 250 ms interval; zero or a negative rate gives a zero
    // interval, which means no spacing.
    m_startInterval = perSecond > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(1.0 / perSecond))
                                    : std::chrono::steady_clock::duration::zero();
}

void TileDownloads::EnqueueTileDownload(std::shared_ptr<Tile> tile)
{
    // The catalogue is looked up before the lock is taken; only queue changes happen under it.
    const TileSourceCatalogue& catalogue = *tile->Context().catalogue;
    std::string hostName = ConnectionHost(catalogue, tile->MT);
    const int maxConnections = MaxConnectionsFor(catalogue, tile->MT);
    std::lock_guard lock(QueueLock);
    // After shutdown has begun, a request is dropped without a trace.
    if (m_shuttingDown) return;
    const auto host = DownloadQueue.try_emplace(std::move(hostName)).first;
    // Behind others of its host it waits its turn.
    if (host->second.waiting.empty() && m_running.load() < kMaxRunningDownloads &&
        host->second.running < maxConnections) {
        StartLocked(host, std::move(tile));
    } else {
        // The connection limit is stored with each entry because StartWaitingLocked checks it
        // against the host's front entry. The global order number makes the choice between hosts
        // first-in first-out.
        host->second.waiting.push_back(WaitingDownload{std::move(tile), maxConnections, m_nextOrder++});
        ++m_waiting;
    }
    QueueChangedLocked();
}

void TileDownloads::DownloadFinished(const std::shared_ptr<Tile>& tile)
{
    // A tile asks for its download once until it ends, so a finished tile
    // is never also waiting.
    std::lock_guard lock(QueueLock);
    // The started download is found by tile pointer. If the tile is not found, the running count
    // still drops by one.
    if (const auto it = std::find_if(m_started.begin(), m_started.end(),
                                     [&tile](const auto& download) { return download->tile == tile; });
        it != m_started.end()) {
        if (const auto host = DownloadQueue.find((*it)->host); host != DownloadQueue.end()) {
            --host->second.running;
            // This may erase the host entry, so `host` is not used after it.
            ForgetIdleHostLocked(host);
        }
        m_started.erase(it);
    }
    m_running.fetch_sub(1);
    if (!m_shuttingDown) StartWaitingLocked();
    QueueChangedLocked();
}

void TileDownloads::StartWaitingLocked()
{
    // Each pass scans every host for the lowest order number at a front whose host is below its
    // limit. For example, if A's front has order 7 but A is full and B's front has order 9, B
    // starts next. The loop stops when slots are full or no host qualifies.
    while (m_running.load() < kMaxRunningDownloads) {
        auto next = DownloadQueue.end();
        for (auto host = DownloadQueue.begin(); host != DownloadQueue.end(); ++host) {
            const HostDownloads& h = host->second;
            if (h.waiting.empty() || h.running >= h.waiting.front().maxConnections) continue;
            if (next == DownloadQueue.end() || h.waiting.front().order < next->second.waiting.front().order)
                next = host;
        }
        if (next == DownloadQueue.end()) return;
        std::shared_ptr<Tile> tile = std::move(next->second.waiting.front().tile);
        next->second.waiting.pop_front();
        --m_waiting;
        StartLocked(next, std::move(tile));
        // Only the remaining queue of the host that just started is stirred.
        StirQueue(next->second.waiting, m_hooks.randomIndex);
    }
}

void TileDownloads::ForgetIdleHostLocked(HostQueues::iterator host)
{
    if (host->second.running <= 0 && host->second.waiting.empty()) DownloadQueue.erase(host);
}

void TileDownloads::QueueChangedLocked()
{
    // This publishes the waiting count for lock-free readers and wakes idle waits once nothing
    // runs or waits.
    m_queueLength.store(m_waiting);
    if (m_running.load() == 0 && m_waiting == 0) m_idle.notify_all();
}

void TileDownloads::WaitForIdle()
{
    std::unique_lock lock(QueueLock);
    // The predicate guards against spurious wakeups; the timed form returns its final value.
    m_idle.wait(lock, [this] { return m_running.load() == 0 && m_waiting == 0; });
}

bool TileDownloads::WaitForIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(QueueLock);
    return m_idle.wait_for(lock, timeout, [this] { return m_running.load() == 0 && m_waiting == 0; });
}

void TileDownloads::ClearDownloadQueue()
{
    std::lock_guard lock(QueueLock);
    for (auto host = DownloadQueue.begin(); host != DownloadQueue.end();) {
        host->second.waiting.clear();
        // The loop advances before a possible erase, so that erasing `current` leaves the loop
        // iterator valid.
        const auto current = host++;
        ForgetIdleHostLocked(current);
    }
    m_waiting = 0;
    QueueChangedLocked();
}

void TileDownloads::CancelDownloads(const TileContext& context)
{
    std::lock_guard lock(QueueLock);
    // Tiles match by the address of their context, not by its contents.
    const auto ofContext = [&context](const std::shared_ptr<Tile>& tile) { return &tile->Context() == &context; };
    for (auto host = DownloadQueue.begin(); host != DownloadQueue.end();) {
        // erase_if returns the number removed, which keeps m_waiting in step.
        m_waiting -= std::erase_if(host->second.waiting,
                                   [&](const WaitingDownload& waiting) { return ofContext(waiting.tile); });
        const auto current = host++;
        ForgetIdleHostLocked(current);
    }
    // Running downloads are only flagged; they still end through DownloadFinished.
    for (const auto& download : m_started)
        if (ofContext(download->tile)) download->cancel.store(true);
    // Removing the last queued cache reads wakes WaitForCacheReads when no read is running.
    if (std::erase_if(m_cacheReads, ofContext) != 0 && m_cacheReads.empty() && m_cacheReadsRunning == 0)
        m_cacheReadsDone.notify_all();
    QueueChangedLocked();
}

void TileDownloads::StartLocked(HostQueues::iterator host, std::shared_ptr<Tile> tile)
{
    m_running.fetch_add(1);
    ++host->second.running;
    auto download = std::make_shared<RunningDownload>();
    download->tile = tile;
    download->host = host->first;
    // For example, with a 250 ms interval three starts at once get now, now+250 ms and now+500 ms;
    // when m_nextStart has passed, the download starts now.
    if (m_startInterval > std::chrono::steady_clock::duration::zero()) {
        download->notBefore = std::max(std::chrono::steady_clock::now(), m_nextStart);
        m_nextStart = download->notBefore + m_startInterval;
    }
    // The download is listed before its thread exists, so cancels under the lock reach it.
    m_started.push_back(download);
    try {
        // The lambda holds the download by shared_ptr, so the object outlives its erasure from
        // m_started.
        m_hooks.startThread([this, download] { ThreadBody(download); });
    } catch (const std::exception& e) {
        // No thread: the download ends here, failed.
        m_started.pop_back();
        m_running.fetch_sub(1);
        --host->second.running;
        tile->SetErrorText(e.what());
    }
}

// This runs under QueueLock from StartLocked. `done` is set only after the body's DownloadFinished
// has returned, so joining a done thread here does not wait.
void TileDownloads::StartOwnThread(std::function<void()> body)
{
    // Threads that have ended are joined here, so the list stays short.
    m_workers.remove_if([](const Worker& w) { return w.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back(Worker{std::jthread([body = std::move(body), done] {
                                   body();
                                   done->store(true);
                               }),
                               done});
}

void TileDownloads::ThreadBody(const std::shared_ptr<RunningDownload>& download)
{
    const std::shared_ptr<Tile>& tile = download->tile;
    tile->SetDownloadRequested(true);
    // A spaced start waits for its turn; a cancel ends the wait.
    constexpr auto kWaitStep = std::chrono::milliseconds(100);
    // Sleeps in steps of at most 100 ms, so a cancel is seen soon; 250 ms ahead sleeps 100, 100,
    // then 50.
    for (auto now = std::chrono::steady_clock::now(); now < download->notBefore && !download->cancel.load();
         now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(download->notBefore - now, kWaitStep));
    // Each download makes its own client. Every exception ends up as the tile's error text, so
    // DownloadFinished below is always reached.
    try {
        const std::unique_ptr<HttpClient> client = m_hooks.makeClient();
        RunTileDownload(*tile, *client, &download->cancel);
    } catch (const std::exception& e) {
        tile->SetErrorText(e.what());
    } catch (...) {
        tile->SetErrorText(std::string(msg::kDownloadFailed));
    }
    DownloadFinished(tile);
}

void TileDownloads::EnqueueCacheRead(std::shared_ptr<Tile> tile)
{
    {
        std::lock_guard lock(QueueLock);
        if (m_shuttingDown) return;
        m_cacheReads.push_back(std::move(tile));
        // Reader threads start with the first read, up to kCacheReaders, and are not replaced
        // afterwards.
        while (m_cacheReaders.size() < static_cast<std::size_t>(kCacheReaders))
            m_cacheReaders.emplace_back([this] { CacheReaderBody(); });
    }
    m_cacheReadWaiting.notify_one();
}

void TileDownloads::WaitForCacheReads()
{
    std::unique_lock lock(QueueLock);
    m_cacheReadsDone.wait(lock, [this] { return m_cacheReads.empty() && m_cacheReadsRunning == 0; });
}

void TileDownloads::CacheReaderBody()
{
    std::unique_lock lock(QueueLock);
    for (;;) {
        m_cacheReadWaiting.wait(lock, [this] { return m_shuttingDown || !m_cacheReads.empty(); });
        if (m_shuttingDown) return;
        const std::shared_ptr<Tile> tile = std::move(m_cacheReads.front());
        m_cacheReads.pop_front();
        // The running count covers the time the lock is released, so WaitForCacheReads cannot
        // return between the pop and the end of the read.
        ++m_cacheReadsRunning;
        lock.unlock();
        tile->ReadCachedImage(); // never throws
        lock.lock();
        --m_cacheReadsRunning;
        if (m_cacheReads.empty() && m_cacheReadsRunning == 0) m_cacheReadsDone.notify_all();
    }
}

void TileDownloads::RunTileDownload(Tile& tile, HttpClient& client, const std::atomic<bool>* cancel)
{
    tile.SetDownloadRequested(true);
    try {
        const TileContext& context = tile.Context();
        const TileSourceCatalogue& catalogue = *context.catalogue;
        HttpRequest request;
        request.url = BuildTileUrl(tile);
        // With no URL, the catalogue's reason is used, or else a generic message.
        if (request.url.empty()) {
            const std::string reason = UnavailableReason(catalogue, tile.MT);
            throw Error(reason.empty() ? msg::NoTileUrl(tile.MT) : reason);
        }
        request.headers = TileRequestHeaders(UserAgentFor(catalogue, tile.MT));
        request.proxy = ChooseProxy(*m_proxy.load(), *m_proxyEnvironment.load(), request.url).proxy;
        request.connectTimeout = kTileConnectTimeout;
        request.totalTimeout = kTileTransferTimeout;
        request.maxBodyBytes = kMaxTileBodyBytes;
        request.cancel = cancel;

        // A file due for refreshing is asked for on the condition that it
        // changed since its last answer.
        const fs::path path = TileCachePath(tile);
        std::error_code ec;
        // Revalidation happens only when the context asks for refreshing and the name is a regular
        // file itself, not a link to one.
        const bool revalidate = context.refreshOlderThan && fs::is_regular_file(fs::symlink_status(path, ec));
        if (revalidate) {
            const CacheValidators kept = ReadValidators(path);
            if (!kept.etag.empty()) request.headers.push_back({"If-None-Match", kept.etag});
            // The time falls back to the file's write time when no Last-Modified was kept;
            // If-Modified-Since is sent in either case.
            request.headers.push_back({"If-Modified-Since", !kept.lastModified.empty()
                                                                ? kept.lastModified
                                                                : FormatHttpDate(std::chrono::file_clock::to_sys(
                                                                      fs::last_write_time(path)))});
        }

        const HttpResponse response = client.Get(request);
        // A 304 counts only on a revalidating request with no transport error.
        if (revalidate && response.errorText.empty() && response.status == 304) {
            // Not modified: the bytes stay, their time says they were just
            // confirmed.
            fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
            if (ec) throw Error(msg::CannotWriteFile(path.string(), ec.message()));
            // Validators are rewritten only when an ETag came, so a kept Last-Modified otherwise
            // stays.
            if (!response.Header("ETag").empty()) WriteValidators(path, response);
            if (context.decodeImages) tile.ReadCachedImage();
            tile.SetDownloadRequested(false);
            return;
        }
        if (!response.Succeeded()) {
            const std::string text = response.FailureText();
            throw Error(text.empty() ? msg::HttpStatusFailed(response.status) : text);
        }
        // Only a successful body is counted; a 304 adds nothing.
        m_downloadedBytes.fetch_add(static_cast<std::int64_t>(response.body.size()));

        fs::create_directories(path.parent_path(), ec);
        if (ec) throw Error(msg::CannotWriteFile(path.string(), ec.message()));

        // The tile gets its image and clears DownloadRequested before the file is written; a later
        // write failure still stores its error on the tile.
        if (context.decodeImages) tile.LoadFromBytes(AsBytes(response.body));
        tile.SetDownloadRequested(false);

        WriteWholeFile(path, response.body);
        WriteValidators(path, response);
        // Set only after the body and its validators have both been written.
        m_tileDownloaded.store(true);
    } catch (const std::exception& e) {
        tile.SetErrorText(e.what());
    }
}

} // namespace orvane::tiles
