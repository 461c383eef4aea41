#pragma once

// Cutting a map's tiles while its image is still being decoded.
//
// The image is read top to bottom in bands of rows. Every level works on
// one row of tiles at a time: a tile row's crops share their source rows,
// so as soon as the rows that some output rows of the tiles read have
// arrived, those output rows are resampled (ResampleTileRows, the vertical
// pass over those source rows, then the horizontal pass, with the filter's
// taps shared by the tiles of a row and of a level), and the
// blank test scans the new rows. When all 256 output rows are done and every
// row of the crops has been scanned, the tile row is encoded and handed out,
// and the level moves to its next tile row. Rows no level needs any more are
// dropped, so the memory held is a few bands of source rows plus one row of
// tiles per level, whatever the map's height.
//
// The pixels of every tile are those of resampling its crop of the whole
// image in one go; only the order in which tiles are finished differs: each
// level's tiles still come in cutting order (rows north to south, columns
// west to east), but the levels interleave. A decoder thread reads ahead
// while the workers cut, and the workers take whole tiles, so the result is
// the same at any thread count. The helper threads of the cutting run at a
// lower priority than the reading, which all of them wait for.

#include "conversion/TilePlan.hpp"
#include "image/ImageRows.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::conversion {

/// One tile of the plan, cut.
struct StreamedTile {
    std::int32_t levelIndex = 0; // into ConversionPlan::levels
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool blank = true;              // every pixel of its crop black (or no crop at all): nothing to write
    std::vector<std::uint8_t> data; // the encoded tile, unless blank
};

struct TileStreamJob {
    const ConversionPlan& plan;
    const MapGeometry& geometry;
    const PlanOptions& options;
    /// Worker threads; 1 cuts and decodes on the calling thread.
    int threads = 1;
    /// Encodes a tile's 256 x 256 packed RGB pixels; called on the workers.
    std::function<std::vector<std::uint8_t>(std::int32_t levelIndex, const std::uint8_t* pixels)> encode;
    /// Takes every tile, blank ones included, on the calling thread; may
    /// throw (Cancelled, a write failure), which stops the cutting.
    std::function<void(StreamedTile&& tile)> commit;
    /// Asked once per band of rows; true stops the cutting with Cancelled.
    std::function<bool()> cancelRequested;
};

/// Cuts every tile of the plan from `source`, which must be unread. The
/// whole image is read, also past the rows that the tiles need, so that a
/// damaged image fails alike whatever part of it is damaged.
void CutTilesFromRows(image::ImageRowSource& source, const TileStreamJob& job);

/// About the most memory CutTilesFromRows holds for this plan and image width
/// (rows of the source, rows of tiles, tiles being encoded), in bytes.
std::uint64_t TileStreamMemory(const ConversionPlan& plan, const MapGeometry& geometry, const PlanOptions& options,
                               int threads);

} // namespace orvane::conversion
