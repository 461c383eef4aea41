// Images through GDAL's C API (see GdalCodec.hpp).
//
// A dataset is read in bands of whole rows, as many rows as fit in about
// 4 MB and a whole number of the first band's block rows, through
// GDALRasterIOEx / GDALDatasetRasterIOEx: three 8-bit colour bands straight
// into the image, everything else (palette indices, grey, 16-bit samples)
// through a band buffer that is then turned into RGB.

#include "image/GdalCodec.hpp"
#include "image/ImageRows.hpp"

#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <string>

#if ORVANE_WITH_GDAL
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#endif

namespace orvane::image {

bool IsOziImageName(std::string_view bareName)
{
    // The extension starts at the last '.' after the last folder separator.
    const std::size_t cut = bareName.find_last_of(".\\/:");
    if (cut == std::string_view::npos || bareName[cut] != '.') return false;
    std::string ext(bareName.substr(cut));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext == ".OZF2" || ext == ".OZF3" || ext == ".OZFX3";
}

#if ORVANE_WITH_GDAL

namespace {

/// Rows are read in bands of about this many bytes of samples.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;

/// Drivers left unregistered: they fetch from the network, or open other
/// files that the file names (VRT; the OziExplorer .map driver, which opens
/// the image its calibration names; our own calibration reading does that).
constexpr const char* kSkippedDrivers = "VRT MAP WMS WMTS WCS HTTP DAAS EEDAI NGW OGCAPI PLMOSAIC STACIT STACTA ESRIC";

/// The program is GDAL's only user in the process, so its settings are made
/// process-wide, once, before the drivers are registered.
void RegisterGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLSetConfigOption("CPL_DEBUG", "OFF");
        // Neither read nor write .aux.xml files beside an image, and do not
        // list the image's folder looking for side files.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
        CPLSetConfigOption("GDAL_SKIP", kSkippedDrivers);
        // Messages raised on threads without a handler of ours are dropped.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        GDALAllRegister();
        CPLPopErrorHandler();
        CPLErrorReset();
    });
}

/// GDAL's messages on this thread while the object lives: the first failure
/// is kept as the cause, warnings and debug lines are dropped.
class GdalMessages {
public:
    GdalMessages() { CPLPushErrorHandlerEx(&GdalMessages::Receive, this); }
    ~GdalMessages() { CPLPopErrorHandler(); }
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;

    /// The first failure's text, or fallback when GDAL reported none.
    std::string Cause(std::string_view fallback) const
    {
        return m_first[0] != '\0' ? std::string(m_first) : std::string(fallback);
    }
    bool Any() const { return m_first[0] != '\0'; }

private:
    static void CPL_STDCALL Receive(CPLErr level, CPLErrorNum, const char* text)
    {
        auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
        if (self == nullptr || text == nullptr || (level != CE_Failure && level != CE_Fatal)) return;
        if (self->m_first[0] == '\0') std::snprintf(self->m_first, sizeof self->m_first, "%s", text);
    }

    char m_first[512] = {};
};

class Dataset {
public:
    explicit Dataset(GDALDatasetH handle) : m_handle(handle) {}
    ~Dataset()
    {
        if (m_handle != nullptr) GDALClose(m_handle);
    }
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;
    GDALDatasetH get() const { return m_handle; }
    GDALDatasetH Release() { return std::exchange(m_handle, nullptr); }

private:
    GDALDatasetH m_handle = nullptr;
};

/// Bytes in memory as a read-only file of GDAL's in-memory file system.
class MemoryFile {
public:
    explicit MemoryFile(std::span<const std::uint8_t> bytes)
    {
        static std::atomic<std::uint64_t> counter{0};
        m_name = "/vsimem/orvane-image-" + std::to_string(counter.fetch_add(1)) + ".bin";
        static std::uint8_t none = 0;
        // GDAL neither writes nor frees the buffer: the file is opened read-only
        // and does not own it.
        auto* data = bytes.empty() ? &none : const_cast<std::uint8_t*>(bytes.data());
        VSILFILE* file = VSIFileFromMemBuffer(m_name.c_str(), data, bytes.size(), FALSE);
        if (file == nullptr) throw std::bad_alloc();
        VSIFCloseL(file);
    }
    ~MemoryFile() { VSIUnlink(m_name.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
};

/// The format as messages name it: the driver's short name, OZI as OZF.
std::string FormatLabel(GDALDriverH driver)
{
    const std::string name = GDALGetDriverShortName(driver);
    return name == "OZI" ? "OZF" : name;
}

Dataset Open(const std::string& gdalPath, GdalDrivers drivers, const GdalMessages& messages)
{
    static const char* const kOziOnly[] = {"OZI", nullptr};
    const char* const* allowed = drivers == GdalDrivers::Ozi ? kOziOnly : nullptr;
    GDALDatasetH handle = GDALOpenEx(gdalPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, allowed, nullptr, nullptr);
    if (handle != nullptr) return Dataset(handle);
    if (drivers == GdalDrivers::Ozi)
        throw Error(msg::ImageDataInvalid("OZF", messages.Cause(msg::kGdalOziUnrecognised)));
    // Which driver claimed the file, if any, tells a damaged image from a
    // file that is no image GDAL knows.
    GDALDriverH claimed = GDALIdentifyDriverEx(gdalPath.c_str(), GDAL_OF_RASTER, nullptr, nullptr);
    if (claimed == nullptr) {
        if (!messages.Any()) throw UnknownImageFormat(std::string(msg::kGdalUnrecognised));
        throw Error(msg::ImageDataInvalid("raster", messages.Cause({})));
    }
    throw Error(msg::ImageDataInvalid(FormatLabel(claimed),
                                      messages.Cause(msg::GdalDriverCannotOpen(GDALGetDriverShortName(claimed)))));
}

enum class Colours { Palette, Grey, Rgb };

/// Which bands are read and how their samples become RGB.
struct Layout {
    Colours colours = Colours::Grey;
    std::array<int, 3> bands = {1, 1, 1}; // 1-based; Palette and Grey use the first
    GDALDataType sampleType = GDT_Byte;   // as read: GDT_Byte or GDT_UInt16
};

Layout LayoutOf(GDALDatasetH dataset, const std::string& format)
{
    const int count = GDALGetRasterCount(dataset);
    if (count < 1) throw Error(msg::ImageDataInvalid(format, std::string(msg::kGdalNoRasterBand)));
    Layout layout;
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    if (GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex && GDALGetRasterColorTable(first) != nullptr) {
        layout.colours = Colours::Palette;
    } else if (count >= 3) {
        // Bands 1 to 3, unless others are named red, green and blue. Other
        // bands (alpha) are not read.
        layout.colours = Colours::Rgb;
        layout.bands = {1, 2, 3};
        for (int b = count; b >= 1; --b) {
            switch (GDALGetRasterColorInterpretation(GDALGetRasterBand(dataset, b))) {
            case GCI_RedBand: layout.bands[0] = b; break;
            case GCI_GreenBand: layout.bands[1] = b; break;
            case GCI_BlueBand: layout.bands[2] = b; break;
            default: break;
            }
        }
    }
    // Grey, or grey with alpha: the first band.
    const int used = layout.colours == Colours::Rgb ? 3 : 1;
    bool wide = false;
    for (int i = 0; i < used; ++i) {
        const GDALDataType type =
            GDALGetRasterDataType(GDALGetRasterBand(dataset, layout.bands[static_cast<std::size_t>(i)]));
        if (type == GDT_UInt16) wide = true;
        else if (type != GDT_Byte)
            throw Error(msg::ImageDataInvalid(format, msg::GdalSampleTypeUnsupported(GDALGetDataTypeName(type))));
    }
    layout.sampleType = wide ? GDT_UInt16 : GDT_Byte;
    return layout;
}

/// RGB of every possible index; indices past the colour table are black.
std::vector<std::array<std::uint8_t, 3>> PaletteOf(GDALRasterBandH band, std::size_t entries)
{
    std::vector<std::array<std::uint8_t, 3>> palette(entries, {0, 0, 0});
    GDALColorTableH table = GDALGetRasterColorTable(band);
    const auto count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(0, GDALGetColorEntryCount(table))), entries);
    auto to8 = [](short v) { return static_cast<std::uint8_t>(std::clamp<int>(v, 0, 255)); };
    for (std::size_t i = 0; i < count; ++i) {
        GDALColorEntry entry{};
        if (!GDALGetColorEntryAsRGB(table, static_cast<int>(i), &entry)) {
            const GDALColorEntry* raw = GDALGetColorEntry(table, static_cast<int>(i));
            if (raw != nullptr) entry = *raw;
        }
        palette[i] = {to8(entry.c1), to8(entry.c2), to8(entry.c3)};
    }
    return palette;
}

/// Turns `count` pixels of one row of samples into RGB. Sample is
/// std::uint8_t or std::uint16_t (host order, as GDAL hands it out), of
/// which the high byte is kept.
template <class Sample>
void RowToRgb(const Layout& layout, const std::vector<std::array<std::uint8_t, 3>>& palette, const std::uint8_t* row,
              std::size_t count, std::uint8_t* out)
{
    constexpr int kShift = sizeof(Sample) == 2 ? 8 : 0;
    auto sample = [row](std::size_t i) {
        Sample v;
        std::memcpy(&v, row + i * sizeof(Sample), sizeof(Sample));
        return v;
    };
    switch (layout.colours) {
    case Colours::Palette:
        for (std::size_t x = 0; x < count; ++x, out += 3) std::memcpy(out, palette[sample(x)].data(), 3);
        break;
    case Colours::Grey:
        for (std::size_t x = 0; x < count; ++x, out += 3)
            out[0] = out[1] = out[2] = static_cast<std::uint8_t>(sample(x) >> kShift);
        break;
    case Colours::Rgb:
        for (std::size_t i = 0; i < count * 3; ++i) out[i] = static_cast<std::uint8_t>(sample(i) >> kShift);
        break;
    }
}

/// Rows per band: a whole number of block rows when they fit the budget.
int BandRows(GDALDatasetH dataset, const Layout& layout, std::size_t rowBytes, int height)
{
    int blockWidth = 0, blockHeight = 0;
    GDALGetBlockSize(GDALGetRasterBand(dataset, layout.bands[0]), &blockWidth, &blockHeight);
    std::size_t rows = std::max<std::size_t>(1, kBandBytes / rowBytes);
    if (blockHeight > 0 && rows >= static_cast<std::size_t>(blockHeight))
        rows -= rows % static_cast<std::size_t>(blockHeight);
    return static_cast<int>(std::min<std::size_t>(rows, static_cast<std::size_t>(height)));
}

/// What reading a band of rows needs besides the dataset.
struct BandReader {
    Layout layout;
    std::string format;
    std::vector<std::uint8_t> buffer; // samples of a band, unless read straight into the rows
    std::vector<std::array<std::uint8_t, 3>> palette;
};

BandReader BandReaderOf(GDALDatasetH dataset, const Layout& layout, const std::string& format)
{
    BandReader reader;
    reader.layout = layout;
    reader.format = format;
    if (layout.colours == Colours::Palette)
        reader.palette =
            PaletteOf(GDALGetRasterBand(dataset, layout.bands[0]), layout.sampleType == GDT_UInt16 ? 65536 : 256);
    return reader;
}

/// Rows y .. y + rows - 1 into packed RGB rows of width × 3 bytes.
void ReadBand(GDALDatasetH dataset, BandReader& reader, const GdalMessages& messages, int width, int y, int rows,
              std::uint8_t* out)
{
    const Layout& layout = reader.layout;
    const bool wide = layout.sampleType == GDT_UInt16;
    const std::size_t sampleBytes = wide ? 2 : 1;
    const std::size_t channels = layout.colours == Colours::Rgb ? 3 : 1;
    const std::size_t pixelBytes = channels * sampleBytes;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
    const bool direct = layout.colours == Colours::Rgb && !wide; // straight into the rows
    if (!direct && reader.buffer.size() < rowBytes * static_cast<std::size_t>(rows))
        reader.buffer.resize(rowBytes * static_cast<std::size_t>(rows));
    CPLErr result = CE_None;
    if (layout.colours == Colours::Rgb) {
        std::array<int, 3> bandMap = layout.bands;
        void* target = direct ? static_cast<void*>(out) : static_cast<void*>(reader.buffer.data());
        result = GDALDatasetRasterIOEx(dataset, GF_Read, 0, y, width, rows, target, width, rows, layout.sampleType, 3,
                                       bandMap.data(), static_cast<GSpacing>(pixelBytes),
                                       static_cast<GSpacing>(rowBytes), static_cast<GSpacing>(sampleBytes), nullptr);
    } else {
        result = GDALRasterIOEx(GDALGetRasterBand(dataset, layout.bands[0]), GF_Read, 0, y, width, rows,
                                reader.buffer.data(), width, rows, layout.sampleType, static_cast<GSpacing>(pixelBytes),
                                static_cast<GSpacing>(rowBytes), nullptr);
    }
    if (result != CE_None) throw Error(msg::ImageDataInvalid(reader.format, messages.Cause(msg::kGdalReadFailed)));
    if (direct) return;
    const std::size_t outRowBytes = static_cast<std::size_t>(width) * 3;
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* in = reader.buffer.data() + rowBytes * static_cast<std::size_t>(r);
        std::uint8_t* to = out + outRowBytes * static_cast<std::size_t>(r);
        if (wide) RowToRgb<std::uint16_t>(layout, reader.palette, in, static_cast<std::size_t>(width), to);
        else RowToRgb<std::uint8_t>(layout, reader.palette, in, static_cast<std::size_t>(width), to);
    }
}

void ReadPixels(GDALDatasetH dataset, const Layout& layout, const std::string& format, const GdalMessages& messages,
                RgbImage& image)
{
    const int width = image.Width();
    const int height = image.Height();
    const std::size_t pixelBytes = (layout.colours == Colours::Rgb ? 3 : 1) * (layout.sampleType == GDT_UInt16 ? 2 : 1);
    const int bandRows = BandRows(dataset, layout, static_cast<std::size_t>(width) * pixelBytes, height);
    BandReader reader = BandReaderOf(dataset, layout, format);
    for (int y = 0; y < height; y += bandRows) {
        const int rows = std::min(bandRows, height - y);
        ReadBand(dataset, reader, messages, width, y, rows, image.Row(y));
    }
}

/// A dataset read a window of whole rows at a time.
class GdalRows : public ImageRowSource {
public:
    GdalRows(std::string name, GDALDatasetH dataset, BandReader reader)
        : ImageRowSource(std::move(name), GDALGetRasterXSize(dataset), GDALGetRasterYSize(dataset)), m_dataset(dataset),
          m_reader(std::move(reader))
    {}
    ~GdalRows() override
    {
        const GdalMessages messages; // closing may report too
        GDALClose(m_dataset);
    }
    GdalRows(const GdalRows&) = delete;
    GdalRows& operator=(const GdalRows&) = delete;

protected:
    void DecodeRows(std::uint8_t* rows, std::int32_t count) override
    {
        // GDAL's messages go to a handler of the reading thread.
        const GdalMessages messages;
        ReadBand(m_dataset, m_reader, messages, Width(), RowsRead(), count, rows);
    }

private:
    GDALDatasetH m_dataset;
    BandReader m_reader;
};

RgbImage Decode(const std::string& gdalPath, GdalDrivers drivers, std::uint64_t maxPixels)
{
    RegisterGdal();
    const GdalMessages messages; // outlives the dataset, whose closing may report too
    const Dataset dataset = Open(gdalPath, drivers, messages);
    const std::string format = FormatLabel(GDALGetDatasetDriver(dataset.get()));
    const int width = GDALGetRasterXSize(dataset.get());
    const int height = GDALGetRasterYSize(dataset.get());
    CheckImageSize(width, height, maxPixels);
    const Layout layout = LayoutOf(dataset.get(), format);
    RgbImage image(width, height);
    ReadPixels(dataset.get(), layout, format, messages, image);
    return image;
}

} // namespace

bool GdalAvailable()
{
    return true;
}

RgbImage DecodeGdal(std::span<const std::uint8_t> bytes, GdalDrivers drivers, std::uint64_t maxPixels)
{
    RegisterGdal();
    const MemoryFile file(bytes);
    return Decode(file.Name(), drivers, maxPixels);
}

namespace {

/// Refuses what GDAL must not open as a file of the disk.
void CheckGdalFile(const std::string& name)
{
    // GDAL reads a path starting with /vsi from one of its virtual file
    // systems (archives, URLs), not from the disk.
    if (name.starts_with("/vsi")) throw Error(msg::ImageFileUnreadable(name, std::string(msg::kGdalVirtualPath)));
    // Missing and unreadable files fail as with the other decoders. A FIFO
    // must not block the open.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw Error(msg::CannotOpenFile(name, SystemErrorText(errno)));
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) throw Error(msg::NotARegularFile(name));
}

/// One thread's reader of any band of rows, through a dataset of its own.
class GdalBandDecoder final : public BandDecoder {
public:
    GdalBandDecoder(const std::string& name, GdalDrivers drivers)
    {
        const GdalMessages messages;
        m_dataset = std::make_unique<Dataset>(Open(name, drivers, messages).Release());
        const std::string format = FormatLabel(GDALGetDatasetDriver(m_dataset->get()));
        m_reader = BandReaderOf(m_dataset->get(), LayoutOf(m_dataset->get(), format), format);
    }
    ~GdalBandDecoder() override
    {
        const GdalMessages messages; // closing may report too
        m_dataset.reset();
    }

    /// Rows of a block of the dataset's first band read.
    int UnitRows() const
    {
        int blockWidth = 0, blockHeight = 0;
        GDALGetBlockSize(GDALGetRasterBand(m_dataset->get(), m_reader.layout.bands[0]), &blockWidth, &blockHeight);
        return std::max(1, blockHeight);
    }

    void Decode(std::int32_t top, std::int32_t count, std::uint8_t* rows) override
    {
        // GDAL's messages go to a handler of the reading thread.
        const GdalMessages messages;
        ReadBand(m_dataset->get(), m_reader, messages, GDALGetRasterXSize(m_dataset->get()), top, count, rows);
    }

private:
    std::unique_ptr<Dataset> m_dataset;
    BandReader m_reader;
};

/// A band of this many bytes at most is decoded at once on several threads.
constexpr std::uint64_t kMaxParallelUnitBytes = std::uint64_t{32} << 20;

std::unique_ptr<ImageRowSource> OpenRows(const std::string& name, GdalDrivers drivers, std::uint64_t maxPixels,
                                         int decodeThreads)
{
    RegisterGdal();
    const GdalMessages messages;
    Dataset dataset = Open(name, drivers, messages);
    const std::string format = FormatLabel(GDALGetDatasetDriver(dataset.get()));
    const int width = GDALGetRasterXSize(dataset.get());
    const int height = GDALGetRasterYSize(dataset.get());
    CheckImageSides(width, height, maxPixels);
    BandReader reader = BandReaderOf(dataset.get(), LayoutOf(dataset.get(), format), format);
    // Blocks decode on their own: several threads take bands of whole
    // block rows in turn where there are enough of them.
    if (decodeThreads > 1) {
        std::vector<std::unique_ptr<BandDecoder>> decoders;
        int unitRows = 1;
        for (int t = 0; t < decodeThreads; ++t) {
            auto decoder = std::make_unique<GdalBandDecoder>(name, drivers);
            unitRows = decoder->UnitRows();
            decoders.push_back(std::move(decoder));
        }
        if (static_cast<std::uint64_t>(unitRows) * static_cast<std::uint64_t>(width) * 3 <= kMaxParallelUnitBytes &&
            height >= 2 * unitRows)
            return ParallelBandRows(name, width, height, unitRows, std::move(decoders));
    }
    auto rows = std::make_unique<GdalRows>(name, dataset.get(), std::move(reader));
    dataset.Release();
    return rows;
}

} // namespace

std::unique_ptr<ImageRowSource> OpenGdalRows(const std::filesystem::path& path, std::string_view bareName,
                                             std::uint64_t maxPixels, int decodeThreads)
{
    const std::string name = path.string();
    const GdalDrivers drivers = IsOziImageName(bareName) ? GdalDrivers::Ozi : GdalDrivers::Any;
    CheckGdalFile(name);
    try {
        return OpenRows(name, drivers, maxPixels, decodeThreads);
    } catch (const UnknownImageFormat&) {
        throw UnknownImageFormat(msg::UnsupportedImageTypeBesidesGdal(std::string(bareName)));
    } catch (const Error& e) {
        throw Error(msg::ImageFileUnreadable(name, e.what()));
    }
}

RgbImage DecodeGdalFile(const std::filesystem::path& path, GdalDrivers drivers, std::uint64_t maxPixels)
{
    const std::string name = path.string();
    CheckGdalFile(name);
    try {
        return Decode(name, drivers, maxPixels);
    } catch (const UnknownImageFormat& e) {
        throw UnknownImageFormat(msg::ImageFileUnreadable(name, e.what()));
    } catch (const Error& e) {
        throw Error(msg::ImageFileUnreadable(name, e.what()));
    }
}

#else // built without GDAL

bool GdalAvailable()
{
    return false;
}

RgbImage DecodeGdal(std::span<const std::uint8_t>, GdalDrivers, std::uint64_t)
{
    throw Error(std::string(msg::kGdalNotBuiltIn));
}

RgbImage DecodeGdalFile(const std::filesystem::path& path, GdalDrivers, std::uint64_t)
{
    throw Error(msg::ImageFileUnreadable(path.string(), std::string(msg::kGdalNotBuiltIn)));
}

std::unique_ptr<ImageRowSource> OpenGdalRows(const std::filesystem::path&, std::string_view bareName, std::uint64_t,
                                             int)
{
    throw UnknownImageFormat(msg::UnsupportedImageType(std::string(bareName)));
}

#endif

} // namespace orvane::image
