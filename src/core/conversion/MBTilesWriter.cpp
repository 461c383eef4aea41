/*
 * Writes an MBTiles file into a temporary sibling and renames it over the target only when Finish
 * succeeds. The constructor creates the work file exclusively; Open starts one transaction with no
 * journal and a schema in which "tiles" is a view joining "map" to "images". Each AddTile
 * validates the tile, stores its image once per distinct byte content, inserts its map row and
 * widens the extent and format counts that WriteMetadata turns into metadata. Every step runs
 * through Guarded: a failure aborts for good, finalising statements, closing the connection and
 * deleting the work file. Later calls then throw logic_error.
 */
#include "conversion/MBTilesWriter.hpp"

#include "conversion/MBTiles.hpp"
#include "conversion/MapPackage.hpp"
#include "conversion/SqliteHandles.hpp"
#include "image/TileFormat.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane::conversion {

namespace fs = std::filesystem;
using detail::SqliteConnection;
using detail::SqliteStatement;

namespace {

// The page cache of the writing connection; it is also about the most the
// final commit has to write.
constexpr int kCacheKiB = 16 * 1024;

// The unique index on map's coordinates makes a repeated tile fail with SQLITE_CONSTRAINT, which
// AddTile reports. tile_id INTEGER PRIMARY KEY is the rowid, so sqlite3_last_insert_rowid gives
// the new image's id.
constexpr const char* kSchema =
    "CREATE TABLE metadata (name TEXT, value TEXT);"
    "CREATE UNIQUE INDEX name ON metadata (name);"
    "CREATE TABLE images (tile_id INTEGER PRIMARY KEY, tile_data BLOB NOT NULL);"
    "CREATE TABLE map (zoom_level INTEGER NOT NULL, tile_column INTEGER NOT NULL, tile_row INTEGER NOT NULL,"
    " tile_id INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX map_index ON map (zoom_level, tile_column, tile_row);"
    "CREATE VIEW tiles AS SELECT map.zoom_level AS zoom_level, map.tile_column AS tile_column,"
    " map.tile_row AS tile_row, images.tile_data AS tile_data"
    " FROM map JOIN images ON images.tile_id = map.tile_id;";

/// A 64-bit hash of a tile's bytes, eight at a time. Equal hashes are only
/// a hint: the bytes are compared before an image is shared.
std::uint64_t HashBytes(std::span<const std::uint8_t> bytes)
{
    // The seed depends on the length, so 8 zero bytes and 9 zero bytes hash apart although their
    // tails pack alike. memcpy avoids unaligned loads; the hash depends on the host's byte order
    // but is only compared within one run.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = bytes.size() * kMultiplier;
    const auto mix = [&h](std::uint64_t word) {
        word *= 0xBF58476D1CE4E5B9ull;
        word ^= word >> 31;
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    };
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        mix(word);
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; i + k < bytes.size(); ++k) tail |= std::uint64_t{bytes[i + k]} << (8 * k);
    mix(tail);
    return h;
}

} // namespace

// phase starts as Failed, so CheckOpen refuses every use until the constructor has created the
// work file.
struct MBTilesWriter::State {
    enum class Phase { Open, Finished, Failed };

    fs::path file;
    fs::path work;
    MapDescription description;
    std::uint32_t count = 0;
    std::uint32_t added = 0;
    std::uint32_t shared = 0;
    bool workCreated = false;
    Phase phase = Phase::Failed;
    std::function<bool()> cancelRequested;

    SqliteConnection db;
    SqliteStatement insertImage;
    SqliteStatement insertTile;
    SqliteStatement selectImage;
    // A multimap, because different images may share a hash; each candidate is compared byte for
    // byte.
    std::unordered_multimap<std::uint64_t, std::int64_t> imagesByHash;
    TileExtent extent;
    std::uint64_t jpegTiles = 0;
    std::uint64_t pngTiles = 0;

    /// The failure of the last SQLite call: the system's own words where a
    /// system call failed (a full disk, a file size limit), else SQLite's.
    [[noreturn]] void Fail() const
    {
        // The file keeps the errno of its last failed system call; the
        // connection's own copy is taken later and may be another call's.
        int systemError = 0;
        // The system errno is fetched only for I/O errors, through SQLITE_FCNTL_LAST_ERRNO.
        if (db.Get() != nullptr && (sqlite3_errcode(db.Get()) & 0xFF) == SQLITE_IOERR)
            sqlite3_file_control(db.Get(), "main", SQLITE_FCNTL_LAST_ERRNO, &systemError);
        throw Error(msg::CannotWriteFile(file.string(),
                                         systemError != 0 ? SystemErrorText(systemError) : db.ErrorText()));
    }

    void Exec(const char* sql)
    {
        if (sqlite3_exec(db.Get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }

    SqliteStatement Prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db.Get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            Fail();
        return SqliteStatement(statement);
    }

    /// Runs a statement that returns no row. A failure fails the writer, which
    /// then finalises every statement, so it is reported before any reset
    /// could change what the connection tells of it.
    void StepDone(SqliteStatement& statement)
    {
        if (sqlite3_step(statement.Get()) != SQLITE_DONE) Fail();
        statement.Reset();
    }

    void Open()
    {
        sqlite3* raw = nullptr;
        // SQLITE_OPEN_NOFOLLOW refuses a symbolic link at the work path; without CREATE, only the
        // file the constructor made is opened.
        const int rc = sqlite3_open_v2(work.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        db = SqliteConnection(raw);
        if (rc != SQLITE_OK) Fail();
        // One writer, no journal: a file that is not finished is deleted, never
        // rolled back, so nothing is written twice.
        Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
             " PRAGMA temp_store = MEMORY;");
        Exec(("PRAGMA cache_size = -" + std::to_string(kCacheKiB) + ";").c_str());
        Exec(("PRAGMA application_id = " + std::to_string(kMBTilesApplicationId) + ";").c_str());
        // Every setting is applied before BEGIN. The whole build is one transaction, committed in
        // CloseDatabase; the statements are prepared after the schema they name.
        Exec("BEGIN;");
        Exec(kSchema);
        insertImage = Prepare("INSERT INTO images (tile_data) VALUES (?1)");
        insertTile = Prepare("INSERT INTO map (zoom_level, tile_column, tile_row, tile_id) VALUES (?1, ?2, ?3, ?4)");
        selectImage = Prepare("SELECT tile_data FROM images WHERE tile_id = ?1");
    }

    /// The id of an image with exactly these bytes, stored now unless an
    /// earlier tile stored it.
    std::int64_t StoreImage(std::span<const std::uint8_t> data)
    {
        // Two tiles with identical bytes give the same hash. The second one reads the stored blob
        // back, finds it equal, counts one shared image and reuses the first tile's id.
        const std::uint64_t hash = HashBytes(data);
        const auto [first, last] = imagesByHash.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            selectImage.BindInt(1, it->second);
            if (sqlite3_step(selectImage.Get()) != SQLITE_ROW) Fail();
            // Compared before the reset, while the blob pointer is still valid.
            const bool same = std::ranges::equal(selectImage.Blob(0), data);
            selectImage.Reset();
            if (same) {
                ++shared;
                return it->second;
            }
        }
        insertImage.BindBlob(1, data);
        StepDone(insertImage);
        const std::int64_t id = sqlite3_last_insert_rowid(db.Get());
        imagesByHash.emplace(hash, id);
        return id;
    }

    void AddTile(std::int32_t x, std::int32_t y, std::int32_t level, std::span<const std::uint8_t> data)
    {
        // The 1-based number of this tile for messages, computed in 64 bits so it cannot wrap at
        // count 2^32 - 1. All checks run before anything is written.
        const std::uint64_t number = added + std::uint64_t{1};
        if (added >= count) throw Error(msg::MoreTilesThanDeclared(file.string(), count));
        if (!IsTileInGrid(x, y, level)) throw Error(msg::TileOutsideGrid(file.string(), number, x, y, level));
        if (data.size() > kMaxTileDataSize) throw Error(msg::TileDataTooLarge(file.string(), number, data.size()));
        const image::TileFormat format = image::SniffTileFormat(data);
        if (format != image::TileFormat::Jpeg && format != image::TileFormat::Png)
            throw Error(msg::TileNotAnImage(file.string(), number));

        const std::int64_t id = StoreImage(data);
        const std::int32_t zoom = ZoomOfLevel(level);
        insertTile.BindInt(1, zoom);
        insertTile.BindInt(2, x);
        insertTile.BindInt(3, FlipTileRow(y, zoom));
        insertTile.BindInt(4, id);
        const int rc = sqlite3_step(insertTile.Get());
        // The unique index refuses a second tile at the same coordinates with this code.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) throw Error(msg::TileGivenTwice(file.string(), number, x, y, level));
        if (rc != SQLITE_DONE) Fail();
        insertTile.Reset();

        // The extent and format counts change only after the row is in, so they match the rows
        // stored.
        extent.Add(x, y, level);
        ++(format == image::TileFormat::Png ? pngTiles : jpegTiles);
        ++added;
    }

    void PutMetadata(SqliteStatement& insert, const char* name, const std::string& value)
    {
        insert.BindText(1, name);
        insert.BindText(2, value);
        StepDone(insert);
    }

    void WriteMetadata()
    {
        SqliteStatement insert = Prepare("INSERT INTO metadata (name, value) VALUES (?1, ?2)");
        // Without a name, the output file's stem is used: "alps.mbtiles" gives "alps".
        PutMetadata(insert, "name", description.name.empty() ? file.stem().string() : description.name);
        PutMetadata(insert, "format", std::string(FormatOfTiles(jpegTiles, pngTiles)));
        // The zoom-dependent keys are written only when a tile was added; levels 3 to 12 give
        // minzoom 2 and maxzoom 11.
        if (!extent.Empty()) {
            const std::int32_t minZoom = ZoomOfLevel(extent.LowestLevel());
            const std::int32_t maxZoom = ZoomOfLevel(extent.HighestLevel());
            PutMetadata(insert, "bounds", BoundsText(extent.Bounds()));
            PutMetadata(insert, "center", CenterText(ChooseCenter(description, extent.Bounds(), minZoom, maxZoom)));
            PutMetadata(insert, "minzoom", std::to_string(minZoom));
            PutMetadata(insert, "maxzoom", std::to_string(maxZoom));
        }
        PutMetadata(insert, "type", "baselayer");
        PutMetadata(insert, "version", "1");
        PutMetadata(insert, "scheme", "tms");
        if (!description.description.empty()) PutMetadata(insert, "description", description.description);
        if (!description.attribution.empty()) PutMetadata(insert, "attribution", description.attribution);
    }

    void CloseDatabase()
    {
        // The statements are finalised first, since SQLite does not close a connection with live
        // statements.
        insertImage = SqliteStatement();
        insertTile = SqliteStatement();
        selectImage = SqliteStatement();
        // Reported while the connection can still tell what went wrong.
        if (sqlite3_get_autocommit(db.Get()) == 0) Exec("COMMIT;");
        if (db.Close() != SQLITE_OK) throw Error(msg::CannotWriteFile(file.string(), "the database did not close"));
    }

    void PutInPlace()
    {
        // A folder of that name is somebody's: it is neither replaced nor moved.
        struct stat st {};
        // lstat does not follow links, so a link to a folder is not treated as a folder; the
        // rename below replaces the link itself.
        if (::lstat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw Error(msg::CannotWriteFile(file.string(), SystemErrorText(EISDIR)));
        // rename replaces a link at the target, never what it points to.
        if (::rename(work.c_str(), file.c_str()) != 0)
            throw Error(msg::CannotWriteFile(file.string(), SystemErrorText(errno)));
        // After the rename, the work path names nothing of ours, so Abort must not unlink it.
        workCreated = false;
    }

    // noexcept because the destructor and Guarded's catch call it; the result of Close is ignored.
    void Abort() noexcept
    {
        phase = Phase::Failed;
        insertImage = SqliteStatement();
        insertTile = SqliteStatement();
        selectImage = SqliteStatement();
        db.Close();
        if (workCreated) ::unlink(work.c_str());
        workCreated = false;
    }

    void CheckOpen() const
    {
        if (phase != Phase::Open) throw std::logic_error("MBTilesWriter used after Finish or a failure");
    }

    /// Runs a step; any failure fails the writer for good.
    template <typename Step>
    void Guarded(Step step)
    {
        // CheckOpen runs outside the try, so using a failed or finished writer throws logic_error
        // without aborting again.
        CheckOpen();
        try {
            step();
        } catch (...) {
            Abort();
            throw;
        }
    }
};

MBTilesWriter::MBTilesWriter(const fs::path& outFile, const MapDescription& description, std::uint32_t tileCount)
    : m_state(std::make_unique<State>())
{
    // The name is checked first, and the extension is forced to .mbtiles: "map.pkg" becomes
    // "map.mbtiles".
    CheckPackageOutputName(outFile);
    State& s = *m_state;
    s.file = fs::path(outFile).replace_extension(".mbtiles");
    s.work = TemporarySibling(s.file);
    s.description = description;
    s.count = tileCount;
    // An exclusive create never reuses an existing work file. The descriptor is closed at once,
    // because SQLite reopens the file by path.
    const int fd = CreateFileExclusively(s.work);
    if (fd < 0) throw Error(msg::CannotCreatePackageFile(s.file.string(), SystemErrorText(errno)));
    ::close(fd);
    s.workCreated = true;
    // Set before Guarded, which needs Open; a failing Open aborts and removes the work file.
    s.phase = State::Phase::Open;
    s.Guarded([&s] { s.Open(); });
}

MBTilesWriter::~MBTilesWriter()
{
    // Any writer not finished is aborted, deleting its work file.
    if (m_state->phase != State::Phase::Finished) m_state->Abort();
}

void MBTilesWriter::AddTile(std::int32_t x, std::int32_t y, std::int32_t level, std::span<const std::uint8_t> data)
{
    State& s = *m_state;
    s.Guarded([&] { s.AddTile(x, y, level, data); });
}

void MBTilesWriter::AddTileFromFile(std::int32_t x, std::int32_t y, std::int32_t level, const fs::path& dataFile)
{
    State& s = *m_state;
    s.Guarded([&] {
        // The read is bounded by kMaxTileDataSize; a failed read also aborts the writer, since it
        // runs inside Guarded.
        const std::string bytes = ReadRegularFile(dataFile, kMaxTileDataSize, false);
        s.AddTile(x, y, level, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    });
}

void MBTilesWriter::Finish()
{
    State& s = *m_state;
    s.Guarded([&s] {
        // The order matters: the count check, a cancel check, the metadata, then commit and close,
        // a last cancel check and the rename. A cancel before the rename leaves the target
        // untouched.
        if (s.added != s.count) throw Error(msg::FewerTilesThanDeclared(s.file.string(), s.count, s.added));
        if (s.cancelRequested && s.cancelRequested()) throw Cancelled();
        s.WriteMetadata();
        s.CloseDatabase();
        // The last moment a Cancel can be honoured, as for a package.
        if (s.cancelRequested && s.cancelRequested()) throw Cancelled();
        s.PutInPlace();
    });
    // Reached only when every step succeeded; the destructor then leaves the file in place.
    s.phase = State::Phase::Finished;
}

void MBTilesWriter::SetCancelCheck(std::function<bool()> cancelRequested)
{
    m_state->cancelRequested = std::move(cancelRequested);
}

std::uint32_t MBTilesWriter::TilesAdded() const
{
    return m_state->added;
}

const fs::path& MBTilesWriter::File() const
{
    return m_state->file;
}

const fs::path& MBTilesWriter::WorkFile() const
{
    return m_state->work;
}

// The number of added tiles that reused an image already stored.
std::uint32_t MBTilesWriter::SharedImages() const
{
    return m_state->shared;
}

} // namespace orvane::conversion
