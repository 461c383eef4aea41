#pragma once

// The map package: the internal map (.qvm: header, then each tile record
// followed by its image data) and the external map (.qvo: header, index of
// all tile records, then one data block), written together from one stream
// of tiles, with the scratch file .qvp holding the data block meanwhile.
// All integers are big-endian; there is no padding anywhere.

#include "conversion/MapWriter.hpp"
#include "image/TileFormat.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane::conversion {

// ---- format constants ----------------------------------------------------

inline constexpr std::size_t kPackageHeaderSize = 9;
inline constexpr std::size_t kInternalRecordSize = 17; // x, y, level, kind, size
inline constexpr std::size_t kExternalEntrySize = 21;  // the same + data offset
inline constexpr std::uint8_t kPackageTileKind = 2;    // the only kind ever written

/// Every file of a package stays below this length: data offsets are 32-bit
/// fields and the viewer's readers seek with signed 32-bit positions.
inline constexpr std::uint64_t kPackageSizeLimit = std::uint64_t{1} << 31;
/// A tile is a 256 x 256 image file; more data than this is taken as damage.
inline constexpr std::uint32_t kMaxTileDataSize = std::uint32_t{64} << 20;
/// Tile keys have one letter per level and x, y are 32-bit: deeper levels
/// cannot name a tile.
inline constexpr std::int32_t kMaxTileLevel = 32;

/// True when (x, y) is a tile of the level's grid: 1 <= level <= 32 and
/// 0 <= x, y < 2^(level-1).
bool IsTileInGrid(std::int32_t x, std::int32_t y, std::int32_t level);

/// Throws Error when `outFile` names no file to write a package to: an
/// empty name, ".", "..", a name ending in a separator, or an existing
/// folder. (Its extension is replaced, so "map" and "map.qvm" both name
/// map.qvm and map.qvo.)
void CheckPackageOutputName(const std::filesystem::path& outFile);

// ---- header --------------------------------------------------------------

/// What a writer puts into the header, before encoding.
struct PackageHeaderInfo {
    double centreLat = 0;
    double centreLon = 0;
    std::int32_t startLevel = 1; // only its low 8 bits are stored
};

/// The header as stored: raw bytes of the centre, start level, tile count.
struct PackageHeader {
    std::uint8_t latDegrees = 0;
    std::uint8_t latMinutes = 0;
    std::uint8_t lonDegrees = 0;
    std::uint8_t lonMinutes = 0;
    std::uint8_t startLevel = 0;
    std::uint32_t tileCount = 0;

    /// The centre as the system's readers take it: unsigned degrees +
    /// minutes / 60, so southern and western coordinates come back positive.
    double CentreLat() const;
    double CentreLon() const;

    bool operator==(const PackageHeader&) const = default;
};

/// Low 8 bits of the coordinate truncated toward zero (-33.5 -> 0xDF).
/// NaN and infinities give 0; huge values give their exact low 8 bits (0).
std::uint8_t CentreDegreesByte(double coordinate);
/// Low 8 bits of (coordinate - truncated degrees) x 60, truncated toward
/// zero (-33.5 -> 0xE2); NaN and infinities give 0.
std::uint8_t CentreMinutesByte(double coordinate);
/// degrees + minutes / 60 with both bytes unsigned.
double DecodeCentre(std::uint8_t degrees, std::uint8_t minutes);

PackageHeader MakePackageHeader(const PackageHeaderInfo& info, std::uint32_t tileCount);
std::array<std::uint8_t, kPackageHeaderSize> EncodeHeader(const PackageHeader& header);
PackageHeader DecodeHeader(std::span<const std::uint8_t, kPackageHeaderSize> bytes);

// ---- tile records --------------------------------------------------------

/// One tile of a package as read or written.
struct PackageTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    std::uint8_t kind = kPackageTileKind;
    std::uint32_t size = 0;         // data size in bytes
    std::uint32_t offset = 0;       // external map: offset in the data block; internal: 0
    std::uint64_t dataPosition = 0; // reading: byte position of the data in the file

    bool operator==(const PackageTile&) const = default;
};

/// The 17-byte record of the internal map (dataPosition and offset unused).
std::array<std::uint8_t, kInternalRecordSize> EncodeInternalRecord(const PackageTile& tile);
/// The 21-byte index entry of the external map (dataPosition unused).
std::array<std::uint8_t, kExternalEntrySize> EncodeExternalEntry(const PackageTile& tile);
PackageTile DecodeInternalRecord(std::span<const std::uint8_t, kInternalRecordSize> bytes);
PackageTile DecodeExternalEntry(std::span<const std::uint8_t, kExternalEntrySize> bytes);

/// Length of each layout for `tileCount` tiles of `dataBytes` in all
/// (saturates instead of wrapping).
std::uint64_t InternalMapSize(std::uint64_t tileCount, std::uint64_t dataBytes);
std::uint64_t ExternalMapSize(std::uint64_t tileCount, std::uint64_t dataBytes);

/// Throws Error when a package of `tileCount` tiles holding `totalDataBytes`
/// of image data would reach kPackageSizeLimit, so a caller can refuse
/// before cutting or copying anything.
void CheckPlannedSize(std::uint64_t tileCount, std::uint64_t totalDataBytes);

// ---- tile data -----------------------------------------------------------

using image::SniffTileFormat;
using image::TileFormat;
using image::TileFormatName;

// ---- layouts and file names ----------------------------------------------

enum class PackageLayout { Internal, External };

/// "internal" or "external".
std::string_view PackageLayoutName(PackageLayout layout);

struct PackageFileChoice {
    PackageLayout layout = PackageLayout::Internal;
    std::filesystem::path file;
};

/// The import's rule: a name ending in ".qvm" (any letter case) is an
/// internal map; any other name means the external map of the same name
/// with extension ".qvo".
PackageFileChoice ChoosePackageFile(const std::filesystem::path& chosen);

/// The assembly's rule: extension ".qvm" or ".qvo" (any letter case) gives
/// the layout; anything else is not a package.
std::optional<PackageLayout> LayoutByExtension(const std::filesystem::path& file);

// ---- output --------------------------------------------------------------

/// Where a writer's bytes go. Write and Close throw Error naming the file.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    /// Flushes everything and closes; no Write may follow.
    virtual void Close() = 0;
};

/// A new file, created exclusively without following links (it fails when
/// anything has the name already), written through a buffer. Messages name
/// `shownName` (the file the user knows of) when given, else the file
/// itself. Destroying it without Close flushes what it can and ignores
/// failures.
class FileSink final : public ByteSink {
public:
    explicit FileSink(std::filesystem::path file, std::filesystem::path shownName = {});
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void Write(std::span<const std::uint8_t> bytes) override;
    void Close() override;

private:
    void Flush();

    std::filesystem::path m_shownName;
    int m_fd = -1;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;
};

/// Opens the sink that creates `file`, a temporary file beside the package
/// file `shownName` (the name its messages give). The sink must write to
/// `file` (the external map is completed by reading the scratch file back),
/// so a replacement wraps a FileSink, e.g. to inject a failure.
using SinkFactory =
    std::function<std::unique_ptr<ByteSink>(const std::filesystem::path& file, const std::filesystem::path& shownName)>;

/// Writes both layouts of a package in one pass:
///   MapPackageWriter writer(outFile, header, n);
///   for each of the n tiles: writer.AddTile(x, y, level, data);
///   writer.Finish();
/// The output name's extension is replaced by .qvm and .qvo. Everything is
/// written to files of this writer's own beside them (<name>.tmp-<unique>
/// .qvm, .qvo and the scratch .qvp), created exclusively without following
/// links; Finish renames the two complete files over the package's names
/// and deletes the scratch file. On every other path (a failure, a cancel,
/// the writer destroyed unfinished because its caller failed) all three are
/// deleted: an earlier package of the same name stays as it was and
/// nothing of this one remains. After a failure the writer accepts no
/// further calls.
class MapPackageWriter final : public MapWriter {
public:
    /// Creates the three files and writes the header. Throws Error when the
    /// output names no file or the declared count alone would break the
    /// size limit (nothing is created then), or a file cannot be created.
    MapPackageWriter(const std::filesystem::path& outFile, const PackageHeaderInfo& header, std::uint32_t tileCount,
                     SinkFactory openSink = {});
    ~MapPackageWriter() override;
    MapPackageWriter(const MapPackageWriter&) = delete;
    MapPackageWriter& operator=(const MapPackageWriter&) = delete;

    /// Adds the next tile (kind 2). Throws Error for a tile beyond the
    /// declared count, a tile outside the grid of its level, data above
    /// kMaxTileDataSize, a package that would reach kPackageSizeLimit, or a
    /// write failure.
    void AddTile(std::int32_t x, std::int32_t y, std::int32_t level, std::span<const std::uint8_t> data) override;
    /// The same with the data read from a file (e.g. a temporary tile); a
    /// missing file, a link or anything else that is not a regular file
    /// fails the package like any other step.
    void AddTileFromFile(std::int32_t x, std::int32_t y, std::int32_t level,
                         const std::filesystem::path& dataFile) override;
    /// Completes the external map, puts both files in place and deletes the
    /// scratch file. Throws Error when fewer tiles than declared were added,
    /// and Cancelled when the cancel check asks to stop while the data
    /// block is copied or once both files are complete, just before they
    /// replace an earlier package (which then stays as it was).
    void Finish() override;

    /// Asked between the pieces of the final copy, which for a large
    /// package takes a while, and once more when both files are complete;
    /// true stops the writer (Cancelled).
    void SetCancelCheck(std::function<bool()> cancelRequested) override
    {
        m_cancelRequested = std::move(cancelRequested);
    }

    /// The package's files (what Finish puts in place).
    const std::filesystem::path& InternalFile() const { return m_qvmPath; }
    const std::filesystem::path& ExternalFile() const { return m_qvoPath; }
    /// The scratch file of this writer while it writes.
    const std::filesystem::path& ScratchFile() const { return m_qvpPath; }
    std::uint32_t TilesAdded() const override { return m_added; }

private:
    enum class State { Open, Finished, Failed };

    void Open(const PackageHeaderInfo& header, const SinkFactory& openSink);
    void WriteTile(std::int32_t x, std::int32_t y, std::int32_t level, std::span<const std::uint8_t> data);
    void CheckTile(std::int32_t x, std::int32_t y, std::int32_t level, std::uint64_t size) const;
    void CheckOpen() const;
    void CopyScratchToExternal();
    void PutInPlace();
    void Abort() noexcept;

    std::filesystem::path m_qvmPath;
    std::filesystem::path m_qvoPath;
    std::filesystem::path m_qvmWorkPath; // written here, renamed to m_qvmPath by Finish
    std::filesystem::path m_qvoWorkPath;
    std::filesystem::path m_qvpPath;
    std::uint32_t m_count = 0;
    std::uint32_t m_added = 0;
    std::uint64_t m_dataBytes = 0; // current length of the .qvp
    std::unique_ptr<ByteSink> m_qvm;
    std::unique_ptr<ByteSink> m_qvo;
    std::unique_ptr<ByteSink> m_qvp;
    std::vector<std::filesystem::path> m_created; // files of this writer still to delete on failure
    State m_state = State::Failed;
    std::vector<std::uint8_t> m_fileBuffer; // AddTileFromFile
    std::function<bool()> m_cancelRequested;
};

// ---- input ---------------------------------------------------------------

/// Reads a package of either layout. Opening reads the header and every
/// record (or index entry) and checks them against the file's length, so
/// a malformed package fails here with an Error naming the file and the
/// record; the tile data are then read one tile at a time on demand. Reads
/// moving forward through the file (the records, then tiles in file order)
/// are served from a read-ahead window, so one reader is for one thread at
/// a time.
class MapPackageReader {
public:
    MapPackageReader(const std::filesystem::path& file, PackageLayout layout);
    /// Opens the file the import's rule picks for `chosen`.
    static MapPackageReader OpenChosen(const std::filesystem::path& chosen);

    ~MapPackageReader();
    MapPackageReader(MapPackageReader&& other) noexcept;
    MapPackageReader& operator=(MapPackageReader&& other) noexcept;
    MapPackageReader(const MapPackageReader&) = delete;
    MapPackageReader& operator=(const MapPackageReader&) = delete;

    const std::filesystem::path& File() const { return m_path; }
    PackageLayout Layout() const { return m_layout; }
    const PackageHeader& Header() const { return m_header; }
    /// The tiles in file order; Tiles().size() == Header().tileCount.
    const std::vector<PackageTile>& Tiles() const { return m_tiles; }
    /// External map: 9 + 21 x N, where the data block starts; internal: 0.
    std::uint64_t DataBlockStart() const { return m_dataBlockStart; }
    std::uint64_t FileSize() const { return m_fileSize; }

    /// The image data of tile `index` (0-based). Throws Error if the file
    /// no longer holds them; std::out_of_range for a bad index.
    std::vector<std::uint8_t> ReadTileData(std::size_t index) const;
    /// The same into a caller's buffer, to reuse its memory.
    void ReadTileData(std::size_t index, std::vector<std::uint8_t>& out) const;
    /// At most the first `maxBytes` of the data (enough to sniff the format).
    std::vector<std::uint8_t> ReadTileHead(std::size_t index, std::size_t maxBytes) const;

private:
    void ReadInternalRecords();
    void ReadExternalIndex();
    void ReadExact(std::uint64_t position, std::span<std::uint8_t> out) const;

    std::filesystem::path m_path;
    PackageLayout m_layout = PackageLayout::Internal;
    int m_fd = -1;
    std::uint64_t m_fileSize = 0;
    PackageHeader m_header;
    std::vector<PackageTile> m_tiles;
    std::uint64_t m_dataBlockStart = 0;
    // The read-ahead window: bytes of the file from m_windowStart on.
    mutable std::vector<std::uint8_t> m_window;
    mutable std::uint64_t m_windowStart = 0;
    mutable std::uint64_t m_lastReadEnd = 0; // where the previous read ended
};

} // namespace orvane::conversion
