#pragma once

// Reads an MBTiles file of any maker (MBTiles 1.0 to 1.3; "tiles" and
// "metadata" may be tables or views). Opening checks what every later step
// relies on and refuses, with a message naming the file:
//  - a file that is not an SQLite database;
//  - a database without the tables (or views) "tiles" and "metadata" and
//    their columns;
//  - vector tiles (metadata format "pbf" or "mvt");
//  - a tile whose zoom_level, tile_column or tile_row is not a whole number
//    of the tile grid (zoom 0 to 31, columns and rows 0 to 2^zoom - 1).
// Tiles whose data are not JPEG or PNG images are not refused here: the
// caller skips them (ReadTileData gives their bytes, or none when the data
// are not a blob or above kMaxTileDataSize) and counts them.
//
// The database is opened read-only and distrusting its schema (no triggers,
// no functions with side effects in its views); the tiles are read one at a
// time, so memory follows SQLite's page cache, not the file's size.

#include "conversion/MapWriter.hpp"
#include "image/TileFormat.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::conversion {

/// One tile of the file, in our grid (level = zoom + 1, rows from the north).
struct MBTilesTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    /// Only in a walk with summaries: the data's size (0 when they are no
    /// blob) and what their first bytes say.
    std::uint64_t size = 0;
    image::TileFormat format = image::TileFormat::Unknown;
};

struct MBTilesReadOptions {
    /// SQLite steps, in thousands, that reading may take before the file is
    /// refused as malformed (a view that never ends); 0: no limit.
    std::uint64_t maxWork = 0;
};

class MBTilesReader {
public:
    /// Opens and checks the file; throws Error as described above.
    explicit MBTilesReader(const std::filesystem::path& file, const MBTilesReadOptions& options = {});
    /// The same for a database held in memory (named "(memory)" in messages).
    static MBTilesReader FromBytes(std::span<const std::uint8_t> bytes, const MBTilesReadOptions& options = {});

    ~MBTilesReader();
    MBTilesReader(MBTilesReader&& other) noexcept;
    MBTilesReader& operator=(MBTilesReader&& other) noexcept;
    MBTilesReader(const MBTilesReader&) = delete;
    MBTilesReader& operator=(const MBTilesReader&) = delete;

    const std::filesystem::path& File() const;
    /// The metadata rows as SQLite gives them as text, in table order (at
    /// most the first 10000).
    const std::vector<std::pair<std::string, std::string>>& Metadata() const;
    /// The value of the first row named `name`; empty when there is none.
    std::string MetadataValue(std::string_view name) const;

    std::uint64_t TileCount() const;
    /// Levels of the coarsest and the finest tiles; 0 when there is no tile.
    std::int32_t LowestLevel() const;
    std::int32_t HighestLevel() const;

    /// What the file tells of its map: the centre from "center", else the
    /// middle of "bounds", else the middle of the coarsest tiles; the start
    /// level of the coarsest tiles (1 without tiles); name, description and
    /// attribution from the metadata.
    MapDescription Description() const;

    /// Asked while SQLite works; true stops the current step (Cancelled).
    void SetCancelCheck(std::function<bool()> cancelRequested);

    /// Starts a walk over the tiles in the conversion's order: levels from
    /// the finest down, rows north to south, columns west to east. With
    /// `withSummary` each tile comes with its size and format.
    void Rewind(bool withSummary = false);
    /// The next tile of the walk; false at its end.
    bool Next(MBTilesTile& tile);
    /// The data of a tile of the walk; false (and `out` empty) when they are
    /// not a blob or above kMaxTileDataSize.
    bool ReadTileData(const MBTilesTile& tile, std::vector<std::uint8_t>& out);

private:
    struct State;
    explicit MBTilesReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace orvane::conversion
