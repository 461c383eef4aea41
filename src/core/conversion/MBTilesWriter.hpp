#pragma once

// Writes an MBTiles file (MBTiles 1.3 on SQLite) from one stream of tiles:
//
//   MBTilesWriter writer("out.mbtiles", description, n);
//   for each of the n tiles: writer.AddTile(x, y, level, data);
//   writer.Finish();
//
// Schema: the table "metadata (name, value)" with a unique index on name,
// and "tiles (zoom_level, tile_column, tile_row, tile_data)" as a view over
// "map" (the coordinates, unique, and an image id) and "images" (each
// distinct tile image once): a map's sea or blank paper repeats one image
// many times. Zoom is level - 1 and tile_row counts from the south
// (FlipTileRow); the tile data are stored as given, byte for byte.
//
// Metadata: name, format ("jpg" or "png", from the tiles), bounds (the
// union of the tiles written), center, minzoom, maxzoom, type "baselayer",
// version "1", description and attribution (when given), scheme "tms".
//
// The file is written as <name>.mbtiles.tmp-<unique> beside it, created
// exclusively without following links, in one transaction with the journal
// off; Finish closes it and renames it over the output's name. On every other
// path (a failure, a cancel, the writer destroyed unfinished) the file is
// deleted: an earlier file of the same name stays as it was and nothing of
// this one remains.

#include "conversion/MapWriter.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace orvane::conversion {

class MBTilesWriter final : public MapWriter {
public:
    /// Creates the file and its tables. The output's extension is replaced
    /// by ".mbtiles". Throws Error when the output names no file (nothing is
    /// created then) or the file cannot be made.
    MBTilesWriter(const std::filesystem::path& outFile, const MapDescription& description, std::uint32_t tileCount);
    ~MBTilesWriter() override;
    MBTilesWriter(const MBTilesWriter&) = delete;
    MBTilesWriter& operator=(const MBTilesWriter&) = delete;

    /// Adds the next tile. Throws Error for a tile beyond the declared
    /// count, outside the grid of its level, given twice, with data above
    /// kMaxTileDataSize or holding neither a JPEG nor a PNG image, and for a
    /// write failure.
    void AddTile(std::int32_t x, std::int32_t y, std::int32_t level, std::span<const std::uint8_t> data) override;
    void AddTileFromFile(std::int32_t x, std::int32_t y, std::int32_t level,
                         const std::filesystem::path& dataFile) override;
    void Finish() override;
    void SetCancelCheck(std::function<bool()> cancelRequested) override;
    std::uint32_t TilesAdded() const override;

    /// The output's file (what Finish puts in place).
    const std::filesystem::path& File() const;
    /// The file this writer writes until Finish.
    const std::filesystem::path& WorkFile() const;
    /// Tiles whose image was stored already for an earlier tile.
    std::uint32_t SharedImages() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace orvane::conversion
