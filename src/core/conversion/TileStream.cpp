#include "conversion/TileStream.hpp"

#include "image/Lanczos3.hpp"
#include "image/TileResampler.hpp"
#include "util/Error.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace orvane::conversion {

namespace {

constexpr std::int32_t kTileSize = 256;
constexpr std::size_t kTileBytes = static_cast<std::size_t>(kTileSize) * kTileSize * 3;
/// Rows are decoded in bands of about this many bytes.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;
constexpr std::int32_t kMinBandRows = 8;
constexpr std::int32_t kMaxBandRows = 256;
/// Bands the decoder may read ahead of the cutting.
constexpr std::size_t kBandsAhead = 2;
/// How much lower the cutting helpers' priority is than the reading's.
constexpr int kHelperNiceness = 10;

/// The helpers of the cutting give way to the band reader, which every
/// cutter waits for: when the processors are busy, the reading gets its
/// core first and the helpers take what is left. (Linux keeps a nice value
/// per thread; raising one's own needs no privilege.)
void GiveWayToTheReader() noexcept
{
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0) ::setpriority(PRIO_PROCESS, self, std::min(19, nice + kHelperNiceness));
}

std::int32_t BandRowsOf(std::int32_t width, std::int32_t height)
{
    const std::size_t rowBytes = std::max<std::size_t>(1, static_cast<std::size_t>(width) * 3);
    const auto rows = static_cast<std::int32_t>(
        std::clamp<std::size_t>(kBandBytes / rowBytes, static_cast<std::size_t>(kMinBandRows), kMaxBandRows));
    return std::max(1, std::min(rows, height));
}

/// Rows top .. top + rows - 1 of the image.
struct Band {
    std::int32_t top = 0;
    std::int32_t rows = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
};

/// Reads the image's bands in order, on a thread of its own or on the
/// caller's.
class BandReader {
public:
    BandReader(image::ImageRowSource& source, std::int32_t bandRows, bool ownThread)
        : m_source(source), m_bandRows(bandRows)
    {
        if (ownThread) m_thread = std::thread([this] { Run(); });
    }
    ~BandReader()
    {
        if (!m_thread.joinable()) return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    BandReader(const BandReader&) = delete;
    BandReader& operator=(const BandReader&) = delete;

    bool Finished() const { return m_taken >= m_source.Height(); }

    /// The next band; throws what the decoder threw.
    Band Next()
    {
        assert(!Finished());
        if (!m_thread.joinable()) {
            Band band = Read(m_taken);
            m_taken += band.rows;
            return band;
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_error; });
        if (m_ready.empty()) std::rethrow_exception(m_error);
        Band band = std::move(m_ready.front());
        m_ready.pop_front();
        m_taken += band.rows;
        lock.unlock();
        m_changed.notify_all();
        return band;
    }

private:
    Band Read(std::int32_t top)
    {
        Band band;
        band.top = top;
        band.rows = std::min(m_bandRows, m_source.Height() - top);
        band.pixels =
            std::make_unique_for_overwrite<std::uint8_t[]>(m_source.RowBytes() * static_cast<std::size_t>(band.rows));
        m_source.ReadRows(band.pixels.get(), band.rows);
        return band;
    }

    void Run()
    {
        std::int32_t top = 0;
        try {
            while (top < m_source.Height()) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return m_stop || m_ready.size() < kBandsAhead; });
                    if (m_stop) return;
                }
                Band band = Read(top);
                top += band.rows;
                {
                    std::lock_guard lock(m_mutex);
                    m_ready.push_back(std::move(band));
                }
                m_changed.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
            }
            m_changed.notify_all();
        }
    }

    image::ImageRowSource& m_source;
    const std::int32_t m_bandRows;
    std::int32_t m_taken = 0; // rows handed out
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Band> m_ready;
    std::exception_ptr m_error;
    bool m_stop = false;
};

/// The decoded rows still needed: whole bands, in order, without gaps.
class RowWindow {
public:
    RowWindow(std::int32_t width, std::int32_t height, std::int32_t bandRows)
        : m_width(width), m_height(height), m_bandRows(bandRows), m_rowBytes(static_cast<std::size_t>(width) * 3)
    {}

    std::int32_t End() const { return m_end; }
    void Append(Band&& band)
    {
        assert(band.top == m_end);
        m_end += band.rows;
        m_bands.push_back(std::move(band));
    }
    /// Drops the bands whose rows all lie above `row`.
    void DropAbove(std::int32_t row)
    {
        while (!m_bands.empty() && m_bands.front().top + m_bands.front().rows <= row) m_bands.pop_front();
    }
    const std::uint8_t* Row(std::int32_t y) const
    {
        // Every band but the image's last has m_bandRows rows.
        const Band& band = m_bands[static_cast<std::size_t>((y - m_bands.front().top) / m_bandRows)];
        assert(y >= band.top && y < band.top + band.rows);
        return band.pixels.get() + m_rowBytes * static_cast<std::size_t>(y - band.top);
    }
    image::SourceRows Rows() const
    {
        image::SourceRows rows;
        rows.width = m_width;
        rows.height = m_height;
        rows.context = this;
        rows.row = [](const void* self, std::int32_t y) { return static_cast<const RowWindow*>(self)->Row(y); };
        return rows;
    }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_bandRows;
    std::size_t m_rowBytes;
    std::int32_t m_end = 0;
    std::deque<Band> m_bands;
};

/// Runs a batch of jobs on the calling thread and threads - 1 helpers; each
/// job learns the index of the thread that runs it.
class WorkerPool {
public:
    explicit WorkerPool(int threads) : m_threads(std::max(1, threads))
    {
        for (int t = 1; t < m_threads; ++t) m_helpers.emplace_back([this, t] { Help(t); });
    }
    ~WorkerPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (auto& h : m_helpers) h.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Threads() const { return m_threads; }

    /// Runs job(index, thread) for every index below count; rethrows the
    /// first exception of a job once all have ended.
    void Run(std::size_t count, const std::function<void(std::size_t, int)>& job)
    {
        if (count == 0) return;
        {
            std::lock_guard lock(m_mutex);
            m_job = &job;
            m_count = count;
            m_next = 0;
            m_finished = 0;
            m_error = nullptr;
            ++m_batch;
        }
        m_start.notify_all();
        Work(0);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_finished == m_count; });
        m_job = nullptr;
        if (m_error) std::rethrow_exception(m_error);
    }

private:
    void Help(int thread)
    {
        GiveWayToTheReader();
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_start.wait(lock, [&] { return m_stop || m_batch != seen; });
                if (m_stop) return;
                seen = m_batch;
            }
            Work(thread);
        }
    }

    void Work(int thread)
    {
        for (;;) {
            std::size_t index = 0;
            const std::function<void(std::size_t, int)>* job = nullptr;
            {
                std::lock_guard lock(m_mutex);
                if (m_job == nullptr || m_next >= m_count) return;
                index = m_next++;
                job = m_job;
            }
            std::exception_ptr error;
            try {
                (*job)(index, thread);
            } catch (...) {
                error = std::current_exception();
            }
            bool last = false;
            {
                std::lock_guard lock(m_mutex);
                if (error && !m_error) m_error = error;
                last = ++m_finished == m_count;
            }
            if (last) m_done.notify_all();
        }
    }

    const int m_threads;
    std::vector<std::thread> m_helpers;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void(std::size_t, int)>* m_job = nullptr;
    std::size_t m_count = 0;
    std::size_t m_next = 0;
    std::size_t m_finished = 0;
    std::uint64_t m_batch = 0;
    std::exception_ptr m_error;
    bool m_stop = false;
};

/// One level's progress through its tile rows.
class LevelCutter {
public:
    LevelCutter(const TileStreamJob& job, std::int32_t levelIndex, std::int32_t imageWidth, std::int32_t imageHeight)
        : m_job(job), m_levelIndex(levelIndex), m_plan(job.plan.levels[static_cast<std::size_t>(levelIndex)]),
          m_imageWidth(imageWidth), m_imageHeight(imageHeight)
    {
        if (m_plan.TileCount() == 0) {
            m_done = true;
            return;
        }
        m_columns = static_cast<std::size_t>(m_plan.x1 - m_plan.x0 + 1);
        // The lowest row each tile row and the rows after it need, to know
        // which rows to keep (rows are normally needed in order, but nothing
        // in the plan promises it).
        const std::size_t rows = static_cast<std::size_t>(m_plan.y1 - m_plan.y0 + 1);
        m_lowestFrom.assign(rows + 1, std::numeric_limits<std::int32_t>::max());
        for (std::size_t k = rows; k-- > 0;) {
            const Span span = SpanOf(m_plan.y0 + static_cast<std::int32_t>(k));
            m_lowestFrom[k] = std::min(m_lowestFrom[k + 1], span.Empty() ? m_lowestFrom[k + 1] : span.top);
        }
        m_pixels.resize(m_columns * kTileBytes);
        m_lit.resize(m_columns);
        // A level's crops have one width, and a column's crop the same
        // origin in every row: the horizontal taps are worked out once, for
        // the crops inside the image and for each edge crop.
        if (m_plan.cropWidth > 0) {
            image::ResampleAxis across;
            image::BuildResampleAxis(m_plan.cropWidth, kTileSize, across);
            for (std::int32_t x = m_plan.x0; x <= m_plan.x1; ++x) {
                const TileCrop crop = CropOfTile(m_job.plan, m_plan, m_job.geometry, m_job.options, x, m_plan.y0);
                const std::int64_t from =
                    std::clamp<std::int64_t>(-static_cast<std::int64_t>(crop.originX), 0, crop.width);
                const std::int64_t to =
                    std::clamp<std::int64_t>(static_cast<std::int64_t>(imageWidth) - crop.originX, from, crop.width);
                auto same = std::find_if(m_horizontal.begin(), m_horizontal.end(),
                                         [&](const auto& h) { return h->From() == from && h->To() == to; });
                if (same == m_horizontal.end()) {
                    m_horizontal.push_back(std::make_unique<image::HorizontalTaps>());
                    m_horizontal.back()->Build(across, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to));
                    same = m_horizontal.end() - 1;
                }
                m_horizontalOf.push_back(same->get());
            }
        }
        StartRow(m_plan.y0);
    }

    bool Done() const { return m_done; }
    std::size_t Columns() const { return m_columns; }

    /// Output rows whose source rows are all below `windowEnd`, from the
    /// next one on; and the rows to scan for the blank test.
    void Prepare(std::int32_t windowEnd)
    {
        m_outFrom = m_nextOut;
        m_outTo = m_nextOut;
        m_scanFrom = m_scanned;
        m_scanTo = m_scanned;
        if (m_done) return;
        if (!m_span.Empty()) {
            while (m_outTo < kTileSize && NeededThrough(m_outTo) < windowEnd) ++m_outTo;
            m_scanTo = std::max(m_scanned, std::min(windowEnd, m_span.bottom));
        } else {
            m_outTo = kTileSize; // nothing to read: black tiles
        }
    }
    bool HasWork() const { return m_outTo > m_outFrom || m_scanTo > m_scanFrom; }

    /// Resamples the prepared rows of tile `column` and scans its new rows.
    void Work(std::size_t column, const RowWindow& window, image::SimdLevel simd, image::TileResampleScratch& scratch)
    {
        const std::int32_t originX = m_originX[column];
        const std::int64_t left = std::max<std::int64_t>(originX, 0);
        const std::int64_t right =
            std::min<std::int64_t>(static_cast<std::int64_t>(originX) + m_crop.width, m_imageWidth);
        if (left >= right) return; // no column inside the image: blank
        if (!m_lit[column]) {
            const auto offset = static_cast<std::size_t>(left) * 3;
            const auto length = static_cast<std::size_t>(right - left) * 3;
            for (std::int32_t y = m_scanFrom; y < m_scanTo && !m_lit[column]; ++y)
                if (!image::BytesAreZero(window.Row(y) + offset, length)) m_lit[column] = 1;
        }
        // A tile row with no source rows is blank, and its taps are those of
        // an earlier row: nothing to resample.
        if (m_outTo > m_outFrom && !m_span.Empty())
            image::ResampleTileRows(simd, window.Rows(), originX, m_verticalTaps, *m_horizontalOf[column], m_outFrom,
                                    m_outTo, m_pixels.data() + column * kTileBytes, scratch);
    }

    /// Takes the work done; true when the tile row is complete.
    bool Advance()
    {
        m_nextOut = m_outTo;
        m_scanned = m_scanTo;
        return !m_done && m_nextOut == kTileSize && (m_span.Empty() || m_scanned >= m_span.bottom);
    }

    /// Whether tile `column` of the complete row is blank, and its pixels.
    bool Blank(std::size_t column) const
    {
        return m_crop.width <= 0 || m_crop.height <= 0 || m_span.Empty() || !m_lit[column];
    }
    const std::uint8_t* Pixels(std::size_t column) const { return m_pixels.data() + column * kTileBytes; }
    std::int32_t Row() const { return m_y; }
    std::int32_t LevelIndex() const { return m_levelIndex; }

    void NextRow()
    {
        if (m_y >= m_plan.y1) {
            m_done = true;
            m_pixels = {};
            return;
        }
        StartRow(m_y + 1);
    }

    /// The lowest source row this level still needs.
    std::int32_t LowestNeeded() const
    {
        if (m_done) return std::numeric_limits<std::int32_t>::max();
        const auto later = m_lowestFrom[static_cast<std::size_t>(m_y - m_plan.y0) + 1];
        if (m_span.Empty()) return later;
        std::int32_t now = m_scanned < m_span.bottom ? m_scanned : m_span.bottom;
        if (m_nextOut < kTileSize)
            now = std::min(now,
                           std::max(m_span.top, m_crop.originY + m_firstTapFrom[static_cast<std::size_t>(m_nextOut)]));
        return std::min(now, later);
    }

private:
    /// Source rows of a tile row's crops inside the image: [top, bottom).
    struct Span {
        std::int32_t top = 0;
        std::int32_t bottom = 0;
        bool Empty() const { return bottom <= top; }
    };

    Span SpanOf(std::int32_t y) const
    {
        const TileCrop crop = CropOfTile(m_job.plan, m_plan, m_job.geometry, m_job.options, m_plan.x0, y);
        Span span;
        if (crop.width <= 0 || crop.height <= 0) return span;
        span.top = static_cast<std::int32_t>(std::max<std::int64_t>(crop.originY, 0));
        span.bottom = static_cast<std::int32_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(crop.originY) + crop.height, m_imageHeight));
        if (span.bottom < span.top) span.bottom = span.top;
        return span;
    }

    void StartRow(std::int32_t y)
    {
        m_y = y;
        m_originX.clear();
        for (std::int32_t x = m_plan.x0; x <= m_plan.x1; ++x) {
            const TileCrop crop = CropOfTile(m_job.plan, m_plan, m_job.geometry, m_job.options, x, y);
            // The rows of a tile row are its own: only the column differs.
            if (x == m_plan.x0) m_crop = crop;
            assert(crop.originY == m_crop.originY && crop.height == m_crop.height && crop.width == m_crop.width);
            m_originX.push_back(crop.originX);
        }
        m_span = SpanOf(y);
        if (!m_span.Empty()) {
            image::BuildResampleAxis(m_crop.height, kTileSize, m_vertical);
            m_verticalTaps.Build(m_vertical, m_crop.originY, m_imageHeight);
            // The first tap of each output row and the rows after it.
            std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
            for (std::int32_t i = kTileSize; i-- > 0;) {
                lowest = std::min(lowest, image::FirstTap(m_vertical, i));
                m_firstTapFrom[static_cast<std::size_t>(i)] = lowest;
            }
        }
        std::fill(m_lit.begin(), m_lit.end(), char{0});
        m_nextOut = 0;
        m_scanned = m_span.top;
        m_outFrom = m_outTo = 0;
        m_scanFrom = m_scanTo = m_scanned;
    }

    /// The last source row output row i reads, or -1 when it reads none.
    std::int32_t NeededThrough(std::int32_t i) const
    {
        const std::int64_t first = static_cast<std::int64_t>(m_crop.originY) + image::FirstTap(m_vertical, i);
        const std::int64_t last = static_cast<std::int64_t>(m_crop.originY) + image::LastTap(m_vertical, i);
        const std::int64_t from = std::max<std::int64_t>(first, m_span.top);
        const std::int64_t to = std::min<std::int64_t>(last, m_span.bottom - 1);
        return to < from ? -1 : static_cast<std::int32_t>(to);
    }

    const TileStreamJob& m_job;
    const std::int32_t m_levelIndex;
    const LevelPlan& m_plan;
    const std::int32_t m_imageWidth;
    const std::int32_t m_imageHeight;
    bool m_done = false;
    std::size_t m_columns = 0;
    std::vector<std::int32_t> m_lowestFrom; // per tile row k, the lowest top of rows k and later
    std::vector<std::unique_ptr<image::HorizontalTaps>> m_horizontal; // the level's distinct column clips
    std::vector<const image::HorizontalTaps*> m_horizontalOf;         // per tile column

    // The current tile row.
    std::int32_t m_y = 0;
    TileCrop m_crop;                     // of its first tile; the others differ in originX only
    std::vector<std::int32_t> m_originX; // per tile
    Span m_span;
    image::ResampleAxis m_vertical;
    image::VerticalTaps m_verticalTaps;                   // shared by the row's tiles
    std::array<std::int32_t, kTileSize> m_firstTapFrom{}; // lowest first tap of output rows i and later
    std::vector<std::uint8_t> m_pixels;                   // the row's tiles, one after the other
    std::vector<char> m_lit;                              // a tile has a pixel that is not black
    std::int32_t m_nextOut = 0;                           // output rows done
    std::int32_t m_scanned = 0;                           // source rows scanned for the blank test, up to
    // The batch being worked on.
    std::int32_t m_outFrom = 0, m_outTo = 0;
    std::int32_t m_scanFrom = 0, m_scanTo = 0;
};

} // namespace

void CutTilesFromRows(image::ImageRowSource& source, const TileStreamJob& job)
{
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    std::vector<std::unique_ptr<LevelCutter>> levels;
    for (std::size_t k = 0; k < job.plan.levels.size(); ++k)
        levels.push_back(std::make_unique<LevelCutter>(job, static_cast<std::int32_t>(k), width, height));

    const int threads = std::max(1, job.threads);
    const std::int32_t bandRows = BandRowsOf(width, height);
    WorkerPool pool(threads);
    const image::SimdLevel simd = image::ActiveSimdLevel();
    std::vector<image::TileResampleScratch> scratch(static_cast<std::size_t>(threads));
    RowWindow window(width, height, bandRows);
    BandReader reader(source, bandRows, threads > 1);

    struct CutJob {
        LevelCutter* level;
        std::size_t column;
    };
    std::vector<CutJob> cutJobs;
    std::vector<StreamedTile> finished;

    auto allDone = [&] { return std::all_of(levels.begin(), levels.end(), [](const auto& l) { return l->Done(); }); };

    while (!reader.Finished() || !allDone()) {
        if (job.cancelRequested && job.cancelRequested()) throw Cancelled();
        if (!reader.Finished()) window.Append(reader.Next());
        const std::int32_t windowEnd = window.End();
        // Cut what the rows allow; a finished tile row may let the next one
        // start on rows already here.
        for (bool again = true; again;) {
            again = false;
            cutJobs.clear();
            for (auto& level : levels) {
                level->Prepare(windowEnd);
                if (!level->HasWork()) continue;
                for (std::size_t c = 0; c < level->Columns(); ++c) cutJobs.push_back({level.get(), c});
            }
            pool.Run(cutJobs.size(), [&](std::size_t k, int thread) {
                cutJobs[k].level->Work(cutJobs[k].column, window, simd, scratch[static_cast<std::size_t>(thread)]);
            });

            finished.clear();
            std::vector<LevelCutter*> complete;
            for (auto& level : levels) {
                if (!level->Advance()) continue;
                complete.push_back(level.get());
                for (std::size_t c = 0; c < level->Columns(); ++c) {
                    StreamedTile tile;
                    tile.levelIndex = level->LevelIndex();
                    tile.x =
                        job.plan.levels[static_cast<std::size_t>(tile.levelIndex)].x0 + static_cast<std::int32_t>(c);
                    tile.y = level->Row();
                    tile.blank = level->Blank(c);
                    finished.push_back(std::move(tile));
                }
            }
            if (complete.empty()) break;
            // Encode the complete tile rows, then hand them out in order.
            std::vector<std::size_t> columnOf(finished.size());
            std::vector<LevelCutter*> levelOf(finished.size());
            {
                std::size_t k = 0;
                for (LevelCutter* level : complete)
                    for (std::size_t c = 0; c < level->Columns(); ++c, ++k) {
                        columnOf[k] = c;
                        levelOf[k] = level;
                    }
            }
            pool.Run(finished.size(), [&](std::size_t k, int) {
                StreamedTile& tile = finished[k];
                if (!tile.blank) tile.data = job.encode(tile.levelIndex, levelOf[k]->Pixels(columnOf[k]));
            });
            for (StreamedTile& tile : finished) job.commit(std::move(tile));
            for (LevelCutter* level : complete) level->NextRow();
            again = true;
        }
        if (reader.Finished() && !allDone()) {
            // Every row has arrived, so every level must have finished.
            throw std::logic_error("tile rows left unfinished after the last source row");
        }
        std::int32_t keep = windowEnd;
        for (const auto& level : levels) keep = std::min(keep, level->LowestNeeded());
        window.DropAbove(keep);
    }
}

std::uint64_t TileStreamMemory(const ConversionPlan& plan, const MapGeometry& geometry, const PlanOptions& options,
                               int threads)
{
    const auto rowBytes = static_cast<std::uint64_t>(std::max(geometry.width, 0)) * 3;
    const std::int32_t bandRows = BandRowsOf(geometry.width, std::max(geometry.height, 1));
    std::uint64_t tileRows = 0;
    std::uint64_t windowRows = 0;
    for (const LevelPlan& level : plan.levels) {
        if (level.TileCount() == 0) continue;
        tileRows += static_cast<std::uint64_t>(level.x1 - level.x0 + 1) * kTileBytes;
        // The vertical taps of one output row span 6 crop rows per tile
        // pixel, and consecutive tile rows may share a few rows.
        const TileCrop crop = CropOfTile(plan, level, geometry, options, level.x0, level.y0);
        const auto perPixel = static_cast<std::uint64_t>(std::max(crop.height, 1)) / kTileSize + 1;
        windowRows = std::max(windowRows, 6 * perPixel + 4);
    }
    windowRows += static_cast<std::uint64_t>(bandRows) * (kBandsAhead + 2);
    std::uint64_t scratchPerThread = kTileBytes; // a tile being encoded
    for (const LevelPlan& level : plan.levels)
        scratchPerThread =
            std::max<std::uint64_t>(scratchPerThread, image::TileResampleScratchBytes(level.cropWidth) + kTileBytes);
    const auto scratchBytes = static_cast<std::uint64_t>(std::max(threads, 1)) * scratchPerThread;
    return windowRows * rowBytes + tileRows + scratchBytes;
}

} // namespace orvane::conversion
