/*
 * The inner loops of the two-pass Lanczos3 resampler, in plain C++, SSE2 and AVX2, and the choice
 * of which set runs. The vertical pass sums pairs of source rows byte by byte into 16-bit
 * fixed-point values. SpreadIntoPairs then regroups one row of those values into pair blocks of
 * kPairStride values, where pixels 2p and 2p+1 sit side by side per channel at offset 6 * row. The
 * horizontal pass sums weighted pair blocks into the 3 * rows bytes of one output column. Weights
 * arrive packed two per int32, with the even tap in the low half. pmaddwd gives the portable
 * loops' exact 32-bit sums, and saturating packs match their clamps, so every level gives the same
 * bytes. ActiveSimdLevel fixes the level once.
 */
#include "image/ResampleKernels.hpp"

#include "image/Lanczos3.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// Only x86-64 builds compile the SIMD kernels; elsewhere each dispatcher falls through to the
// plain loops and SimdLevelSupported reports only Portable.
#define ORVANE_X86_KERNELS 1
#else
#define ORVANE_X86_KERNELS 0
#endif

namespace orvane::image {

namespace {

// Fixed point as in Lanczos3.cpp: weights of kLanczosWeightBits fractional
// bits; the vertical pass keeps kResampleMidBits of them in 16 bits, the
// horizontal pass drops the rest. Both clamp as saturating packs do.
constexpr int kFirstShift = kLanczosWeightBits - detail::kResampleMidBits;
// Second-pass products carry the mid bits of the intermediate plus the weight bits. With 6 mid
// bits, a constant byte 200 and weights summing to 16384 give (3276800 + 128) >> 8 = 12800 = 200 *
// 64, then (12800 * 16384 + 2^19) >> 20 = 200 exactly.
constexpr int kSecondShift = kLanczosWeightBits + detail::kResampleMidBits;
// Adding half the divisor before the arithmetic shift rounds to nearest, with halves going up;
// negative sums still floor after the offset.
constexpr std::int32_t kFirstRound = 1 << (kFirstShift - 1);
constexpr std::int32_t kSecondRound = 1 << (kSecondShift - 1);

// The cast to int16 sign-extends, since Lanczos weights can be negative. pmaddwd multiplies the
// low word by the first of each interleaved pair, so the low half weighs row 2m or pixel 2p.
std::int32_t LowWeight(std::int32_t pair)
{
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(pair) & 0xFFFFu);
}
std::int32_t HighWeight(std::int32_t pair)
{
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(pair) >> 16);
}

// Negative lobes can push a sum below 0 or above 255 in fixed point, so the result is clamped to
// the int16 range, as _mm_packs_epi32 saturates.
std::int16_t FirstPassValue(std::int32_t acc)
{
    const std::int32_t v = (acc + kFirstRound) >> kFirstShift;
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

// Equal to _mm_packs_epi32 followed by _mm_packus_epi16: any value outside 0..255 ends at the
// nearer bound.
std::uint8_t SecondPassValue(std::int32_t acc)
{
    const std::int32_t v = (acc + kSecondRound) >> kSecondShift;
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255));
}

// ---- plain C++ ----------------------------------------------------------

void VerticalPortable(const std::uint8_t* const* rows, const std::int32_t* weights, std::size_t pairs, std::size_t from,
                      std::size_t length, std::int16_t* dst)
{
    // Starting at `from` lets VerticalSse2 hand its short tail to this loop without redoing the
    // values before it.
    for (std::size_t k = from; k < length; ++k) {
        std::int32_t acc = 0;
        // Each m covers two source rows with one packed weight pair, so rows holds 2 * pairs
        // pointers.
        for (std::size_t m = 0; m < pairs; ++m)
            acc += LowWeight(weights[m]) * rows[2 * m][k] + HighWeight(weights[m]) * rows[2 * m + 1][k];
        dst[k] = FirstPassValue(acc);
    }
}

void SpreadPortable(const std::int16_t* values, std::size_t pixels, std::size_t row, std::int16_t* pairs)
{
    // Pixels are rounded up to whole pairs: 5 pixels give 3 pairs, and the last pair takes its
    // second three values from just after the fifth pixel.
    const std::size_t pairCount = (pixels + 1) / 2;
    for (std::size_t p = 0; p < pairCount; ++p) {
        const std::int16_t* v = values + 6 * p;
        // Block p holds six values for every row of the pass, so the horizontal pass finds one
        // row's pair at 6 * row inside it.
        std::int16_t* d = pairs + p * detail::kPairStride + 6 * row;
        d[0] = v[0];
        d[1] = v[3];
        d[2] = v[1];
        d[3] = v[4];
        d[4] = v[2];
        d[5] = v[5];
    }
}

void HorizontalPortable(const std::int16_t* pairs, std::size_t firstPair, const std::int32_t* weights,
                        std::size_t pairCount, std::size_t rows, std::uint8_t* out)
{
    // Output q is channel q % 3 of output row q / 3 in this column; block[2q] and block[2q + 1]
    // hold that channel of the pair's two pixels.
    for (std::size_t q = 0; q < 3 * rows; ++q) {
        std::int32_t acc = 0;
        for (std::size_t m = 0; m < pairCount; ++m) {
            const std::int16_t* block = pairs + (firstPair + m) * detail::kPairStride;
            acc += LowWeight(weights[m]) * block[2 * q] + HighWeight(weights[m]) * block[2 * q + 1];
        }
        out[q] = SecondPassValue(acc);
    }
}

#if ORVANE_X86_KERNELS

// ---- SSE2 ---------------------------------------------------------------

// Two taps at a time: the bytes of rows 2m and 2m+1 are interleaved, widened
// to 16 bits and multiplied by the weight pair with pmaddwd, which yields
// exactly w0 * a + w1 * b per value in 32 bits: the portable loop's sum.
void VerticalBlockSse2(const std::uint8_t* const* rows, const std::int32_t* weights, std::size_t pairs, std::size_t k,
                       std::int16_t* dst)
{
    // Eight accumulators of four 32-bit sums cover the 32 bytes of one block.
    const __m128i zero = _mm_setzero_si128();
    __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    __m128i acc4 = zero, acc5 = zero, acc6 = zero, acc7 = zero;
    for (std::size_t m = 0; m < pairs; ++m) {
        const __m128i w = _mm_set1_epi32(weights[m]);
        const std::uint8_t* ra = rows[2 * m] + k;
        const std::uint8_t* rb = rows[2 * m + 1] + k;
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + 16));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + 16));
        // Interleaving a with b byte by byte, then with zero, leaves the 16-bit words a_k, b_k
        // side by side, which is what pmaddwd pairs with the weight pair. acc0..acc3 end up
        // holding values 0..15 and acc4..acc7 values 16..31.
        const __m128i lo0 = _mm_unpacklo_epi8(a0, b0);
        const __m128i hi0 = _mm_unpackhi_epi8(a0, b0);
        const __m128i lo1 = _mm_unpacklo_epi8(a1, b1);
        const __m128i hi1 = _mm_unpackhi_epi8(a1, b1);
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo0, zero), w));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo0, zero), w));
        acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi0, zero), w));
        acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi0, zero), w));
        acc4 = _mm_add_epi32(acc4, _mm_madd_epi16(_mm_unpacklo_epi8(lo1, zero), w));
        acc5 = _mm_add_epi32(acc5, _mm_madd_epi16(_mm_unpackhi_epi8(lo1, zero), w));
        acc6 = _mm_add_epi32(acc6, _mm_madd_epi16(_mm_unpacklo_epi8(hi1, zero), w));
        acc7 = _mm_add_epi32(acc7, _mm_madd_epi16(_mm_unpackhi_epi8(hi1, zero), w));
    }
    const __m128i round = _mm_set1_epi32(kFirstRound);
    const auto finish = [&](__m128i lo, __m128i hi) {
        lo = _mm_srai_epi32(_mm_add_epi32(lo, round), kFirstShift);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, round), kFirstShift);
        return _mm_packs_epi32(lo, hi); // saturates: the clamp of FirstPassValue
    };
    // Four unaligned 16-byte stores write values k .. k + 31.
    __m128i* d = reinterpret_cast<__m128i*>(dst + k);
    _mm_storeu_si128(d, finish(acc0, acc1));
    _mm_storeu_si128(d + 1, finish(acc2, acc3));
    _mm_storeu_si128(d + 2, finish(acc4, acc5));
    _mm_storeu_si128(d + 3, finish(acc6, acc7));
}

void VerticalSse2(const std::uint8_t* const* rows, const std::int32_t* weights, std::size_t pairs, std::size_t length,
                  std::int16_t* dst)
{
    std::size_t k = 0;
    // With length 70, blocks start at 0 and 32. k = 64 is left, so the final block starts at 38,
    // covering 38..69 and recomputing 38..63.
    for (; k + 32 <= length; k += 32) VerticalBlockSse2(rows, weights, pairs, k, dst);
    // A source row may end right after its last value, so the tail is not
    // read wide past it: a last block ending exactly at the end recomputes a
    // few values (to the same result), and a row shorter than a block runs
    // the plain loop.
    if (k < length) {
        if (length >= 32) VerticalBlockSse2(rows, weights, pairs, length - 32, dst);
        else VerticalPortable(rows, weights, pairs, k, length, dst);
    }
}

// Pixels 2p and 2p+1 are the six values v0..v5 = (R0 G0 B0 R1 G1 B1); the
// pair block wants (R0 R1 G0 G1 B0 B1): v interleaved with itself shifted
// by three values. The store writes eight values, the last two into the
// next row's place (written after this one) or the block's padding.
void SpreadSse2(const std::int16_t* values, std::size_t pixels, std::size_t row, std::int16_t* pairs)
{
    const std::size_t pairCount = (pixels + 1) / 2;
    std::int16_t* d = pairs + 6 * row;
    for (std::size_t p = 0; p < pairCount; ++p, d += detail::kPairStride) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 6 * p));
        // Shifting v right by six bytes gives v3 v4 v5 v6 ...; interleaving the low words with v
        // gives v0 v3 v1 v4 v2 v5, followed by v3 v6 as the spill.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(v, _mm_srli_si128(v, 6)));
    }
}

/// Outputs [8 * first, 8 * (first + count)) of one column, four per register.
template <int kCount>
void HorizontalChunkSse2(const std::int16_t* pairs, std::size_t firstPair, const std::int32_t* weights,
                         std::size_t pairCount, std::size_t first, std::uint8_t* out)
{
    // Each group of eight outputs needs two registers of four sums and reads 16 values of a block,
    // hence the offset 16 * first.
    __m128i acc[2 * kCount];
    for (auto& a : acc) a = _mm_setzero_si128();
    const std::int16_t* block = pairs + firstPair * detail::kPairStride + 16 * first;
    for (std::size_t m = 0; m < pairCount; ++m, block += detail::kPairStride) {
        const __m128i w = _mm_set1_epi32(weights[m]);
        for (int v = 0; v < 2 * kCount; ++v)
            acc[v] = _mm_add_epi32(acc[v],
                                   _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * v)), w));
    }
    const __m128i round = _mm_set1_epi32(kSecondRound);
    for (int v = 0; v < 2 * kCount; ++v) acc[v] = _mm_srai_epi32(_mm_add_epi32(acc[v], round), kSecondShift);
    for (int v = 0; v < kCount; ++v) {
        // Signed saturation to 16 bits, then unsigned saturation to bytes, gives SecondPassValue's
        // 0..255 clamp. The 64-bit store writes the group's eight bytes.
        const __m128i words = _mm_packs_epi32(acc[2 * v], acc[2 * v + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * (first + static_cast<std::size_t>(v))),
                         _mm_packus_epi16(words, words));
    }
}

void HorizontalSse2(const std::int16_t* pairs, std::size_t firstPair, const std::int32_t* weights,
                    std::size_t pairCount, std::size_t rows, std::uint8_t* out)
{
    // Eight outputs per step of a chunk; three chunks of up to 16 keep the
    // accumulators in registers.
    const std::size_t eights = (3 * rows + 7) / 8;
    for (std::size_t first = 0; first < eights; first += 2) {
        if (eights - first >= 2) HorizontalChunkSse2<2>(pairs, firstPair, weights, pairCount, first, out);
        else HorizontalChunkSse2<1>(pairs, firstPair, weights, pairCount, first, out);
    }
}

// ---- AVX2 ---------------------------------------------------------------
//
// The same sums sixteen values at a time. Rows are widened with vpmovzxbw,
// which keeps the values in order across the two 128-bit lanes; the
// unpacks and packs work within lanes and undo each other.

__attribute__((target("avx2"))) void VerticalBlockAvx2(const std::uint8_t* const* rows, const std::int32_t* weights,
                                                       std::size_t pairs, std::size_t k, std::int16_t* dst)
{
    // Four 256-bit accumulators of eight sums each cover the 32 values of a block.
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    __m256i acc2 = _mm256_setzero_si256(), acc3 = _mm256_setzero_si256();
    for (std::size_t m = 0; m < pairs; ++m) {
        const __m256i w = _mm256_set1_epi32(weights[m]);
        const std::uint8_t* ra = rows[2 * m] + k;
        const std::uint8_t* rb = rows[2 * m + 1] + k;
        // Zero-extension keeps the 16 bytes in order across both lanes, so lane 0 gets values 0..7
        // and lane 1 gets 8..15.
        const __m256i a0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ra)));
        const __m256i b0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rb)));
        const __m256i a1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + 16)));
        const __m256i b1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + 16)));
        // Lane 0 holds values 0..7, lane 1 values 8..15 of each half.
        acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), w)); // 0-3 | 8-11
        acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), w)); // 4-7 | 12-15
        acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), w));
        acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), w));
    }
    const __m256i round = _mm256_set1_epi32(kFirstRound);
    acc0 = _mm256_srai_epi32(_mm256_add_epi32(acc0, round), kFirstShift);
    acc1 = _mm256_srai_epi32(_mm256_add_epi32(acc1, round), kFirstShift);
    acc2 = _mm256_srai_epi32(_mm256_add_epi32(acc2, round), kFirstShift);
    acc3 = _mm256_srai_epi32(_mm256_add_epi32(acc3, round), kFirstShift);
    // Within each lane: 0-3 then 4-7 (lane 0), 8-11 then 12-15 (lane 1).
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), _mm256_packs_epi32(acc0, acc1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 16), _mm256_packs_epi32(acc2, acc3));
}

__attribute__((target("avx2"))) void VerticalAvx2(const std::uint8_t* const* rows, const std::int32_t* weights,
                                                  std::size_t pairs, std::size_t length, std::int16_t* dst)
{
    if (length < 32) {
        VerticalSse2(rows, weights, pairs, length, dst);
        return;
    }
    std::size_t k = 0;
    for (; k + 32 <= length; k += 32) VerticalBlockAvx2(rows, weights, pairs, k, dst);
    // A row shorter than 32 was sent to VerticalSse2 above, so this final overlapping block never
    // starts before the row.
    if (k < length) VerticalBlockAvx2(rows, weights, pairs, length - 32, dst); // as in VerticalSse2
}

// One register holds eight sums, which is one group of eight outputs; HorizontalAvx2 always starts
// at group 0.
template <int kCount>
__attribute__((target("avx2"))) void HorizontalChunkAvx2(const std::int16_t* pairs, std::size_t firstPair,
                                                         const std::int32_t* weights, std::size_t pairCount,
                                                         std::size_t first, std::uint8_t* out)
{
    __m256i acc[kCount];
    for (auto& a : acc) a = _mm256_setzero_si256();
    const std::int16_t* block = pairs + firstPair * detail::kPairStride + 16 * first;
    for (std::size_t m = 0; m < pairCount; ++m, block += detail::kPairStride) {
        const __m256i w = _mm256_set1_epi32(weights[m]);
        for (int v = 0; v < kCount; ++v)
            acc[v] = _mm256_add_epi32(
                acc[v], _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16 * v)), w));
    }
    const __m256i round = _mm256_set1_epi32(kSecondRound);
    for (int v = 0; v < kCount; ++v) acc[v] = _mm256_srai_epi32(_mm256_add_epi32(acc[v], round), kSecondShift);
    // Eight outputs per register; the packs work within 128-bit lanes, and
    // the 64-bit permutes put the pieces back in order.
    for (int v = 0; v < kCount; v += 2) {
        // An odd count packs the last register with itself, so the upper eight bytes of that store
        // repeat the lower eight.
        const __m256i next = v + 1 < kCount ? acc[v + 1] : acc[v];
        // Packing within lanes gives the quarters [v 0-3, next 0-3 | v 4-7, next 4-7]. The
        // selector 0xD8 takes quarters 0, 2, 1, 3, so v's eight outputs come before next's.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(acc[v], next), 0xD8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (first + static_cast<std::size_t>(v))), bytes);
    }
}

__attribute__((target("avx2"))) void HorizontalAvx2(const std::int16_t* pairs, std::size_t firstPair,
                                                    const std::int32_t* weights, std::size_t pairCount,
                                                    std::size_t rows, std::uint8_t* out)
{
    // Groups of eight outputs: rows = 16 gives 48 outputs and six groups, which the default case
    // takes as one chunk of six registers.
    switch ((3 * rows + 7) / 8) {
    case 1: HorizontalChunkAvx2<1>(pairs, firstPair, weights, pairCount, 0, out); break;
    case 2: HorizontalChunkAvx2<2>(pairs, firstPair, weights, pairCount, 0, out); break;
    case 3: HorizontalChunkAvx2<3>(pairs, firstPair, weights, pairCount, 0, out); break;
    case 4: HorizontalChunkAvx2<4>(pairs, firstPair, weights, pairCount, 0, out); break;
    case 5: HorizontalChunkAvx2<5>(pairs, firstPair, weights, pairCount, 0, out); break;
    default: HorizontalChunkAvx2<6>(pairs, firstPair, weights, pairCount, 0, out); break;
    }
}

#endif // ORVANE_X86_KERNELS

// Starts from the best level this CPU supports. ORVANE_SIMD can then only lower it, by the enum's
// integer order: "sse2" on an AVX2 machine gives Sse2, while "avx2" on an SSE2-only machine, or an
// unknown name, leaves it unchanged.
SimdLevel DetectSimdLevel()
{
    SimdLevel best = SimdLevel::Portable;
    for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2})
        if (SimdLevelSupported(level)) best = level;
    if (const char* asked = std::getenv("ORVANE_SIMD")) {
        const auto level = SimdLevelByName(asked);
        if (level && SimdLevelSupported(*level) && static_cast<int>(*level) < static_cast<int>(best)) best = *level;
    }
    return best;
}

} // namespace

std::string_view SimdLevelName(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Portable: return "portable";
    case SimdLevel::Sse2: return "sse2";
    case SimdLevel::Avx2: return "avx2";
    }
    // Reached only for a value outside the three enumerators.
    return "portable";
}

// Matches the exact lower-case names from SimdLevelName; any other spelling gives nullopt.
std::optional<SimdLevel> SimdLevelByName(std::string_view name)
{
    for (const SimdLevel level : {SimdLevel::Portable, SimdLevel::Sse2, SimdLevel::Avx2})
        if (name == SimdLevelName(level)) return level;
    return std::nullopt;
}

bool SimdLevelSupported(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Portable: return true;
#if ORVANE_X86_KERNELS
    // Asked of the running CPU, so a binary built for x86-64 still falls back on a processor
    // without AVX2.
    case SimdLevel::Sse2: return __builtin_cpu_supports("sse2");
    case SimdLevel::Avx2: return __builtin_cpu_supports("avx2");
#else
    case SimdLevel::Sse2:
    case SimdLevel::Avx2: return false;
#endif
    }
    return false;
}

SimdLevel ActiveSimdLevel()
{
    // A function-local static is initialised once, even with several threads calling, so the
    // environment is read only on the first call.
    static const SimdLevel level = DetectSimdLevel();
    return level;
}

namespace detail {

// Every level writes all `length` values of dst.
void VerticalPass(SimdLevel level, const std::uint8_t* const* rows, const std::int32_t* weights, std::size_t pairs,
                  std::size_t length, std::int16_t* dst)
{
#if ORVANE_X86_KERNELS
    if (level == SimdLevel::Avx2) return VerticalAvx2(rows, weights, pairs, length, dst);
    if (level == SimdLevel::Sse2) return VerticalSse2(rows, weights, pairs, length, dst);
#endif
    (void)level;
    VerticalPortable(rows, weights, pairs, 0, length, dst);
}

void SpreadIntoPairs(SimdLevel level, const std::int16_t* values, std::size_t pixels, std::size_t row,
                     std::int16_t* pairs)
{
#if ORVANE_X86_KERNELS
    // There is no AVX2 spread; both SIMD levels use the SSE2 one, whose result matches the plain
    // loop.
    if (level != SimdLevel::Portable) return SpreadSse2(values, pixels, row, pairs);
#endif
    (void)level;
    SpreadPortable(values, pixels, row, pairs);
}

void HorizontalPass(SimdLevel level, const std::int16_t* pairs, std::size_t firstPair, const std::int32_t* weights,
                    std::size_t pairCount, std::size_t rows, std::uint8_t* out)
{
#if ORVANE_X86_KERNELS
    if (level == SimdLevel::Avx2) return HorizontalAvx2(pairs, firstPair, weights, pairCount, rows, out);
    if (level == SimdLevel::Sse2) return HorizontalSse2(pairs, firstPair, weights, pairCount, rows, out);
#endif
    (void)level;
    HorizontalPortable(pairs, firstPair, weights, pairCount, rows, out);
}

} // namespace detail

} // namespace orvane::image
