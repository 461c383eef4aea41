/*
 * Builds per-axis tap tables clipped to the image, with weights packed in pairs, then resamples a
 * tile in blocks of output rows. BuildResampleAxis feeds VerticalTaps::Build and
 * HorizontalTaps::Build, and ResampleTileRows consumes both. For each block, every output row gets
 * a VerticalPass into `values` and a SpreadIntoPairs into slot r of the pair blocks. Each output
 * column then gets a HorizontalPass into `column`, which is copied into `out`. The tap tables must
 * be built before ResampleTileRows runs, and one scratch can be reused across calls on the same
 * thread.
 */
#include "image/TileResampler.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace orvane::image {

namespace {

/// Values after a vertical-pass row that the pair spreading may read; they
/// are kept at zero, which the padding pixel of an odd crop width relies on.
constexpr std::size_t kValuesTail = 16;

/// The taps of output pixel j of `axis` on crop indices [lo, hi).
template <typename Visit>
void ForEachTapInside(const ResampleAxis& axis, std::int32_t j, std::int64_t lo, std::int64_t hi, Visit visit)
{
    // The weights of output j are axis.weights[offsets[j], offsets[j+1]). Tap t sits at crop index
    // first[j] + (t - begin), so taps come in increasing index order, and taps outside [lo, hi)
    // are skipped and add nothing.
    const auto k = static_cast<std::size_t>(j);
    const std::int32_t begin = axis.offsets[k];
    const std::int32_t end = axis.offsets[k + 1];
    for (std::int32_t t = begin; t < end; ++t) {
        const std::int64_t at = static_cast<std::int64_t>(axis.first[k]) + (t - begin);
        if (at >= lo && at < hi) visit(at, axis.weights[static_cast<std::size_t>(t)]);
    }
}

} // namespace

void VerticalTaps::Build(const ResampleAxis& axis, std::int32_t originY, std::int32_t imageHeight)
{
    // m_offsets counts pairs and starts with a single 0, so Pairs(i) is offsets[i+1] - offsets[i],
    // and SourceRows indexes m_rows at twice the offset.
    m_offsets.assign(1, 0);
    m_rows.clear();
    m_weights.clear();
    // These bounds keep only the crop rows whose source row originY + at lies in [0, imageHeight).
    // For example, originY = -3 with 100 rows gives lo = 3 and hi = 103, so crop rows 0 to 2 are
    // dropped.
    const std::int64_t lo = -static_cast<std::int64_t>(originY);
    const std::int64_t hi = static_cast<std::int64_t>(imageHeight) - originY;
    std::vector<std::int32_t> rows;
    std::vector<std::int16_t> weights;
    for (std::int32_t i = 0; i < axis.outLength; ++i) {
        rows.clear();
        weights.clear();
        ForEachTapInside(axis, i, lo, hi, [&](std::int64_t at, std::int16_t w) {
            rows.push_back(static_cast<std::int32_t>(originY + at));
            weights.push_back(w);
        });
        // An odd tap count repeats the last row with weight 0, so the padding tap reads a real row
        // and adds nothing. For example, 5 taps become 6 rows in 3 pairs.
        if (rows.size() % 2 != 0) {
            rows.push_back(rows.back());
            weights.push_back(0);
        }
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
        for (std::size_t t = 0; t < weights.size(); t += 2)
            m_weights.push_back(detail::PackWeightPair(weights[t], weights[t + 1]));
        // An entry is pushed even when no tap survives. Pairs(i) is then 0, and ResampleTileRows
        // writes a zero row.
        m_offsets.push_back(m_weights.size());
    }
}

void HorizontalTaps::Build(const ResampleAxis& axis, std::int32_t from, std::int32_t to)
{
    m_from = from;
    // Clamping keeps To() - From() from going negative.
    m_to = std::max(from, to);
    // Columns with no tap inside keep first pair 0 and a pair count of 0.
    m_firstPair.assign(static_cast<std::size_t>(axis.outLength), 0);
    m_offsets.assign(1, 0);
    m_weights.clear();
    std::vector<std::int16_t> weights;
    for (std::int32_t j = 0; j < axis.outLength; ++j) {
        weights.clear();
        std::int64_t start = -1;
        ForEachTapInside(axis, j, m_from, m_to, [&](std::int64_t at, std::int16_t w) {
            // The first visited tap has the lowest index, and start is measured from m_from.
            if (start < 0) start = at - m_from;
            weights.push_back(w);
        });
        if (!weights.empty()) {
            // Pairs begin at even columns (from `from`): a tap list that
            // begins at an odd one gets a zero weight in front, and an odd
            // count one behind. Both fall on columns of the crop inside the
            // image or on the zero padding pixel after an odd width.
            if (start % 2 != 0) {
                weights.insert(weights.begin(), std::int16_t{0});
                --start;
            }
            if (weights.size() % 2 != 0) weights.push_back(0);
            // For example, start 5 gets a zero weight in front and becomes 4, so the first pair is
            // 2, covering crop columns from + 4 and from + 5.
            m_firstPair[static_cast<std::size_t>(j)] = static_cast<std::size_t>(start / 2);
            for (std::size_t t = 0; t < weights.size(); t += 2)
                m_weights.push_back(detail::PackWeightPair(weights[t], weights[t + 1]));
        }
        m_offsets.push_back(m_weights.size());
    }
}

// The sum mirrors the resizes in ResampleTileRows: values with their tail, the pair blocks plus
// one spare, 64 column bytes, and room for 2048 row pointers.
std::size_t TileResampleScratchBytes(std::int32_t cropWidth)
{
    // A negative width counts as 0 columns. cropWidth 5 gives 3 pairs plus 1 spare.
    const auto columns = static_cast<std::size_t>(std::max(cropWidth, 0));
    const std::size_t pairs = (columns + 1) / 2 + 1;
    return (3 * columns + kValuesTail) * sizeof(std::int16_t) + pairs * detail::kPairStride * sizeof(std::int16_t) +
           64 + 2 * 1024 * sizeof(void*);
}

void ResampleTileRows(SimdLevel level, const SourceRows& src, std::int32_t originX, const VerticalTaps& vertical,
                      const HorizontalTaps& horizontal, std::int32_t rowBegin, std::int32_t rowEnd, std::uint8_t* out,
                      TileResampleScratch& scratch)
{
    assert(0 <= rowBegin && rowBegin <= rowEnd && rowEnd <= vertical.OutputRows());
    const std::int32_t outW = horizontal.OutputColumns();
    const std::size_t outStride = static_cast<std::size_t>(outW) * 3;
    const auto columns = static_cast<std::size_t>(horizontal.To() - horizontal.From());
    // When no crop column lies inside the image or there is no output column, the requested rows
    // are zeroed, which is black. With outW 0 the stride is 0 and nothing is written.
    if (columns == 0 || outW == 0) {
        std::memset(out + outStride * static_cast<std::size_t>(rowBegin), 0,
                    outStride * static_cast<std::size_t>(rowEnd - rowBegin));
        return;
    }
    const std::size_t valueCount = 3 * columns;
    const std::size_t pairCount = (columns + 1) / 2;
    // Buffers only grow, so a later, narrower crop reuses them without allocating.
    if (scratch.values.size() < valueCount + kValuesTail) scratch.values.resize(valueCount + kValuesTail);
    // Pair blocks are read whole by the vector loads: they start zeroed.
    if (scratch.pairs.size() < (pairCount + 1) * detail::kPairStride)
        scratch.pairs.resize((pairCount + 1) * detail::kPairStride);
    // The 64 bytes hold a block's column plus the extra byte read by the four-byte copy of its
    // last row.
    if (scratch.column.size() < 64) scratch.column.resize(64);
    std::int16_t* values = scratch.values.data();
    std::int16_t* pairs = scratch.pairs.data();
    std::uint8_t* column = scratch.column.data();
    // The tail is re-zeroed on every call because a wider earlier crop may have left data there,
    // and the padding pixel depends on it being zero.
    std::fill_n(values + valueCount, kValuesTail, std::int16_t{0});

    // This is the byte of source column originX + from. Summing in 64 bits avoids int32 overflow.
    const auto byteOffset = static_cast<std::size_t>(static_cast<std::int64_t>(originX) + horizontal.From()) * 3;
    for (std::int32_t block = rowBegin; block < rowEnd; block += detail::kPairRows) {
        // The last block may hold fewer than kPairRows rows.
        const std::int32_t rows = std::min(rowEnd - block, detail::kPairRows);
        for (std::int32_t r = 0; r < rows; ++r) {
            const std::int32_t i = block + r;
            const std::size_t taps = 2 * vertical.Pairs(i);
            // A row with no tap inside the image is still spread, as zeros, so its pair slot is
            // defined.
            if (taps == 0) {
                std::fill_n(values, valueCount, std::int16_t{0});
            } else {
                scratch.rowPointers.resize(taps);
                const std::int32_t* sourceRows = vertical.SourceRows(i);
                // Every pointer starts at crop column `from` of its source row.
                for (std::size_t t = 0; t < taps; ++t) scratch.rowPointers[t] = src.Row(sourceRows[t]) + byteOffset;
                detail::VerticalPass(level, scratch.rowPointers.data(), vertical.Weights(i), taps / 2, valueCount,
                                     values);
            }
            detail::SpreadIntoPairs(level, values, columns, static_cast<std::size_t>(r), pairs);
        }

        const auto blockRows = static_cast<std::size_t>(rows);
        std::uint8_t* rowStart = out + outStride * static_cast<std::size_t>(block);
        for (std::int32_t j = 0; j < outW; ++j) {
            const std::size_t taps = horizontal.Pairs(j);
            // An output column with no taps becomes black bytes.
            if (taps == 0) std::fill_n(column, 3 * blockRows, std::uint8_t{0});
            else
                detail::HorizontalPass(level, pairs, horizontal.FirstPair(j), horizontal.Weights(j), taps, blockRows,
                                       column);
            // Four bytes a pixel, the fourth landing where the next column
            // goes (written after this one); the last column moves three.
            std::uint8_t* dst = rowStart + static_cast<std::size_t>(j) * 3;
            // The fourth byte is overwritten when column j + 1 is copied. The last column copies
            // only three bytes, so nothing lands past its pixel.
            if (j + 1 < outW) {
                for (std::size_t r = 0; r < blockRows; ++r, dst += outStride) std::memcpy(dst, column + 3 * r, 4);
            } else {
                for (std::size_t r = 0; r < blockRows; ++r, dst += outStride) std::memcpy(dst, column + 3 * r, 3);
            }
        }
    }
}

void ResampleCropByTileRows(SimdLevel level, const RgbImage& src, std::int32_t originX, std::int32_t originY,
                            std::int32_t cropW, std::int32_t cropH, std::int32_t outW, std::int32_t outH,
                            std::uint8_t* out)
{
    ResampleAxis across;
    ResampleAxis down;
    BuildResampleAxis(cropW, outW, across);
    BuildResampleAxis(cropH, outH, down);
    VerticalTaps vertical;
    vertical.Build(down, originY, src.Height());
    // Only crop columns whose source column lies in [0, width) are kept. originX -2 with width 10
    // and cropW 8 gives from 2 and to 8. originX 15 gives to 0, so the tile comes out black.
    const std::int64_t from = std::clamp<std::int64_t>(-static_cast<std::int64_t>(originX), 0, cropW);
    const std::int64_t to = std::clamp<std::int64_t>(static_cast<std::int64_t>(src.Width()) - originX, from, cropW);
    HorizontalTaps horizontal;
    horizontal.Build(across, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to));
    TileResampleScratch scratch;
    // Fresh scratch and all output rows, 0 to outH, are used in one call.
    ResampleTileRows(level, RowsOf(src), originX, vertical, horizontal, 0, outH, out, scratch);
}

} // namespace orvane::image
