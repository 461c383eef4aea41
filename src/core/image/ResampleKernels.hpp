#pragma once

// The inner loops of the tile resampler (TileResampler.hpp), in plain C++
// and for the x86-64 vector units: SSE2 (every x86-64 processor) and AVX2,
// chosen when the program starts by what the processor has. Every step is
// integer arithmetic on the same sums, so all of them give the same bytes.
// Processors of other architectures run the plain loops.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::image {

enum class SimdLevel {
    Portable, ///< plain C++
    Sse2,     ///< the x86-64 baseline
    Avx2,
};

/// "portable", "sse2", "avx2".
std::string_view SimdLevelName(SimdLevel level);
std::optional<SimdLevel> SimdLevelByName(std::string_view name);

/// Whether this processor (and this build) runs `level`.
bool SimdLevelSupported(SimdLevel level);

/// The level the resampler uses: the best one supported, unless the
/// environment variable ORVANE_SIMD names a lower supported one (for
/// benchmarks that compare them).
SimdLevel ActiveSimdLevel();

namespace detail {

/// Fractional bits kept by the vertical pass in its 16-bit result.
inline constexpr int kResampleMidBits = 6;

/// int16 values of one pixel pair in the horizontal pass's input: for each
/// of up to kPairRows output rows, (R0, R1, G0, G1, B0, B1) of the pair's two
/// pixels, then padding (room for the vector loads and stores).
inline constexpr int kPairRows = 16;
inline constexpr std::size_t kPairStride = 112;

/// Two neighbouring taps' weights as the kernels take them: `even` in the
/// low and `odd` in the high 16 bits.
inline std::int32_t PackWeightPair(std::int32_t even, std::int32_t odd)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(even)) |
                                     (static_cast<std::uint32_t>(static_cast<std::uint16_t>(odd)) << 16));
}

/// Vertical pass of one output row: dst[k] = (sum over pairs m of
/// wEven * rows[2m][k] + wOdd * rows[2m + 1][k], rounded) for k < length,
/// where weights[m] holds wEven in its low and wOdd in its high 16 bits.
void VerticalPass(SimdLevel level, const std::uint8_t* const* rows, const std::int32_t* weights, std::size_t pairs,
                  std::size_t length, std::int16_t* dst);

/// Moves one output row's vertical-pass values (`pixels` pixels of three
/// values each; the row is followed by at least 8 readable values, zero
/// beyond the pixels) into row `row` of the pixel-pair blocks at `pairs`.
void SpreadIntoPairs(SimdLevel level, const std::int16_t* values, std::size_t pixels, std::size_t row,
                     std::int16_t* pairs);

/// Horizontal pass of one output column over `rows` output rows: for each
/// row r and channel c, out[3r + c] = (sum over pairs m of the pair weights
/// (wEven, wOdd) times the values of pair firstPair + m, rounded, 0..255).
/// `weights` holds one int32 per pair: wEven in the low and wOdd in the
/// high 16 bits. Writes 3 * rows bytes, and may write up to 48.
void HorizontalPass(SimdLevel level, const std::int16_t* pairs, std::size_t firstPair, const std::int32_t* weights,
                    std::size_t pairCount, std::size_t rows, std::uint8_t* out);

} // namespace detail

} // namespace orvane::image
