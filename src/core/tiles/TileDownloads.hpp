#pragma once

// Background tile downloads: at most five at once, and at most the
// MaxConnections of its source for one host (two for the OpenStreetMap
// servers), each on a short-lived thread with its own HTTP client; further
// requests wait in a first-in first-out queue per host that is stirred each
// time its length after a start is a multiple of four; a free slot goes to
// the earliest queued request whose host has a free connection. Optionally
// the starts are spaced to a number of requests per second.
//
// The same object reads and decodes the view's cache files on two reader
// threads of its own (EnqueueCacheRead), so that the view's thread never
// reads a file.
//
// Life of one request:
//   EnqueueTileDownload(tile)
//     -> started at once when fewer than five run and its host has a free
//        connection, else waiting in DownloadQueue
//   waiting -> started by DownloadFinished of another download (the first
//              waiting tile whose host has a free connection)
//           -> dropped by ClearDownloadQueue (the tile keeps DownloadRequested set)
//   started -> thread body (RunTileDownload) -> DownloadFinished(tile)
//           -> cancelled by CancelDownloads of its tile's context or by the
//              destructor: the transfer stops within about a second and
//              the tile gets msg::kTransferCancelled as its failure
//
// QueueLock guards the queue, the running counts and the cache reads and is
// held for the whole of EnqueueTileDownload, DownloadFinished and
// ClearDownloadQueue, starting of threads included; no other lock is taken
// inside it. Everything else is atomic: counters and flags, and the queue
// length and running count that the status timer reads without the lock.
// Threads touch only their tile, its cache file and these atomics, and
// never call into a user interface:
// the view learns of results by polling. Every member function may be called
// from any thread.
//
// There is no program-wide queue: whoever runs (the window, a command, a
// test) owns one and hands it on in the tiles' TileContext. It must outlive
// every tile made with it; its destructor cancels the running transfers and
// joins their threads, so closing never waits for a server.

#include "tiles/Tile.hpp"
#include "util/HttpClient.hpp"
#include "util/ProxyEnvironment.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvane::tiles {

/// At most this many downloads run at once (and at most a source's
/// MaxConnections for its host).
inline constexpr int kMaxRunningDownloads = kDefaultMaxConnections;

/// Threads that read and decode the view's cache files.
inline constexpr int kCacheReaders = 2;

/// Connect and whole-transfer time-outs of one tile request.
inline constexpr std::chrono::milliseconds kTileConnectTimeout{15000};
inline constexpr std::chrono::milliseconds kTileTransferTimeout{60000};

/// Largest answer accepted for one tile. A larger one fails the tile's
/// download.
inline constexpr std::size_t kMaxTileBodyBytes = kMaxTileFileBytes;

/// Uniform random index in 0 ... maxIndex (inclusive).
using RandomIndex = std::function<std::size_t(std::size_t maxIndex)>;

/// Stirs the queue when its length n is a multiple of 4: n times, swaps two
/// entries whose positions are each drawn from 0 ... n-2. n = 0 does nothing.
template <class T>
void StirQueue(std::deque<T>& queue, const RandomIndex& randomIndex)
{
    const std::size_t n = queue.size();
    if (n == 0 || n % 4 != 0) return;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = randomIndex(n - 2);
        const std::size_t b = randomIndex(n - 2);
        std::swap(queue[a], queue[b]);
    }
}

/// The four request headers of a tile request, in this order; `userAgent`
/// replaces the fixed browser User-Agent when not empty.
std::vector<HttpHeader> TileRequestHeaders(const std::string& userAgent = {});

/// The status panel's text: "Downloading...N left" while tiles wait, else
/// "Ready (tiles in memory:cells of the last paint)".
std::string DownloadStatusText(std::size_t queueLength, std::size_t tilesInMemory, std::int64_t cellsPainted);

class TileDownloads {
public:
    /// Runs a download body on a new thread. The default starts a thread
    /// owned by this object and joined at the latest by its destructor.
    using ThreadStarter = std::function<void(std::function<void()> body)>;

    struct Hooks {
        ThreadStarter startThread;    // empty: own std::jthreads
        RandomIndex randomIndex;      // empty: a seeded std::mt19937
        HttpClientFactory makeClient; // empty: MakeCurlHttpClient
    };

    TileDownloads();
    explicit TileDownloads(Hooks hooks);
    /// Empties the queue, cancels the running transfers and waits for their
    /// threads (those it started itself) to end.
    ~TileDownloads();
    TileDownloads(const TileDownloads&) = delete;
    TileDownloads& operator=(const TileDownloads&) = delete;

    /// Starts a download of the tile, or queues it when five are running or
    /// its host has no free connection.
    void EnqueueTileDownload(std::shared_ptr<Tile> tile);
    /// Called by every download as its last act: removes the tile from the
    /// queue if it is there, counts the download as ended and starts the
    /// first waiting tile whose host has a free connection while fewer than
    /// five run (stirring the rest after each start).
    void DownloadFinished(const std::shared_ptr<Tile>& tile);

    /// Has the tile's cache file read and decoded (Tile::ReadCachedImage) on
    /// one of the cache reader threads, first come first served.
    void EnqueueCacheRead(std::shared_ptr<Tile> tile);
    /// Blocks until no cache read waits or runs.
    void WaitForCacheReads();
    /// Empties the queue; running downloads continue.
    void ClearDownloadQueue();
    /// Drops the waiting tiles of `context` from the queue (and its waiting
    /// cache reads) and cancels the running transfers of its tiles (a
    /// cancelled region compile); the downloads of other contexts go on.
    /// The cancelled downloads end within about a second, each calling
    /// DownloadFinished as usual.
    void CancelDownloads(const TileContext& context);

    /// Blocks until no download runs and none waits. The timed form gives up
    /// after `timeout` and tells whether the queue became idle (a caller
    /// with a cancel flag checks it between waits).
    void WaitForIdle();
    bool WaitForIdle(std::chrono::milliseconds timeout);

    /// The body of a download thread, on the calling thread: request (an
    /// answer above kMaxTileBodyBytes fails), count the bytes, decode (when
    /// the tile's context decodes images), write the cache file; a failure
    /// is stored on the tile. A cache file due for refreshing is asked for
    /// with its validators: "304 Not Modified" keeps it and renews its
    /// time, a new body replaces it (and its validators). The transfer
    /// stops when `cancel` becomes true. Does not call DownloadFinished.
    void RunTileDownload(Tile& tile, HttpClient& client, const std::atomic<bool>* cancel = nullptr);

    int RunningDownloads() const { return m_running.load(); }
    std::size_t QueueLength() const { return m_queueLength.load(); }
    std::int64_t DownloadedBytes() const { return m_downloadedBytes.load(); }
    /// Adds the bytes of a download made elsewhere (the update check).
    void AddDownloadedBytes(std::int64_t bytes) { m_downloadedBytes.fetch_add(bytes); }
    /// Set once a downloaded tile has been stored in the cache.
    bool TileDownloaded() const { return m_tileDownloaded.load(); }

    /// Whether new tiles ask for their download at all (default on).
    bool OnlineMode() const { return m_online.load(); }
    void SetOnlineMode(bool online) { m_online.store(online); }

    /// Proxy values; each download reads one complete snapshot at its start.
    /// A proxy set here is used for every tile; with none (the default) the
    /// proxy environment below decides (ChooseProxy).
    HttpProxy ProxySettings() const { return *m_proxy.load(); }
    void SetProxySettings(HttpProxy proxy);
    /// The environment's proxy variables the downloads honour when no proxy
    /// is set above; none by default (a direct connection). The command
    /// line hands in ProxyEnvironment::FromProcess().
    void SetProxyEnvironment(ProxyEnvironment environment);

    /// Spaces the starts of requests to at most `perSecond` a second (0, the
    /// default: no spacing). A download waits for its turn on its own thread,
    /// holding its connection; a cancel ends the wait.
    void SetMaxRequestsPerSecond(double perSecond);

    /// The status panel's text for this queue.
    std::string StatusText(std::size_t tilesInMemory, std::int64_t cellsPainted) const
    {
        return DownloadStatusText(QueueLength(), tilesInMemory, cellsPainted);
    }

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    /// A tile waiting for a download, the connections its source allows
    /// its host, and when it was queued.
    struct WaitingDownload {
        std::shared_ptr<Tile> tile;
        int maxConnections = kMaxRunningDownloads;
        std::uint64_t order = 0;
    };
    /// The downloads of one host: those waiting, first in first out, and
    /// how many run.
    struct HostDownloads {
        std::deque<WaitingDownload> waiting;
        int running = 0;
    };
    using HostQueues = std::map<std::string, HostDownloads>;
    /// A started download and the flag that cancels its transfer.
    struct RunningDownload {
        std::shared_ptr<Tile> tile;
        std::string host;
        std::chrono::steady_clock::time_point notBefore; // spaced start
        std::atomic<bool> cancel{false};
    };

    /// Under QueueLock: starts waiting downloads while slots are free, each
    /// time the earliest queued one whose host has a free connection.
    void StartWaitingLocked();
    /// Under QueueLock: starts the download thread of a tile of `host`.
    void StartLocked(HostQueues::iterator host, std::shared_ptr<Tile> tile);
    /// Under QueueLock: forgets a host with nothing waiting or running.
    void ForgetIdleHostLocked(HostQueues::iterator host);
    /// Under QueueLock: publishes the number waiting and wakes the idle waits.
    void QueueChangedLocked();
    void ThreadBody(const std::shared_ptr<RunningDownload>& download);
    void StartOwnThread(std::function<void()> body);
    void CacheReaderBody();

    Hooks m_hooks;
    std::mutex QueueLock;
    std::condition_variable m_idle; // waits on QueueLock
    /// The download queue, kept per host (guarded by QueueLock): with one
    /// host, as in a view of one layer, it is the one first-in first-out
    /// queue stirred as said above; with several, each host's part is.
    HostQueues DownloadQueue;
    std::size_t m_waiting = 0;     // in all hosts' queues; guarded by QueueLock
    std::uint64_t m_nextOrder = 0; // guarded by QueueLock
    std::atomic<int> m_running{0};
    std::atomic<std::size_t> m_queueLength{0};
    std::atomic<std::int64_t> m_downloadedBytes{0};
    std::atomic<bool> m_tileDownloaded{false};
    std::atomic<bool> m_online{true};
    std::atomic<std::shared_ptr<const HttpProxy>> m_proxy;
    std::atomic<std::shared_ptr<const ProxyEnvironment>> m_proxyEnvironment;
    std::chrono::steady_clock::duration m_startInterval{0}; // guarded by QueueLock
    std::chrono::steady_clock::time_point m_nextStart;      // guarded by QueueLock
    std::mt19937 m_random;
    bool m_shuttingDown = false;
    std::list<Worker> m_workers;                           // own threads; guarded by QueueLock
    std::list<std::shared_ptr<RunningDownload>> m_started; // guarded by QueueLock

    // The cache reads, guarded by QueueLock; the readers start with the
    // first read and end with the object.
    std::deque<std::shared_ptr<Tile>> m_cacheReads;
    int m_cacheReadsRunning = 0;
    std::condition_variable m_cacheReadWaiting; // waits on QueueLock
    std::condition_variable m_cacheReadsDone;   // waits on QueueLock
    std::vector<std::jthread> m_cacheReaders;
};

} // namespace orvane::tiles
