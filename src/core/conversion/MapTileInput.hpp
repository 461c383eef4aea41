#pragma once

// One input of an assembly, read tile by tile: a map package of either
// layout, or an MBTiles file. The assembly walks each input's tiles twice,
// in the same order: once to choose the tiles it keeps, once to copy their
// data into its output.

#include "conversion/MapOutput.hpp"
#include "conversion/MapPackage.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::conversion {

/// A tile of an input as the assembly records it.
struct InputTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    std::uint8_t kind = kPackageTileKind; // as read; MBTiles tiles have kind 2
    std::uint32_t size = 0;               // package: as read; MBTiles: known once the data are read
    std::uint32_t offset = 0;             // external map: data offset as read
    std::uint64_t dataStart = 0;          // external map: where its data block starts
};

class MapTileInput {
public:
    virtual ~MapTileInput() = default;

    virtual const std::filesystem::path& File() const = 0;
    virtual MapFileKind Kind() const = 0;
    /// The centre and start level the assembly carries into its output (a
    /// package's header read as the system's readers read it: unsigned
    /// degrees + minutes / 60), and an MBTiles file's metadata.
    virtual MapDescription Description() const = 0;
    virtual std::uint64_t TileCount() const = 0;
    /// The next tile in the input's order (a package's record order; an
    /// MBTiles file's tiles levels from the finest down, rows north to
    /// south, columns west to east); false at the end.
    virtual bool Next(InputTile& tile) = 0;
    /// Starts the walk again from the first tile.
    virtual void Rewind() = 0;
    /// The data of the tile Next gave last. False (and nothing usable in
    /// `out`) when the input holds no data that can be a tile there.
    virtual bool ReadData(std::vector<std::uint8_t>& out) = 0;
    /// Asked while a long read runs; true stops it (Cancelled).
    virtual void SetCancelCheck(std::function<bool()> /*cancelRequested*/) {}
};

/// Whether the assembly reads `file`: extension .qvm, .qvo or .mbtiles
/// (any letter case).
bool IsAssemblyInput(const std::filesystem::path& file);

/// Opens an input and checks it whole before any tile is read: a package's
/// lengths, sizes and every tile inside the grid of its level; an MBTiles
/// file as MBTilesReader checks it. Throws Error naming the file; nullptr
/// for a name that is no assembly input.
std::unique_ptr<MapTileInput> OpenMapTileInput(const std::filesystem::path& file);

} // namespace orvane::conversion
