#pragma once

// The Lanczos3 resampling of tiles cut from a map while it is read, with
// the filter's taps worked out once and shared: a tile row's tiles have the
// same crop rows, so one VerticalTaps serves all of them; a level's tiles
// have the same crop width, so one HorizontalTaps serves every tile whose
// crop lies inside the image (and one more each for the edge tiles).
//
// The bytes are those of ResampleCropLanczos3 (Lanczos3.hpp), the same sums
// in the same fixed point; only the order of the work differs. The output
// rows of a tile are done up to sixteen at a time: the vertical pass runs
// along the crop's source rows into 16-bit values, which are spread into
// blocks of two neighbouring pixels, so that the horizontal pass is again a
// weighted sum of contiguous vectors with a pair of weights per step (see
// ResampleKernels.hpp).

#include "image/Lanczos3.hpp"
#include "image/ResampleKernels.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::image {

/// The taps of each output row of an axis, clipped to the image's rows and
/// grouped in pairs: source row numbers and packed weight pairs.
class VerticalTaps {
public:
    /// For crop row 0 at source row `originY` of an image of `imageHeight`
    /// rows; taps on rows outside the image are dropped (they are black).
    void Build(const ResampleAxis& axis, std::int32_t originY, std::int32_t imageHeight);

    std::int32_t OutputRows() const { return static_cast<std::int32_t>(m_offsets.size()) - 1; }
    std::size_t Pairs(std::int32_t i) const { return m_offsets[Index(i) + 1] - m_offsets[Index(i)]; }
    /// 2 * Pairs(i) source rows; a row of weight 0 may pad the last pair.
    const std::int32_t* SourceRows(std::int32_t i) const { return m_rows.data() + 2 * m_offsets[Index(i)]; }
    const std::int32_t* Weights(std::int32_t i) const { return m_weights.data() + m_offsets[Index(i)]; }

private:
    static std::size_t Index(std::int32_t i) { return static_cast<std::size_t>(i); }

    std::vector<std::size_t> m_offsets{0};
    std::vector<std::int32_t> m_rows;
    std::vector<std::int32_t> m_weights;
};

/// The taps of each output column of an axis, clipped to the crop columns
/// [from, to) that lie inside the image, and counted in pairs of pixels
/// from `from`: pair p is crop columns from + 2p and from + 2p + 1.
class HorizontalTaps {
public:
    void Build(const ResampleAxis& axis, std::int32_t from, std::int32_t to);

    std::int32_t From() const { return m_from; }
    std::int32_t To() const { return m_to; }
    std::int32_t OutputColumns() const { return static_cast<std::int32_t>(m_firstPair.size()); }
    std::size_t FirstPair(std::int32_t j) const { return m_firstPair[Index(j)]; }
    std::size_t Pairs(std::int32_t j) const { return m_offsets[Index(j) + 1] - m_offsets[Index(j)]; }
    const std::int32_t* Weights(std::int32_t j) const { return m_weights.data() + m_offsets[Index(j)]; }

private:
    static std::size_t Index(std::int32_t j) { return static_cast<std::size_t>(j); }

    std::int32_t m_from = 0;
    std::int32_t m_to = 0;
    std::vector<std::size_t> m_firstPair;
    std::vector<std::size_t> m_offsets{0};
    std::vector<std::int32_t> m_weights;
};

/// Working memory of one resampling thread; it grows to the largest crop
/// it has seen and is then reused without allocating.
struct TileResampleScratch {
    std::vector<std::int16_t> values; ///< one output row of the vertical pass
    std::vector<std::int16_t> pairs;  ///< the pixel-pair blocks of up to 16 output rows
    std::vector<std::uint8_t> column; ///< one output column of the horizontal pass
    std::vector<const std::uint8_t*> rowPointers;
};

/// Bytes a TileResampleScratch grows to for crops of `cropWidth` columns.
std::size_t TileResampleScratchBytes(std::int32_t cropWidth);

/**
 * Output rows [rowBegin, rowEnd) of the tile whose crop column 0 is source
 * column `originX`, resampled with `vertical` and `horizontal` into `out`
 * (the whole tile, horizontal.OutputColumns() pixels a row; other rows are
 * left alone). Only the source rows the taps of those output rows name are
 * read.
 * @pre 0 <= rowBegin <= rowEnd <= vertical.OutputRows().
 */
void ResampleTileRows(SimdLevel level, const SourceRows& src, std::int32_t originX, const VerticalTaps& vertical,
                      const HorizontalTaps& horizontal, std::int32_t rowBegin, std::int32_t rowEnd, std::uint8_t* out,
                      TileResampleScratch& scratch);

/// ResampleCropLanczos3 done by the tile resampler (same bytes), its taps
/// built here.
void ResampleCropByTileRows(SimdLevel level, const RgbImage& src, std::int32_t originX, std::int32_t originY,
                            std::int32_t cropW, std::int32_t cropH, std::int32_t outW, std::int32_t outH,
                            std::uint8_t* out);

} // namespace orvane::image
