/*
 * Opens an MBTiles database, from a path or from bytes in memory, checks everything later reads
 * depend on, and then serves its metadata, tile counts, a map description and a walk over its
 * tiles. CheckDatabaseFile refuses anything that is not a regular file with the SQLite header
 * before SQLite sees it. State::Check then hardens the connection, probes the tables, reads the
 * metadata, refuses vector tiles, validates every tile coordinate and prepares the data query.
 * Rewind, Next and ReadTileData share the State's persistent statements. Every SQLite failure
 * passes through State::Fail, which uses the flags set by the progress handler to tell a cancel
 * from a run over the work limit.
 */
#include "conversion/MBTilesReader.hpp"

#include "conversion/MBTiles.hpp"
#include "conversion/MapPackage.hpp"
#include "conversion/SqliteHandles.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::conversion {

namespace fs = std::filesystem;
using detail::SqliteConnection;
using detail::SqliteStatement;

namespace {

// Caps the metadata rows kept in memory; ReadMetadata puts it in its LIMIT, so a huge metadata
// table cannot grow the vector without bound.
constexpr std::size_t kMaxMetadataRows = 10000;
// No value the reader takes (a tile, a metadata text) may be larger; it
// bounds what SQLite allocates for one value of a hostile file.
constexpr int kMaxValueBytes = 128 << 20;
// Passed as a negative cache_size, which SQLite reads as KiB, so the page cache stays near 8 MiB.
constexpr int kCacheKiB = 8 * 1024;
// SQLite steps between calls of the progress handler.
constexpr int kStepsPerCheck = 1000;

// Shared by both forms of the walk: zoom_level DESC gives the finest level first, and tile_row
// DESC runs north to south because TMS rows count from the south.
constexpr const char* kTileOrder = " FROM tiles ORDER BY zoom_level DESC, tile_row DESC, tile_column ASC";

// Sizes are compared first; the cast to unsigned char keeps tolower defined for bytes above 127.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// substr clamps to a shorter text, so a text shorter than `head` compares unequal instead of
// throwing.
bool StartsWith(std::string_view text, std::string_view head)
{
    return text.substr(0, head.size()) == head;
}

/// Refuses what is no SQLite database before SQLite opens it: a missing
/// file, a folder, a device, a pipe, or other bytes at its start.
void CheckDatabaseFile(const fs::path& file)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type checks below then
    // refuse the FIFO.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw Error(msg::CannotOpenFile(file.string(), SystemErrorText(errno)));
    struct stat st {};
    // errno is saved here and after pread because the close below may change it.
    const int statError = ::fstat(fd, &st) == 0 ? 0 : errno;
    std::array<char, kSQLiteFileHeader.size()> head{};
    // Only a regular file is read; for anything else n stays 0 and the checks below report the
    // file type.
    const ssize_t n = statError == 0 && S_ISREG(st.st_mode) ? ::pread(fd, head.data(), head.size(), 0) : 0;
    const int readError = n < 0 ? errno : 0;
    ::close(fd);
    if (statError != 0) throw Error(msg::CannotReadFile(file.string(), SystemErrorText(statError)));
    // A folder is reported as an open failure with EISDIR; every other non-regular file gets
    // NotARegularFile.
    if (S_ISDIR(st.st_mode)) throw Error(msg::CannotOpenFile(file.string(), SystemErrorText(EISDIR)));
    if (!S_ISREG(st.st_mode)) throw Error(msg::NotARegularFile(file.string()));
    if (readError != 0) throw Error(msg::CannotReadFile(file.string(), SystemErrorText(readError)));
    // A short read counts as a wrong header: a 10-byte file gives n = 10, not 16.
    if (static_cast<std::size_t>(n) != head.size() || std::string_view(head.data(), head.size()) != kSQLiteFileHeader)
        throw Error(msg::NotAnMBTilesFile(file.string(), std::string(msg::kNotSQLite)));
}

} // namespace

// Heap-held by the reader, so its address stays fixed when the reader moves; the progress handler
// keeps that address.
struct MBTilesReader::State {
    fs::path file;
    MBTilesReadOptions options;
    SqliteConnection db;
    std::vector<std::pair<std::string, std::string>> metadata;
    std::uint64_t tileCount = 0;
    std::int32_t lowestLevel = 0;
    std::int32_t highestLevel = 0;
    SqliteStatement walk;
    bool walkWithSummary = false;
    SqliteStatement readData;
    std::function<bool()> cancelRequested;
    std::uint64_t work = 0;
    bool cancelled = false;
    bool tooSlow = false;

    // SQLite calls this every kStepsPerCheck VM steps, and a nonzero return interrupts the running
    // statement. Each call adds one to `work`, so maxWork counts thousands of steps: with maxWork
    // = 5, the sixth call, near 6000 steps, stops the query.
    static int OnProgress(void* self)
    {
        auto& s = *static_cast<State*>(self);
        if (s.cancelRequested && s.cancelRequested()) {
            s.cancelled = true;
            return 1;
        }
        if (s.options.maxWork != 0 && ++s.work > s.options.maxWork) {
            s.tooSlow = true;
            return 1;
        }
        return 0;
    }

    /// The failure of the last SQLite call, in the words the user needs.
    [[noreturn]] void Fail(int rc) const
    {
        // rc & 0xFF takes the primary code out of an extended one. An interrupt with neither flag
        // set falls through to the general cases below.
        if ((rc & 0xFF) == SQLITE_INTERRUPT) {
            if (cancelled) throw Cancelled();
            if (tooSlow) throw Error(msg::MalformedMBTiles(file.string(), std::string(msg::kMBTilesTooSlow)));
        }
        if ((rc & 0xFF) == SQLITE_NOTADB) throw Error(msg::NotAnMBTilesFile(file.string(), std::string(msg::kNotSQLite)));
        // Content faults count as a malformed file; any other code, such as an I/O error, counts
        // as a read failure.
        if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_TOOBIG || (rc & 0xFF) == SQLITE_ERROR)
            throw Error(msg::MalformedMBTiles(file.string(), db.ErrorText() + "."));
        throw Error(msg::CannotReadFile(file.string(), db.ErrorText()));
    }

    void Exec(const char* sql)
    {
        const int rc = sqlite3_exec(db.Get(), sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) Fail(rc);
    }

    /// Prepares a statement; a missing table or column is the `missing`
    /// refusal, any other failure as Fail says.
    SqliteStatement Prepare(const std::string& sql, std::string_view missing = {})
    {
        sqlite3_stmt* statement = nullptr;
        // SQLITE_PREPARE_PERSISTENT hints that the statement is kept and reused, as the walk and
        // data queries are.
        const int rc = sqlite3_prepare_v3(db.Get(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc == SQLITE_OK) return SqliteStatement(statement);
        const std::string error = db.ErrorText();
        // Only the "no such table" and "no such column" errors turn into the caller's refusal, and
        // only when the caller names one. Fail never returns, so no return follows.
        if (!missing.empty() && (rc & 0xFF) == SQLITE_ERROR &&
            (StartsWith(error, "no such table") || StartsWith(error, "no such column")))
            throw Error(msg::NotAnMBTilesFile(file.string(), std::string(missing)));
        Fail(rc);
    }

    /// Steps once: true for a row, false when done.
    bool Step(SqliteStatement& statement)
    {
        // SQLITE_ROW and SQLITE_DONE are the only results that do not throw.
        const int rc = sqlite3_step(statement.Get());
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(rc);
    }

    /// Settings that keep a hostile file from doing more than being read.
    void Harden()
    {
        // Runs before any query touches the file's schema. The settings turn off defensive-off
        // features, trust in the schema's functions, triggers and extension loading. They cap
        // every value at kMaxValueBytes, forbid ATTACH, install the progress handler, refuse
        // writes through query_only, check cell sizes and turn off memory mapping.
        sqlite3* h = db.Get();
        sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_limit(h, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
        sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_progress_handler(h, kStepsPerCheck, &State::OnProgress, this);
        Exec("PRAGMA cell_size_check = ON; PRAGMA query_only = ON; PRAGMA mmap_size = 0;");
        Exec(("PRAGMA cache_size = -" + std::to_string(kCacheKiB) + ";").c_str());
    }

    // The LIMIT 0 query checks only that the table and both columns exist, giving the
    // kNoMetadataTable refusal. The second query has no `missing` text, so its errors go through
    // Fail. Text() gives each value as text, whatever type it was stored as.
    void ReadMetadata()
    {
        Prepare("SELECT name, value FROM metadata LIMIT 0", msg::kNoMetadataTable);
        SqliteStatement rows = Prepare("SELECT name, value FROM metadata LIMIT " + std::to_string(kMaxMetadataRows));
        while (Step(rows)) metadata.emplace_back(rows.Text(0), rows.Text(1));
    }

    // One query finds the first tile off the grid. The typeof tests refuse reals and texts such as
    // 1.0 or '3'. At zoom 2, columns and rows 0 to 3 pass and 4 fails; the shift is 64-bit in
    // SQLite, so zoom 31 is safe.
    void CheckTiles()
    {
        SqliteStatement outside = Prepare(
            "SELECT zoom_level, tile_column, tile_row FROM tiles WHERE NOT (typeof(zoom_level) = 'integer'"
            " AND typeof(tile_column) = 'integer' AND typeof(tile_row) = 'integer'"
            " AND zoom_level BETWEEN 0 AND " +
            std::to_string(kMaxMBTilesZoom) +
            " AND tile_column >= 0 AND tile_row >= 0"
            " AND tile_column < (1 << zoom_level) AND tile_row < (1 << zoom_level)) LIMIT 1");
        if (Step(outside))
            throw Error(msg::MalformedMBTiles(file.string(),
                                              msg::TileOutsideZoomGrid(ValueText(outside, 0), ValueText(outside, 1),
                                                                       ValueText(outside, 2))));
        // min and max turn NULL when there are no tiles, so levels are read only when the count is
        // positive. Zooms 3 to 14 give levels 4 to 15.
        SqliteStatement count = Prepare("SELECT count(*), min(zoom_level), max(zoom_level) FROM tiles");
        if (Step(count)) {
            tileCount = static_cast<std::uint64_t>(count.Int(0));
            if (tileCount > 0) {
                lowestLevel = LevelOfZoom(static_cast<std::int32_t>(count.Int(1)));
                highestLevel = LevelOfZoom(static_cast<std::int32_t>(count.Int(2)));
            }
        }
    }

    // Renders a value for an error message: NULL and blobs by name, anything past 40 characters
    // cut with "...", and texts in quotes so "3" stands apart from 3.
    static std::string ValueText(const SqliteStatement& statement, int column)
    {
        if (statement.Type(column) == SQLITE_NULL) return "NULL";
        if (statement.Type(column) == SQLITE_BLOB) return "(a blob)";
        std::string text = statement.Text(column);
        if (text.size() > 40) text = text.substr(0, 40) + "...";
        return statement.Type(column) == SQLITE_TEXT ? "\"" + text + "\"" : text;
    }

    // The order matters: Harden first, then the tiles probe, so a file lacking "tiles" is refused
    // as such before its metadata is read. Only the first "format" row is looked at, ignoring
    // case. readData gets NULL from SQL for a non-blob or for data over the ?4 cap.
    void Check()
    {
        Harden();
        Prepare("SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles LIMIT 0", msg::kNoTilesTable);
        ReadMetadata();
        for (const auto& [name, value] : metadata)
            if (name == "format") {
                if (EqualsNoCase(value, "pbf") || EqualsNoCase(value, "mvt"))
                    throw Error(msg::NotAnMBTilesFile(file.string(), msg::VectorTiles(value)));
                break;
            }
        CheckTiles();
        readData = Prepare("SELECT CASE WHEN typeof(tile_data) = 'blob' AND length(tile_data) <= ?4 THEN tile_data "
                           "END FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3 LIMIT 1");
    }

    /// The middle of the coarsest level's tiles.
    GeoBounds CoarsestTilesArea()
    {
        // The aggregate always yields one row; the empty-bounds return only covers a failed step
        // that did not throw.
        SqliteStatement range = Prepare("SELECT min(tile_column), max(tile_column), min(tile_row), max(tile_row) "
                                        "FROM tiles WHERE zoom_level = ?1");
        const std::int32_t zoom = ZoomOfLevel(lowestLevel);
        range.BindInt(1, zoom);
        if (!Step(range)) return {};
        const auto x0 = static_cast<std::int32_t>(range.Int(0));
        const auto x1 = static_cast<std::int32_t>(range.Int(1));
        // The highest tile_row is the northernmost row.
        const auto yNorth = static_cast<std::int32_t>(FlipTileRow(range.Int(3), zoom));
        const auto ySouth = static_cast<std::int32_t>(FlipTileRow(range.Int(2), zoom));
        TileExtent extent;
        // The northwest and southeast corner tiles span the whole rectangle. At zoom 1 with
        // tile_row 0 to 1, yNorth = flip(1) = 0 and ySouth = flip(0) = 1.
        extent.Add(x0, yNorth, lowestLevel);
        extent.Add(x1, ySouth, lowestLevel);
        return extent.Bounds();
    }
};

// Used by FromBytes, which builds and checks the State before the reader exists.
MBTilesReader::MBTilesReader(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// CheckDatabaseFile runs before sqlite3_open_v2, so SQLite never opens a folder, a device or a
// pipe. READONLY without CREATE never makes a file.
MBTilesReader::MBTilesReader(const fs::path& file, const MBTilesReadOptions& options)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.file = file;
    s.options = options;
    CheckDatabaseFile(file);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The handle is wrapped even on failure: SQLite usually returns a connection that carries the
    // error text and must still be closed.
    s.db = SqliteConnection(raw);
    if (rc != SQLITE_OK) throw Error(msg::CannotOpenFile(file.string(), s.db.ErrorText()));
    s.Check();
}

// The bytes are copied into memory from sqlite3_malloc64, as FREEONCLOSE requires, and loaded
// read-only into an in-memory connection. The header check guarantees at least 16 bytes, so the
// allocation is never of zero size.
MBTilesReader MBTilesReader::FromBytes(std::span<const std::uint8_t> bytes, const MBTilesReadOptions& options)
{
    auto state = std::make_unique<State>();
    State& s = *state;
    s.file = "(memory)";
    s.options = options;
    if (bytes.size() < kSQLiteFileHeader.size() ||
        std::memcmp(bytes.data(), kSQLiteFileHeader.data(), kSQLiteFileHeader.size()) != 0)
        throw Error(msg::NotAnMBTilesFile(s.file.string(), std::string(msg::kNotSQLite)));
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    s.db = SqliteConnection(raw);
    if (rc != SQLITE_OK) throw Error(msg::CannotOpenFile(s.file.string(), s.db.ErrorText()));
    // SQLite owns (and frees) its copy of the bytes.
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, bytes.data(), bytes.size());
    rc = sqlite3_deserialize(s.db.Get(), "main", copy, static_cast<sqlite3_int64>(bytes.size()),
                             static_cast<sqlite3_int64>(bytes.size()),
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) s.Fail(rc);
    s.Check();
    return MBTilesReader(std::move(state));
}

// Defaulted here, where State is complete, as std::unique_ptr of State requires.
MBTilesReader::~MBTilesReader() = default;
MBTilesReader::MBTilesReader(MBTilesReader&& other) noexcept = default;
MBTilesReader& MBTilesReader::operator=(MBTilesReader&& other) noexcept = default;

const fs::path& MBTilesReader::File() const
{
    return m_state->file;
}

const std::vector<std::pair<std::string, std::string>>& MBTilesReader::Metadata() const
{
    return m_state->metadata;
}

// A linear scan that returns the first match; a missing name and an empty value both give "".
std::string MBTilesReader::MetadataValue(std::string_view name) const
{
    for (const auto& [key, value] : m_state->metadata)
        if (key == name) return value;
    return {};
}

std::uint64_t MBTilesReader::TileCount() const
{
    return m_state->tileCount;
}

std::int32_t MBTilesReader::LowestLevel() const
{
    return m_state->lowestLevel;
}

std::int32_t MBTilesReader::HighestLevel() const
{
    return m_state->highestLevel;
}

// "center" wins outright. Otherwise the middle of "bounds" or of the coarsest tiles is used:
// bounds -10,40,10,50 give latitude 45 and longitude 0. With none of these, the centre keeps
// MapDescription's defaults.
MapDescription MBTilesReader::Description() const
{
    MapDescription d;
    d.name = MetadataValue("name");
    d.description = MetadataValue("description");
    d.attribution = MetadataValue("attribution");
    d.startLevel = m_state->lowestLevel > 0 ? m_state->lowestLevel : 1;
    if (const auto center = ParseCenter(MetadataValue("center"))) {
        d.centreLat = center->lat;
        d.centreLon = center->lon;
        return d;
    }
    std::optional<GeoBounds> bounds = ParseBounds(MetadataValue("bounds"));
    if (!bounds && m_state->tileCount > 0) bounds = m_state->CoarsestTilesArea();
    if (bounds) {
        d.centreLat = (bounds->south + bounds->north) / 2;
        d.centreLon = (bounds->west + bounds->east) / 2;
    }
    return d;
}

// OnProgress consults this, so a cancel can stop even one long SQLite step.
void MBTilesReader::SetCancelCheck(std::function<bool()> cancelRequested)
{
    m_state->cancelRequested = std::move(cancelRequested);
}

void MBTilesReader::Rewind(bool withSummary)
{
    State& s = *m_state;
    // The walk is prepared again only when there is none or the summary choice changed; otherwise
    // a reset restarts it. The old statement is finalised first.
    if (!s.walk || s.walkWithSummary != withSummary) {
        s.walk = SqliteStatement();
        // The summary form returns only the length and the first 8 bytes of each blob, enough to
        // sniff the format; non-blob data give size 0 and NULL.
        s.walk = s.Prepare(withSummary ? std::string("SELECT zoom_level, tile_column, tile_row,"
                                                     " CASE WHEN typeof(tile_data) = 'blob' THEN length(tile_data)"
                                                     " ELSE 0 END,"
                                                     " CASE WHEN typeof(tile_data) = 'blob' THEN"
                                                     " substr(tile_data, 1, 8) END") +
                                             kTileOrder
                                       : std::string("SELECT zoom_level, tile_column, tile_row") + kTileOrder);
        s.walkWithSummary = withSummary;
    }
    s.walk.Reset();
}

bool MBTilesReader::Next(MBTilesTile& tile)
{
    State& s = *m_state;
    // A walk that was never started begins as a plain walk without summaries.
    if (!s.walk) Rewind();
    if (!s.Step(s.walk)) return false;
    // Checked when the file was opened, and again here: a damaged file may
    // give one query other values than another (a table and its index).
    const std::int64_t zoom = s.walk.Int(0);
    const std::int64_t column = s.walk.Int(1);
    const std::int64_t row = s.walk.Int(2);
    const bool whole = s.walk.Type(0) == SQLITE_INTEGER && s.walk.Type(1) == SQLITE_INTEGER &&
                       s.walk.Type(2) == SQLITE_INTEGER;
    // The || chain tests the zoom bounds before the shifts, so the shifts stay defined. column >>
    // zoom != 0 means column >= 2^zoom: at zoom 3, column 8 gives 1 and is refused.
    if (!whole || zoom < 0 || zoom > kMaxMBTilesZoom || column < 0 || row < 0 || column >> zoom != 0 ||
        row >> zoom != 0)
        throw Error(msg::MalformedMBTiles(s.file.string(),
                                          msg::TileOutsideZoomGrid(State::ValueText(s.walk, 0),
                                                                   State::ValueText(s.walk, 1),
                                                                   State::ValueText(s.walk, 2))));
    tile.level = LevelOfZoom(static_cast<std::int32_t>(zoom));
    tile.x = static_cast<std::int32_t>(column);
    // Converts the TMS row back to a row from the north: at zoom 3, tile_row 0 becomes y = 7.
    tile.y = static_cast<std::int32_t>(FlipTileRow(row, static_cast<std::int32_t>(zoom)));
    if (s.walkWithSummary) {
        // The length is clamped at 0 before the unsigned cast.
        tile.size = static_cast<std::uint64_t>(std::max<std::int64_t>(s.walk.Int(3), 0));
        tile.format = image::SniffTileFormat(s.walk.Blob(4));
    }
    return true;
}

// Binds zoom, column, TMS row and the size cap; the SQL yields NULL for oversized or non-blob
// data, so the type test gives false. The statement is reset on every path, after the blob has
// been copied out, because the blob pointer does not survive a reset.
bool MBTilesReader::ReadTileData(const MBTilesTile& tile, std::vector<std::uint8_t>& out)
{
    State& s = *m_state;
    const std::int32_t zoom = ZoomOfLevel(tile.level);
    s.readData.BindInt(1, zoom);
    s.readData.BindInt(2, tile.x);
    s.readData.BindInt(3, FlipTileRow(tile.y, zoom));
    s.readData.BindInt(4, kMaxTileDataSize);
    out.clear();
    bool found = false;
    try {
        // No matching row also gives false, leaving `out` empty.
        found = s.Step(s.readData) && s.readData.Type(0) == SQLITE_BLOB;
        if (found) {
            const auto data = s.readData.Blob(0);
            out.assign(data.begin(), data.end());
        }
    } catch (...) {
        s.readData.Reset();
        throw;
    }
    s.readData.Reset();
    return found;
}

} // namespace orvane::conversion
