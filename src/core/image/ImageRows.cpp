/*
 * Presents an image as rows read from top to bottom in chunks. ImageRowSource::ReadRows counts the
 * rows already handed out, calls the subclass's DecodeRows, and wraps an Error in ImageRowsError
 * naming the file. DecodedImageRows serves rows from an image decoded whole. ParallelRows runs one
 * thread per BandDecoder: each thread decodes whole bands into a ring of slots, one more slot than
 * there are threads, while the reader copies rows out in band order. OpenMapImageRows picks a
 * streaming reader by extension, decodes GIF and BMP whole, and leaves every other extension to
 * GDAL.
 */
#include "image/ImageRows.hpp"

#include "image/GdalCodec.hpp"
#include "image/ImageCodecs.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <unistd.h>

namespace orvane::image {

namespace {

/// An image decoded whole, handed out row by row.
class DecodedImageRows : public ImageRowSource {
public:
    DecodedImageRows(RgbImage image, std::string fileName)
        : ImageRowSource(std::move(fileName), image.Width(), image.Height()), m_image(std::move(image))
    {}
    bool HoldsWholeImage() const override { return true; }

protected:
    void DecodeRows(std::uint8_t* rows, std::int32_t count) override
    {
        // RowsRead() is the first row of this call, because ReadRows advances its count only after
        // DecodeRows returns.
        std::memcpy(rows, m_image.Row(RowsRead()), RowBytes() * static_cast<std::size_t>(count));
        // The rows handed out are not asked for again.
        if (RowsRead() + count == Height()) m_image = RgbImage();
    }

private:
    RgbImage m_image;
};

/// Rows decoded a band at a time by several threads ahead of the reader.
class ParallelRows final : public ImageRowSource {
public:
    // The band count rounds up: a height of 1000 with 96-row bands gives 11 bands, and the last
    // one has 40 rows.
    ParallelRows(std::string fileName, std::int32_t width, std::int32_t height, std::int32_t bandRows,
                 std::vector<std::unique_ptr<BandDecoder>> decoders)
        : ImageRowSource(std::move(fileName), width, height), m_bandRows(bandRows),
          m_bandCount((height + bandRows - 1) / bandRows), m_decoders(std::move(decoders)),
          m_slots(m_decoders.size() + 1)
    {
        // The threads start in the constructor body, after every member has been initialised, so
        // Work finds the mutex, the slots and the counters ready.
        for (std::size_t t = 0; t < m_decoders.size(); ++t) m_threads.emplace_back([this, t] { Work(*m_decoders[t]); });
    }
    std::uint64_t ReadAheadBytes() const override
    {
        // This is the most memory the slots hold once each has been sized for a full band.
        return m_slots.size() * RowBytes() * static_cast<std::uint64_t>(m_bandRows);
    }

    ~ParallelRows() override
    {
        {
            std::lock_guard lock(m_mutex);
            // Stop is set under the lock so that a waiting worker cannot miss it. A worker that is
            // inside Decode finishes its band and then returns, and the join happens before the
            // slots and decoders are destroyed.
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

protected:
    void DecodeRows(std::uint8_t* rows, std::int32_t count) override
    {
        std::int32_t y = RowsRead();
        while (count > 0) {
            const std::int32_t band = y / m_bandRows;
            // Band b lives in slot b % size. A slot does not take band b + size until band b is
            // used up, so the band check cannot match a later band.
            Slot& slot = m_slots[static_cast<std::size_t>(band) % m_slots.size()];
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return slot.band == band && slot.done; });
            }
            // A worker's failure reaches the reader at the band where it happened; ReadRows then
            // wraps it if it is an Error.
            if (slot.error) std::rethrow_exception(slot.error);
            const std::int32_t top = band * m_bandRows;
            // The copy is limited to what is left of the band. With 64-row bands and y = 100, the
            // band is 1 with top 64, and at most 28 rows are taken.
            const std::int32_t take = std::min(count, top + slot.rows - y);
            std::memcpy(rows, slot.pixels.data() + RowBytes() * static_cast<std::size_t>(y - top),
                        RowBytes() * static_cast<std::size_t>(take));
            rows += RowBytes() * static_cast<std::size_t>(take);
            y += take;
            count -= take;
            // Releasing the slot raises m_bandsUsed, which may let a waiting worker begin the band
            // that will reuse this slot.
            if (y == top + slot.rows) { // the band is used up: its slot takes a later one
                {
                    std::lock_guard lock(m_mutex);
                    slot.band = -1;
                    ++m_bandsUsed;
                }
                m_changed.notify_all();
            }
        }
    }

private:
    struct Slot {
        std::int32_t band = -1; // the band it holds or is decoding
        std::int32_t rows = 0;
        bool done = false;
        std::vector<std::uint8_t> pixels;
        std::exception_ptr error;
    };

    void Work(BandDecoder& decoder)
    {
        for (;;) {
            std::int32_t band = 0;
            Slot* slot = nullptr;
            {
                std::unique_lock lock(m_mutex);
                // A band is begun only when its slot's earlier band is used up.
                m_changed.wait(lock, [&] {
                    return m_stop || m_nextBand >= m_bandCount ||
                           m_nextBand < m_bandsUsed + static_cast<std::int32_t>(m_slots.size());
                });
                if (m_stop || m_nextBand >= m_bandCount) return;
                // The band is claimed under the lock, so each band is decoded by exactly one
                // thread.
                band = m_nextBand++;
                slot = &m_slots[static_cast<std::size_t>(band) % m_slots.size()];
                slot->band = band;
                slot->done = false;
                slot->error = nullptr;
            }
            // Decoding runs outside the lock, so threads decode in parallel and the reader can
            // copy out of finished slots meanwhile.
            const std::int32_t top = band * m_bandRows;
            const std::int32_t rows = std::min(m_bandRows, Height() - top);
            std::exception_ptr error;
            try {
                slot->pixels.resize(RowBytes() * static_cast<std::size_t>(rows));
                decoder.Decode(top, rows, slot->pixels.data());
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                slot->rows = rows;
                slot->error = error;
                slot->done = true;
            }
            m_changed.notify_all();
        }
    }

    const std::int32_t m_bandRows;
    const std::int32_t m_bandCount;
    std::vector<std::unique_ptr<BandDecoder>> m_decoders;
    std::vector<Slot> m_slots; // band b in slot b % size
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int32_t m_nextBand = 0;  // the next band to begin
    std::int32_t m_bandsUsed = 0; // bands the reader has used up
    bool m_stop = false;
};

/// A band holds about this many bytes of rows, in whole units; fewer in a
/// small image, so that every thread gets at least two bands.
constexpr std::size_t kParallelBandBytes = std::size_t{4} << 20;

} // namespace

// For example, a width of 1000 gives 3000-byte rows and 1398 rows in 4 MiB. With a height of 5000
// and 4 threads that is capped at 625, so every thread gets at least two bands; with 16-row units
// it rounds down to 624, which gives 9 bands.
std::unique_ptr<ImageRowSource> ParallelBandRows(std::string fileName, std::int32_t width, std::int32_t height,
                                                 std::int32_t unitRows,
                                                 std::vector<std::unique_ptr<BandDecoder>> decoders)
{
    assert(width > 0 && height > 0 && unitRows > 0 && decoders.size() >= 2);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const auto threads = static_cast<std::int32_t>(decoders.size());
    std::int32_t rows = static_cast<std::int32_t>(std::max<std::size_t>(1, kParallelBandBytes / rowBytes));
    rows = std::min(rows, (height + 2 * threads - 1) / (2 * threads)); // small images: every thread has work
    // Rounding down to whole units keeps each band a multiple of the decoder's unit, and the band
    // is never smaller than one unit.
    rows = std::max(unitRows, rows / unitRows * unitRows);
    return std::make_unique<ParallelRows>(std::move(fileName), width, height, rows, std::move(decoders));
}

ImageRowSource::ImageRowSource(std::string fileName, std::int32_t width, std::int32_t height)
    : m_fileName(std::move(fileName)), m_width(width), m_height(height)
{}

void ImageRowSource::ReadRows(std::uint8_t* rows, std::int32_t count)
{
    // The assertion requires a chunk that is not empty and does not run past the last row.
    assert(count > 0 && count <= m_height - m_next);
    try {
        DecodeRows(rows, count);
    } catch (const Error& e) {
        // Without a file name the message passes through unchanged.
        if (m_fileName.empty()) throw ImageRowsError(e.what());
        throw ImageRowsError(msg::ImageFileUnreadable(m_fileName, e.what()));
    }
    // The position advances only on success, so a failed read leaves RowsRead where it was.
    m_next += count;
}

std::unique_ptr<ImageRowSource> RowsOfDecodedImage(RgbImage image, std::string fileName)
{
    return std::make_unique<DecodedImageRows>(std::move(image), std::move(fileName));
}

std::unique_ptr<ImageRowSource> OpenMapImageRows(const std::filesystem::path& path, std::string_view bareName,
                                                 std::uint64_t maxPixels, int decodeThreads)
{
    switch (ImageTypeFromExtension(bareName)) {
    case ImageType::Jpeg: return OpenJpegRows(path, maxPixels);
    case ImageType::Png: return OpenPngRows(path, maxPixels);
    case ImageType::Tiff: return OpenTiffRows(path, maxPixels, decodeThreads);
    case ImageType::Gif:
    // GIF and BMP have no row reader, so they are decoded whole and served from memory.
    case ImageType::Bmp: return RowsOfDecodedImage(DecodeMapImageFile(path, bareName, maxPixels), path.string());
    case ImageType::Unknown: break;
    }
    // Unknown extensions go to GDAL, which refuses or fails them as DecodeMapImageFile does.
    return OpenGdalRows(path, bareName, maxPixels, decodeThreads);
}

} // namespace orvane::image
