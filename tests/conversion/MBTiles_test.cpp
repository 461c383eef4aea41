// MBTiles in and out: the container's rules, the writer against the package
// writer (same conversion, same tiles byte for byte), its failures, the
// reader's refusals, and the assembly with MBTiles inputs and outputs. The
// files are inspected through SQLite directly, not through our reader.

#include "conversion/AssembleMaps.hpp"
#include "conversion/MBTiles.hpp"
#include "conversion/MBTilesReader.hpp"
#include "conversion/MBTilesWriter.hpp"
#include "conversion/MakeMap.hpp"
#include "conversion/MapFixture.hpp"
#include "conversion/MapPackage.hpp"
#include "support/CaseName.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::conversion {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// ---- helpers ---------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// Two JPEG start bytes, with the rest filled with `fill`, so each fill value gives a distinct
// image; `size` must be at least 2.
Bytes Jpeg(std::uint8_t fill, std::size_t size = 40)
{
    Bytes b(size, fill);
    b[0] = 0xFF;
    b[1] = 0xD8;
    return b;
}

// The eight-byte PNG signature, then `fill` up to 40 bytes.
Bytes Png(std::uint8_t fill)
{
    Bytes b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    b.resize(40, fill);
    return b;
}

std::string Text(const Bytes& b)
{
    return {b.begin(), b.end()};
}

/// Replaces each "@" with the folder.
std::string InDir(std::string_view text, const fs::path& dir)
{
    std::string out;
    for (char c : text) out += c == '@' ? dir.string() : std::string(1, c);
    return out;
}

/// A database opened through SQLite itself, for writing fixtures and
/// reading what the writer wrote.
class Database {
public:
    explicit Database(const fs::path& file, bool readOnly = false)
    {
        // Read-only for inspecting outputs; otherwise read-write, creating the file when it is
        // absent.
        sqlite3_open_v2(file.c_str(), &m_db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr);
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const std::string& sql)
    {
        // Runs one or more statements; an SQLite error fails the test and shows the statement.
        char* error = nullptr;
        sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(error, nullptr) << error << " in " << sql;
        sqlite3_free(error);
    }

    /// Every row of the query, each value as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Every column is read as a blob: SQLite gives integers and text in their text
                // form, and a NULL value comes back as a null pointer.
                const void* v = sqlite3_column_blob(st, c);
                row.push_back(v == nullptr ? "NULL"
                                           : std::string(static_cast<const char*>(v),
                                                         static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
            }
        }
        sqlite3_finalize(st);
        return rows;
    }

    std::string Value(const std::string& sql)
    {
        const auto rows = Rows(sql);
        // The first column of the first row, or "(no row)" when the query returns none.
        return rows.empty() ? "(no row)" : rows[0][0];
    }

    /// Inserts a tile with its data as a blob.
    void AddTile(std::int64_t zoom, std::int64_t column, std::int64_t row, const Bytes& data)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO tiles VALUES (?, ?, ?, ?)", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, zoom);
        sqlite3_bind_int64(st, 2, column);
        sqlite3_bind_int64(st, 3, row);
        // SQLITE_TRANSIENT makes SQLite copy the data during the bind.
        sqlite3_bind_blob(st, 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }

private:
    sqlite3* m_db = nullptr;
};

// Only the two tables the MBTiles format requires, as files from other programs may have them,
// without the writer's images table.
constexpr const char* kPlainSchema = "CREATE TABLE metadata (name TEXT, value TEXT);"
                                     "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER,"
                                     " tile_data BLOB);";

/// (x, y, level) -> data, rows counted from the north.
using TileMap = std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::string>;

TileMap PackageTiles(const fs::path& qvm)
{
    TileMap tiles;
    // Reads the internal layout only.
    MapPackageReader reader(qvm, PackageLayout::Internal);
    for (std::size_t i = 0; i < reader.Tiles().size(); ++i) {
        const PackageTile& t = reader.Tiles()[i];
        tiles[{t.x, t.y, t.level}] = Text(reader.ReadTileData(i));
    }
    return tiles;
}

/// The tiles as MBTiles stores them, turned into our grid here: level =
/// zoom + 1, y = 2^zoom - 1 - tile_row.
TileMap StoredTiles(const fs::path& file)
{
    TileMap tiles;
    Database db(file, true);
    for (const auto& r : db.Rows("SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles")) {
        const int zoom = std::stoi(r[0]);
        // Zoom 2 with tile_row 0 becomes y = 4 - 1 - 0 = 3, at level 3.
        const auto y = static_cast<std::int32_t>((std::int64_t{1} << zoom) - 1 - std::stoll(r[2]));
        tiles[{std::stoi(r[1]), y, zoom + 1}] = r[3];
    }
    return tiles;
}

std::map<std::string, std::string> Metadata(const fs::path& file)
{
    std::map<std::string, std::string> m;
    Database db(file, true);
    for (const auto& r : db.Rows("SELECT name, value FROM metadata")) m[r[0]] = r[1];
    return m;
}

std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> v;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Each piece goes through std::stod, which accepts blanks before a number; a piece that is
        // no number throws.
        v.push_back(std::stod(text.substr(start, comma - start)));
        if (comma == std::string::npos) return v;
        start = comma + 1;
    }
}

/// West, south, east, north of a tile, by the web Mercator formulas.
std::array<double, 4> TileEdges(std::int32_t x, std::int32_t y, std::int32_t level)
{
    // n tiles per side at this level. Level 1 has one tile spanning -180 to 180, with latitudes of
    // about ±85.05.
    const double n = std::pow(2.0, level - 1);
    const auto lat = [n](double row) {
        return std::atan(std::sinh(std::numbers::pi * (1 - 2 * row / n))) * 180 / std::numbers::pi;
    };
    // Rows count from the north, so the south edge is the top of row y + 1.
    return {x / n * 360 - 180, lat(y + 1.0), (x + 1.0) / n * 360 - 180, lat(y)};
}

/// Files in `dir` (not below), sorted.
std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- the container's rules -------------------------------------------------

TEST(MBTilesRules, RowsCountFromTheSouth)
{
    // (zoom, row from the north, tile_row); 11/791 is the worked example of
    // the MBTiles format's own documentation.
    const std::array<std::array<std::int64_t, 3>, 4> rows = {{{0, 0, 0}, {11, 791, 1256}, {3, 0, 7}, {3, 7, 0}}};
    // Flipping is its own inverse: zoom 3 turns row 0 into 7 and 7 into 0; at zoom 11, 2047 - 791
    // = 1256.
    for (const auto& [zoom, y, row] : rows) {
        EXPECT_EQ(FlipTileRow(y, static_cast<std::int32_t>(zoom)), row) << zoom << "/" << y;
        EXPECT_EQ(FlipTileRow(row, static_cast<std::int32_t>(zoom)), y);
    }
    // A zoom is the level less one.
    EXPECT_EQ(ZoomOfLevel(1), 0);
    EXPECT_EQ(LevelOfZoom(17), 18);
}

TEST(MBTilesRules, TileAreasOnTheSphere)
{
    // Level 1's only tile spans all longitudes and the latitudes where web Mercator stops.
    const GeoBounds world = TileArea(0, 0, 1);
    EXPECT_DOUBLE_EQ(world.west, -180);
    EXPECT_DOUBLE_EQ(world.east, 180);
    EXPECT_NEAR(world.north, 85.0511287798, 1e-9);
    EXPECT_NEAR(world.south, -85.0511287798, 1e-9);
    // Level 2's tile (1, 1) is the south-east quarter, from the prime meridian east and from the
    // equator south.
    const GeoBounds southEast = TileArea(1, 1, 2);
    EXPECT_DOUBLE_EQ(southEast.west, 0);
    EXPECT_NEAR(southEast.north, 0, 1e-12);
}

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<std::array<double, 4>> bounds; // or the center: lon, lat, zoom
};

// Four comma-separated numbers: west, south, east, north. Blanks around them are allowed; a west
// greater than east, or a latitude beyond ±90, is refused.
const ParseCase kBoundsCases[] = {
    {"whole_earth", "-180.0,-85,180,85", std::array<double, 4>{-180, -85, 180, 85}},
    {"blanks_around_numbers", " 37.5 , 55.6,37.7 ,55.8 ", std::array<double, 4>{37.5, 55.6, 37.7, 55.8}},
    {"three_numbers", "1,2,3", std::nullopt},
    {"five_numbers", "1,2,3,4,5", std::nullopt},
    {"west_east_of_east", "10,0,5,1", std::nullopt},
    {"south_beyond_the_pole", "0,-91,1,0", std::nullopt},
    {"words", "a,b,c,d", std::nullopt},
    {"empty", "", std::nullopt},
};

class MBTilesBoundsText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MBTilesBoundsText, Parses)
{
    const auto& c = GetParam();
    const auto bounds = ParseBounds(c.text);
    ASSERT_EQ(bounds.has_value(), c.bounds.has_value());
    if (!bounds) return;
    EXPECT_EQ(*bounds, (GeoBounds{(*c.bounds)[0], (*c.bounds)[1], (*c.bounds)[2], (*c.bounds)[3]}));
    EXPECT_EQ(ParseBounds(BoundsText(*bounds)), bounds); // the writer's text reads back exactly
}

INSTANTIATE_TEST_SUITE_P(Rows, MBTilesBoundsText, ::testing::ValuesIn(kBoundsCases), test::CaseName{});

// Longitude, latitude and zoom. A decimal zoom is cut to its whole part, so 10.7 becomes 10. Zooms
// must lie from 0 to 31, so -1 and 32 are refused, as is a longitude past 180.
const ParseCase kCenterCases[] = {
    {"specification_example", "-122.1906,37.7599,11", std::array<double, 4>{-122.1906, 37.7599, 11}},
    {"decimal_zoom", "37.6,55.75,10.7", std::array<double, 4>{37.6, 55.75, 10}},
    {"no_zoom", "37.6,55.75", std::nullopt},
    {"longitude_beyond_180", "200,0,1", std::nullopt},
    {"negative_zoom", "0,0,-1", std::nullopt},
    {"zoom_beyond_the_grid", "0,0,32", std::nullopt},
};

class MBTilesCenterText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MBTilesCenterText, Parses)
{
    const auto& c = GetParam();
    const auto center = ParseCenter(c.text);
    ASSERT_EQ(center.has_value(), c.bounds.has_value());
    if (!center) return;
    EXPECT_EQ(*center, (MBTilesCenter{(*c.bounds)[0], (*c.bounds)[1], static_cast<std::int32_t>((*c.bounds)[2])}));
    EXPECT_EQ(ParseCenter(CenterText(*center)), center);
}

INSTANTIATE_TEST_SUITE_P(Rows, MBTilesCenterText, ::testing::ValuesIn(kCenterCases), test::CaseName{});

TEST(MBTilesRules, CenterIsTheMapsOwnWhereItLiesInsideTheBounds)
{
    const GeoBounds bounds{37, 55, 38, 56};
    MapDescription d;
    d.centreLat = 55.75;
    d.centreLon = 37.6;
    d.startLevel = 11;
    // The centre lies inside the bounds and stays; the zoom is level 11 less one, 10, which lies
    // within 9 to 13.
    EXPECT_EQ(ChooseCenter(d, bounds, 9, 13), (MBTilesCenter{37.6, 55.75, 10}));
    // A southern centre as a package header reads it back (223 + 226/60).
    d.centreLat = 226.76666666666668;
    // Outside the bounds, the centre becomes their middle: (37 + 38) / 2 and (55 + 56) / 2.
    EXPECT_EQ(ChooseCenter(d, bounds, 9, 13), (MBTilesCenter{37.5, 55.5, 10}));
    // The zoom stays among the zooms the tiles have.
    d.startLevel = 3;
    // Level 3 gives zoom 2, raised to the lowest zoom 9; level 20 gives zoom 19, lowered to 13.
    EXPECT_EQ(ChooseCenter(d, bounds, 9, 13).zoom, 9);
    d.startLevel = 20;
    EXPECT_EQ(ChooseCenter(d, bounds, 9, 13).zoom, 13);
}

TEST(MBTilesRules, FormatFollowsTheTiles)
{
    // JPEG unless the second count is the larger: 2 against 3 gives png, while a tie, or no tiles
    // at all, gives jpg.
    EXPECT_EQ(FormatOfTiles(5, 0), "jpg");
    EXPECT_EQ(FormatOfTiles(0, 5), "png");
    EXPECT_EQ(FormatOfTiles(2, 3), "png");
    EXPECT_EQ(FormatOfTiles(3, 3), "jpg");
    EXPECT_EQ(FormatOfTiles(0, 0), "jpg");
}

// ---- the writer against the package writer ----------------------------------

struct WriterCase {
    const char* name;
    bool png;
    std::int32_t levels;
};

const WriterCase kWriterCases[] = {
    {"jpeg_one_level", false, 1},
    {"jpeg_four_levels", false, 4},
    {"png_one_level", true, 1},
    {"png_three_levels", true, 3},
};

class MBTilesWriterMatchesPackage : public ::testing::TestWithParam<WriterCase> {};

TEST_P(MBTilesWriterMatchesPackage, SameTilesFlippedRowsBoundsAndMetadata)
{
    const WriterCase& c = GetParam();
    TempDir dir;
    // One map sheet is converted twice with the same settings, once to a package and once to
    // MBTiles, so the two can be compared tile by tile.
    const fs::path map = test::WriteMap(dir.Path(), "sheet", test::MapSheet{});
    ConversionSettings settings;
    settings.png = c.png;
    settings.levelCount = c.levels;
    settings.ignoreBorder = false;
    ConversionProgress quiet;
    MakeMapRequest request;
    request.inFile = map;
    request.outFile = dir / "p.qvm";
    const MakeMapResult package = MakeMap(request, settings, quiet);
    request.outFile = dir / "m.mbtiles";
    const MakeMapResult mbtiles = MakeMap(request, settings, quiet);
    EXPECT_EQ(mbtiles.output.kind, MapFileKind::MBTiles);
    // An MBTiles output is a single file, unlike a package's two.
    EXPECT_EQ(mbtiles.output.Files(), std::vector<fs::path>{dir / "m.mbtiles"});

    // Byte for byte the package's tiles, each under its flipped row.
    const TileMap expected = PackageTiles(dir / "p.qvm");
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(package.tilesWritten));
    // StoredTiles turns the rows back to counting from the north, so equality means every tile
    // holds the same bytes at the same place.
    EXPECT_TRUE(StoredTiles(dir / "m.mbtiles") == expected);

    // The bounds hold every tile, and each of their sides is a tile's edge.
    const auto meta = Metadata(dir / "m.mbtiles");
    const std::vector<double> bounds = Numbers(meta.at("bounds"));
    ASSERT_EQ(bounds.size(), 4u);
    // Starts inverted, so the first tile sets all four sides.
    std::array<double, 4> unionOfTiles = {180, 90, -180, -90};
    for (const auto& [key, data] : expected) {
        const auto e = TileEdges(std::get<0>(key), std::get<1>(key), std::get<2>(key));
        unionOfTiles = {std::min(unionOfTiles[0], e[0]), std::min(unionOfTiles[1], e[1]),
                        std::max(unionOfTiles[2], e[2]), std::max(unionOfTiles[3], e[3])};
    }
    // Each side of the bounds must equal the outermost tile edge to within 1e-9 degrees.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bounds[static_cast<std::size_t>(i)], unionOfTiles[static_cast<std::size_t>(i)], 1e-9) << i;

    // The name is the output file's stem.
    EXPECT_EQ(meta.at("name"), "m");
    EXPECT_EQ(meta.at("format"), c.png ? "png" : "jpg");
    // Zooms are levels less one: minzoom comes from the lowest level written, maxzoom from the
    // base level.
    EXPECT_EQ(meta.at("minzoom"), std::to_string(package.lowLevel - 1));
    EXPECT_EQ(meta.at("maxzoom"), std::to_string(package.baseLevel - 1));
    EXPECT_EQ(meta.at("type"), "baselayer");
    EXPECT_EQ(meta.at("version"), "1");
    EXPECT_EQ(meta.at("description"), "Converted by Orvane Studio from sheet.map");
    // With nothing to attribute, there is no attribution row.
    EXPECT_EQ(meta.count("attribution"), 0u);
    const std::vector<double> center = Numbers(meta.at("center"));
    ASSERT_EQ(center.size(), 3u);
    // The center text gives longitude first, then latitude, then the lowest zoom.
    EXPECT_DOUBLE_EQ(center[0], package.centreLon);
    EXPECT_DOUBLE_EQ(center[1], package.centreLat);
    EXPECT_EQ(center[2], package.lowLevel - 1);

    Database db(dir / "m.mbtiles", true);
    // SQLite's own check of the database's structure.
    EXPECT_EQ(db.Value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.Value("PRAGMA application_id"), std::to_string(kMBTilesApplicationId));
    // Nothing beside the outputs but the empty "tmptiles" folder.
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{"m.mbtiles", "map.png", "p.qvm", "p.qvo", "sheet.map", "tmptiles"}));
    EXPECT_TRUE(fs::is_empty(dir / "tmptiles"));
}

INSTANTIATE_TEST_SUITE_P(Rows, MBTilesWriterMatchesPackage, ::testing::ValuesIn(kWriterCases), test::CaseName{});

TEST(MBTilesWriter, StoresEachDistinctImageOnce)
{
    TempDir dir;
    const Bytes sea = Jpeg(7);
    // A path without an extension gets ".mbtiles"; four tiles are declared and four are given.
    MBTilesWriter writer(dir / "sea", {}, 4);
    writer.AddTile(0, 0, 2, sea);
    writer.AddTile(1, 0, 2, sea);
    writer.AddTile(0, 1, 2, Jpeg(8));
    writer.AddTile(1, 1, 2, sea);
    writer.Finish();
    // Three of the four tiles carry the same bytes, yet only two images are stored, one per
    // distinct image.
    EXPECT_EQ(writer.SharedImages(), 2u);

    Database db(dir / "sea.mbtiles", true);
    EXPECT_EQ(db.Value("SELECT count(*) FROM images"), "2");
    // Each place still reads back its own image through the tiles table.
    EXPECT_TRUE(StoredTiles(dir / "sea.mbtiles") == (TileMap{{{0, 0, 2}, Text(sea)},
                                                             {{1, 0, 2}, Text(sea)},
                                                             {{0, 1, 2}, Text(Jpeg(8))},
                                                             {{1, 1, 2}, Text(sea)}}));
}

// ---- the writer's failures ---------------------------------------------------

struct WriterFault {
    const char* name;
    /// Writes into `dir`/m.mbtiles (where an earlier file stands) and fails.
    std::function<void(const fs::path& dir)> job;
    const char* error; // "@" is the folder; "(cancelled)" for Cancel, "" for none
};

// Tiles are numbered from 1 in the order AddTile was called. Level 2 has two tiles per side, so x
// 4 lies outside the grid. A symbolic link is refused even when it points at a valid JPEG.
// Cancelling at any check, even the very last, must still leave the earlier file. A writer
// destroyed without Finish reports nothing.
const WriterFault kWriterFaults[] = {
    {"tile_outside_the_grid",
     [](const fs::path& dir) {
         MBTilesWriter w(dir / "m.mbtiles", {}, 2);
         w.AddTile(0, 0, 1, Jpeg(1));
         w.AddTile(4, 0, 2, Jpeg(2));
     },
     "Cannot write tile 2 to \"@/m.mbtiles\": tile (4, 0) lies outside the grid of level 2, whose tiles are "
     "numbered 0 to 1 in each direction."},
    {"tile_given_twice",
     [](const fs::path& dir) {
         MBTilesWriter w(dir / "m.mbtiles", {}, 2);
         w.AddTile(1, 1, 2, Jpeg(1));
         w.AddTile(1, 1, 2, Jpeg(2));
     },
     "Cannot write tile 2 to \"@/m.mbtiles\": tile (1, 1) of level 2 was written already."},
    {"data_that_are_no_image",
     [](const fs::path& dir) {
         MBTilesWriter w(dir / "m.mbtiles", {}, 1);
         w.AddTile(0, 0, 1, Bytes{'G', 'I', 'F', '8', '9', 'a'});
     },
     "Cannot write tile 1 to \"@/m.mbtiles\": its data hold neither a JPEG nor a PNG image."},
    {"fewer_tiles_than_declared",
     [](const fs::path& dir) {
         MBTilesWriter w(dir / "m.mbtiles", {}, 2);
         w.AddTile(0, 0, 1, Jpeg(1));
         w.Finish();
     },
     "Cannot finish \"@/m.mbtiles\": the package was declared with 2 tiles, but only 1 were given."},
    {"temporary_tile_is_a_link",
     [](const fs::path& dir) {
         WriteFile(dir / "secret", Text(Jpeg(3)));
         fs::create_symlink(dir / "secret", dir / "000001.jpg");
         MBTilesWriter w(dir / "m.mbtiles", {}, 1);
         w.AddTileFromFile(0, 0, 1, dir / "000001.jpg");
     },
     "Cannot read file \"@/000001.jpg\": not a regular file"},
    {"cancelled_while_finishing",
     [](const fs::path& dir) {
         MBTilesWriter w(dir / "m.mbtiles", {}, 1);
         w.SetCancelCheck([] { return true; });
         w.AddTile(0, 0, 1, Jpeg(1));
         w.Finish();
     },
     "(cancelled)"},
    {"cancelled_once_the_database_is_complete",
     [](const fs::path& dir) {
         MBTilesWriter w(dir / "m.mbtiles", {}, 1);
         int asked = 0; // the first check comes before the last step, the second after it
         w.SetCancelCheck([&asked] { return ++asked > 1; });
         w.AddTile(0, 0, 1, Jpeg(1));
         w.Finish();
     },
     "(cancelled)"},
    {"destroyed_unfinished",
     [](const fs::path& dir) {
         MBTilesWriter w(dir / "m.mbtiles", {}, 1);
         w.AddTile(0, 0, 1, Jpeg(1));
     },
     ""},
};

class MBTilesWriterFaults : public ::testing::TestWithParam<WriterFault> {};

TEST_P(MBTilesWriterFaults, LeaveTheEarlierFileAndNoTemporary)
{
    const WriterFault& f = GetParam();
    TempDir dir;
    // Every fault must leave this earlier content, so the writer may replace m.mbtiles only once
    // it has finished.
    WriteFile(dir / "m.mbtiles", "the earlier file");
    const auto before = FilesIn(dir.Path());
    std::string error;
    try {
        f.job(dir.Path());
    } catch (const Error& e) {
        error = e.what();
    } catch (const Cancelled&) {
        error = "(cancelled)";
    }
    EXPECT_EQ(error, InDir(f.error, dir.Path()));
    EXPECT_EQ(ReadFile(dir / "m.mbtiles"), "the earlier file");
    auto after = FilesIn(dir.Path());
    // Only the link case makes these two files; leaving them out lets every case compare alike.
    std::erase(after, "secret");
    std::erase(after, "000001.jpg");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Rows, MBTilesWriterFaults, ::testing::ValuesIn(kWriterFaults), test::CaseName{});

// ---- the reader ---------------------------------------------------------------

struct ReaderRefusal {
    const char* name;
    /// Makes `dir`/x.mbtiles.
    std::function<void(const fs::path& file)> make;
    const char* error; // "@" is the folder
};

void PlainFile(const fs::path& file, const std::string& sql)
{
    // Creates a database holding only what the SQL makes.
    Database db(file);
    db.Exec(sql);
}

// missing_file makes nothing. damaged_after_the_header carries the 16-byte SQLite header over
// junk, so a correct header alone does not pass. Coordinates that are off the grid, text or NULL
// are shown as stored: text in quotes, NULL by name.
const ReaderRefusal kRefusals[] = {
    {"text_file", [](const fs::path& f) { WriteFile(f, "zoom,column,row\n"); },
     "Not an MBTiles file \"@/x.mbtiles\": it is not an SQLite database."},
    {"empty_file", [](const fs::path& f) { WriteFile(f, ""); },
     "Not an MBTiles file \"@/x.mbtiles\": it is not an SQLite database."},
    {"missing_file", [](const fs::path&) {},
     "Cannot open file \"@/x.mbtiles\": No such file or directory"},
    {"folder", [](const fs::path& f) { fs::create_directory(f); },
     "Cannot open file \"@/x.mbtiles\": Is a directory"},
    {"damaged_after_the_header",
     [](const fs::path& f) { WriteFile(f, std::string("SQLite format 3\0", 16) + std::string(2000, '\x5A')); },
     "Not an MBTiles file \"@/x.mbtiles\": it is not an SQLite database."},
    {"no_tables", [](const fs::path& f) { PlainFile(f, "CREATE TABLE other (a);"); },
     "Not an MBTiles file \"@/x.mbtiles\": it has no table or view \"tiles\" with the columns zoom_level, "
     "tile_column, tile_row and tile_data."},
    {"tiles_without_data_column",
     [](const fs::path& f) {
         PlainFile(f, "CREATE TABLE metadata (name, value);"
                      "CREATE TABLE tiles (zoom_level, tile_column, tile_row);");
     },
     "Not an MBTiles file \"@/x.mbtiles\": it has no table or view \"tiles\" with the columns zoom_level, "
     "tile_column, tile_row and tile_data."},
    {"no_metadata",
     [](const fs::path& f) { PlainFile(f, "CREATE TABLE tiles (zoom_level, tile_column, tile_row, tile_data);"); },
     "Not an MBTiles file \"@/x.mbtiles\": it has no table or view \"metadata\" with the columns name and value."},
    {"vector_tiles",
     [](const fs::path& f) { PlainFile(f, std::string(kPlainSchema) + "INSERT INTO metadata VALUES ('format', 'pbf');"); },
     "Not an MBTiles file \"@/x.mbtiles\": its tiles are vector tiles (format \"pbf\"), not JPEG or PNG images."},
    {"column_beyond_its_zoom",
     [](const fs::path& f) { PlainFile(f, std::string(kPlainSchema) + "INSERT INTO tiles VALUES (2, 4, 0, x'FFD8');"); },
     "Malformed MBTiles file \"@/x.mbtiles\": the tile at zoom_level 2, tile_column 4, tile_row 0 lies outside "
     "the tile grid (zoom levels 0 to 31, columns and rows 0 to 2^zoom - 1)."},
    {"negative_row",
     [](const fs::path& f) { PlainFile(f, std::string(kPlainSchema) + "INSERT INTO tiles VALUES (3, 1, -1, x'FFD8');"); },
     "Malformed MBTiles file \"@/x.mbtiles\": the tile at zoom_level 3, tile_column 1, tile_row -1 lies outside "
     "the tile grid (zoom levels 0 to 31, columns and rows 0 to 2^zoom - 1)."},
    {"zoom_too_deep",
     [](const fs::path& f) { PlainFile(f, std::string(kPlainSchema) + "INSERT INTO tiles VALUES (32, 0, 0, x'FFD8');"); },
     "Malformed MBTiles file \"@/x.mbtiles\": the tile at zoom_level 32, tile_column 0, tile_row 0 lies outside "
     "the tile grid (zoom levels 0 to 31, columns and rows 0 to 2^zoom - 1)."},
    {"coordinate_not_a_number",
     [](const fs::path& f) { PlainFile(f, std::string(kPlainSchema) + "INSERT INTO tiles VALUES (1, 'a', 0, x'FFD8');"); },
     "Malformed MBTiles file \"@/x.mbtiles\": the tile at zoom_level 1, tile_column \"a\", tile_row 0 lies outside "
     "the tile grid (zoom levels 0 to 31, columns and rows 0 to 2^zoom - 1)."},
    {"coordinate_missing",
     [](const fs::path& f) { PlainFile(f, std::string(kPlainSchema) + "INSERT INTO tiles VALUES (1, 0, NULL, x'FFD8');"); },
     "Malformed MBTiles file \"@/x.mbtiles\": the tile at zoom_level 1, tile_column 0, tile_row NULL lies outside "
     "the tile grid (zoom levels 0 to 31, columns and rows 0 to 2^zoom - 1)."},
};

class MBTilesReaderRefuses : public ::testing::TestWithParam<ReaderRefusal> {};

TEST_P(MBTilesReaderRefuses, WithAMessageNamingTheFile)
{
    const ReaderRefusal& r = GetParam();
    TempDir dir;
    r.make(dir / "x.mbtiles");
    std::string error = "(opened)";
    try {
        MBTilesReader reader(dir / "x.mbtiles");
    } catch (const Error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, InDir(r.error, dir.Path()));
    // The same bytes in memory are refused alike.
    if (fs::is_regular_file(dir / "x.mbtiles")) {
        const std::string bytes = ReadFile(dir / "x.mbtiles");
        std::string fromBytes = "(opened)";
        try {
            MBTilesReader::FromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        } catch (const Error& e) {
            fromBytes = e.what();
        }
        std::string expected = r.error;
        // 11 is the length of "@/x.mbtiles", which becomes "(memory)".
        expected.replace(expected.find("@/x.mbtiles"), 11, "(memory)");
        EXPECT_EQ(fromBytes, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MBTilesReaderRefuses, ::testing::ValuesIn(kRefusals), test::CaseName{});

/// A file as another program writes it: a plain tiles table, tiles in any
/// order, and what the reader must skip rather than refuse.
void WriteForeignFile(const fs::path& file, const std::string& metadata)
{
    Database db(file);
    db.Exec(std::string(kPlainSchema) + metadata);
    db.AddTile(1, 0, 0, Jpeg(10)); // level 2, south-west
    db.AddTile(2, 3, 3, Png(11));  // level 3, north-east corner
    db.AddTile(1, 1, 1, Jpeg(12)); // level 2, north-east
    db.AddTile(2, 0, 3, Jpeg(13)); // level 3, north-west corner
    // At zoom 2, tile_row 1 is y = 3 - 1 = 2, so these rows are places (1, 2, 3) and (2, 2, 3) in
    // our grid: one has NULL data, the other text.
    db.Exec("INSERT INTO tiles VALUES (2, 1, 1, NULL);"
            "INSERT INTO tiles VALUES (2, 2, 1, 'text, not a blob');");
}

TEST(MBTilesReader, WalksFinestLevelFirstNorthToSouthWestToEast)
{
    TempDir dir;
    WriteForeignFile(dir / "f.mbtiles", "INSERT INTO metadata VALUES ('name', 'Foreign');");
    MBTilesReader reader(dir / "f.mbtiles");
    // Six rows, the two without image data included; zooms 1 and 2 are levels 2 and 3.
    EXPECT_EQ(reader.TileCount(), 6u);
    EXPECT_EQ(reader.LowestLevel(), 2);
    EXPECT_EQ(reader.HighestLevel(), 3);
    EXPECT_EQ(reader.MetadataValue("name"), "Foreign");

    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::string, bool>> walk;
    reader.Rewind();
    Bytes data;
    // Next yields tiles until it returns false; ReadTileData reports whether the place holds
    // usable data.
    for (MBTilesTile t; reader.Next(t);) {
        const bool found = reader.ReadTileData(t, data);
        walk.emplace_back(t.x, t.y, t.level, Text(data), found);
    }
    using Row = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::string, bool>;
    // Level 3 comes before level 2. Within a level, rows run from north to south, then columns
    // from west to east. The NULL and text rows are visited but come back not found, with empty
    // data.
    EXPECT_EQ(walk, (std::vector<Row>{{0, 0, 3, Text(Jpeg(13)), true},
                                      {3, 0, 3, Text(Png(11)), true},
                                      {1, 2, 3, "", false},
                                      {2, 2, 3, "", false},
                                      {1, 0, 2, Text(Jpeg(12)), true},
                                      {0, 1, 2, Text(Jpeg(10)), true}}));
    // A second walk, with summaries, gives the same tiles.
    reader.Rewind(true);
    MBTilesTile first;
    ASSERT_TRUE(reader.Next(first));
    EXPECT_EQ(first.size, 40u);
    EXPECT_EQ(first.format, image::TileFormat::Jpeg);
}

struct CentreCase {
    const char* name;
    const char* metadata;
    double lat, lon;
};

// center gives longitude first. When it does not parse, the middle of bounds 30 to 40 and 50 to 60
// gives 35 and 55.
const CentreCase kCentreCases[] = {
    {"from_center", "INSERT INTO metadata VALUES ('center', '37.6,55.75,9');", 55.75, 37.6},
    {"from_bounds_when_center_is_bad",
     "INSERT INTO metadata VALUES ('center', 'x');INSERT INTO metadata VALUES ('bounds', '30,50,40,60');", 55, 35},
    // Level 2's tiles (0, 1) and (1, 0) cover the world: its middle.
    {"from_the_coarsest_tiles", "", 0, 0},
};

class MBTilesReaderCentre : public ::testing::TestWithParam<CentreCase> {};

TEST_P(MBTilesReaderCentre, ComesFromTheMetadataOrTheTiles)
{
    const CentreCase& c = GetParam();
    TempDir dir;
    WriteForeignFile(dir / "f.mbtiles", c.metadata);
    const MapDescription d = MBTilesReader(dir / "f.mbtiles").Description();
    EXPECT_NEAR(d.centreLat, c.lat, 1e-9);
    EXPECT_NEAR(d.centreLon, c.lon, 1e-9);
    // The start level is the lowest level, 2 (zoom 1), in every case.
    EXPECT_EQ(d.startLevel, 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, MBTilesReaderCentre, ::testing::ValuesIn(kCentreCases), test::CaseName{});

// ---- assembly with MBTiles -----------------------------------------------------

void WriteMBTiles(const fs::path& file, const MapDescription& description,
                  const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, Bytes>>& tiles)
{
    MBTilesWriter writer(file, description, static_cast<std::uint32_t>(tiles.size()));
    for (const auto& [x, y, level, data] : tiles) writer.AddTile(x, y, level, data);
    writer.Finish();
}

void WritePackage(const fs::path& file, const PackageHeaderInfo& header,
                  const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, Bytes>>& tiles)
{
    MapPackageWriter writer(file, header, static_cast<std::uint32_t>(tiles.size()));
    for (const auto& [x, y, level, data] : tiles) writer.AddTile(x, y, level, data);
    writer.Finish();
}

TEST(MBTilesAssembly, EarlierInputsWinAcrossKinds)
{
    TempDir dir;
    MapDescription north;
    north.centreLat = 55.75;
    north.centreLon = 37.6;
    north.startLevel = 9;
    // (2, 2, 3) is in both inputs.
    WriteMBTiles(dir / "a.mbtiles", north, {{5, 5, 4, Jpeg(1)}, {2, 2, 3, Jpeg(2)}});
    WritePackage(dir / "b.qvm", {10.5, 20.25, 3}, {{2, 2, 3, Jpeg(3)}, {6, 6, 4, Png(4)}});

    // The MBTiles file is listed first, so its Jpeg(2) wins (2, 2, 3): 4 entries read, 3 kept. The
    // start level is the lower of 9 and 3; the centre is b's, since b is the last input.
    const AssembleResult r = AssembleMaps({dir / "a.mbtiles", dir / "b.qvm"}, dir / "out.qvm");
    EXPECT_EQ(r.keptTiles, 3u);
    EXPECT_EQ(r.totalTiles, 4u);
    EXPECT_EQ(r.header.startLevel, 3);
    EXPECT_EQ(r.header.latDegrees, 10); // the last input's centre
    EXPECT_TRUE(PackageTiles(dir / "out.qvm") ==
                (TileMap{{{5, 5, 4}, Text(Jpeg(1))}, {{2, 2, 3}, Text(Jpeg(2))}, {{6, 6, 4}, Text(Png(4))}}));

    // With the order reversed, b's Jpeg(3) wins; the ".mbtiles" name picks the MBTiles output.
    const AssembleResult back = AssembleMaps({dir / "b.qvm", dir / "a.mbtiles"}, dir / "out.mbtiles");
    EXPECT_EQ(back.output.kind, MapFileKind::MBTiles);
    EXPECT_TRUE(StoredTiles(dir / "out.mbtiles") ==
                (TileMap{{{5, 5, 4}, Text(Jpeg(1))}, {{2, 2, 3}, Text(Jpeg(3))}, {{6, 6, 4}, Text(Png(4))}}));
    // The description counts the inputs.
    EXPECT_EQ(Metadata(dir / "out.mbtiles").at("description"), "Assembled by Orvane Studio from 2 maps");
}

TEST(MBTilesAssembly, TilesThatAreNoImagesAreLeftOutAndHideNothing)
{
    TempDir dir;
    // f has six rows, two of them with NULL or text data.
    WriteForeignFile(dir / "f.mbtiles", "");
    // (1, 2, 3) is NULL in f: the package's copy is kept.
    WritePackage(dir / "p.qvm", {1, 2, 3}, {{1, 2, 3, Jpeg(20)}, {0, 0, 1, Bytes{'n', 'o', 't'}}});

    // For a package output, f's two non-image rows are unusable, while the package's "not" tile is
    // carried as it is, so 4 + 2 = 6 tiles are kept.
    const AssembleResult r = AssembleMaps({dir / "f.mbtiles", dir / "p.qvm"}, dir / "out.qvm");
    EXPECT_EQ(r.unusableTiles, 2u);
    EXPECT_EQ(r.firstUnusable, dir / "f.mbtiles");
    EXPECT_EQ(r.keptTiles, 6u); // a package output carries any data of a package input
    // f's NULL at (1, 2, 3) hides nothing, so the package's copy is written.
    EXPECT_EQ(PackageTiles(dir / "out.qvm").at({1, 2, 3}), Text(Jpeg(20)));

    // An MBTiles output takes images only, from packages too.
    const AssembleResult m = AssembleMaps({dir / "f.mbtiles", dir / "p.qvm"}, dir / "out.mbtiles");
    // An MBTiles output also refuses the package's "not", giving 3 unusable and 5 kept.
    EXPECT_EQ(m.unusableTiles, 3u);
    EXPECT_EQ(m.keptTiles, 5u);
    EXPECT_EQ(StoredTiles(dir / "out.mbtiles").count({0, 0, 1}), 0u);
}

TEST(MBTilesAssembly, AnMBTilesOutputKeepsTheFirstTileOfAPlaceWhateverItsKind)
{
    TempDir dir;
    // Records of kinds 2 and 7 at one place, written byte by byte.
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const std::string k2 = Text(Jpeg(2, 4)), k7 = Text(Jpeg(7, 4));
    // A header of five fixed bytes and count 2, then two records at (3, 3, 3), of kinds 2 and 7,
    // each with 4 data bytes.
    WriteFile(dir / "kinds.qvm", std::string("\x01\x00\x02\x00\x03", 5) + be32(2) + be32(3) + be32(3) + be32(3) +
                                     "\x02" + be32(4) + k2 + be32(3) + be32(3) + be32(3) + "\x07" + be32(4) + k7);
    // A package output keeps both kinds as separate tiles. MBTiles holds one tile per place, so
    // only the first, of kind 2, is written.
    EXPECT_EQ(AssembleMaps({dir / "kinds.qvm"}, dir / "out.qvm").keptTiles, 2u);
    EXPECT_EQ(AssembleMaps({dir / "kinds.qvm"}, dir / "out.mbtiles").keptTiles, 1u);
    EXPECT_TRUE(StoredTiles(dir / "out.mbtiles") == (TileMap{{{3, 3, 3}, k2}}));
}

TEST(MBTilesAssembly, CarriesTheAttributionsOfItsInputs)
{
    TempDir dir;
    MapDescription osm;
    osm.attribution = "© OpenStreetMap contributors";
    MapDescription own;
    own.attribution = "© My tile server";
    WriteMBTiles(dir / "a.mbtiles", osm, {{0, 0, 1, Jpeg(1)}});
    WriteMBTiles(dir / "b.mbtiles", own, {{0, 0, 2, Jpeg(2)}});
    WriteMBTiles(dir / "c.mbtiles", osm, {{1, 0, 2, Jpeg(3)}});
    // The output "out" has no extension, so the asked-for kind MBTiles makes it out.mbtiles.
    AssembleMaps({dir / "a.mbtiles", dir / "b.mbtiles", dir / "c.mbtiles"}, dir / "out", {}, MapFileKind::MBTiles);
    // Each distinct attribution appears once, in input order, joined by "; "; c repeats a's.
    EXPECT_EQ(Metadata(dir / "out.mbtiles").at("attribution"), "© OpenStreetMap contributors; © My tile server");
}

TEST(MBTilesOutput, KindFromTheNameElseAsAsked)
{
    // An extension of either kind decides the kind, in any letter case; no extension means a
    // package.
    EXPECT_EQ(ChooseMapOutput("a/map.MBTiles").kind, MapFileKind::MBTiles);
    EXPECT_EQ(ChooseMapOutput("a/map.qvo").kind, MapFileKind::Package);
    EXPECT_EQ(ChooseMapOutput("a/map").kind, MapFileKind::Package);
    // An asked-for kind replaces an extension of neither kind, so map.v2 becomes map.mbtiles.
    EXPECT_EQ(ChooseMapOutput("a/map.v2", MapFileKind::MBTiles).Files(), std::vector<fs::path>{"a/map.mbtiles"});
    EXPECT_EQ(ChooseMapOutput("a/map.qvm", MapFileKind::Package).Files(),
              (std::vector<fs::path>{"a/map.qvm", "a/map.qvo"}));
    try {
        // A package extension and an asked-for MBTiles kind conflict, and the call throws.
        ChooseMapOutput("a/map.qvm", MapFileKind::MBTiles);
        ADD_FAILURE() << "no conflict reported";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The output \"a/map.qvm\" names a map package (.qvm / .qvo) by its extension, but an "
                               "MBTiles file (.mbtiles) was asked for. Give a name without that extension, or ask "
                               "for a map package (.qvm / .qvo).");
    }
}

} // namespace
} // namespace orvane::conversion
