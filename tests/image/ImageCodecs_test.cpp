/*
 * Checks the image decoders, the streaming row readers, extension lookup and the JPEG and PNG
 * encoders against tables of generated files. Each table drives a parameterised gtest suite.
 * Decode rows build a file, decode it and compare every pixel with an expected function within a
 * tolerance. The same rows are also streamed through OpenMapImageRows with one and three threads,
 * and the result must match the whole decode byte for byte. Other tables pin exact error texts,
 * probe pixel limits and cut or damaged files, and check that encoders give identical bytes across
 * threads. Each decode runs with stderr captured and must leave it empty, so libraries may report
 * only through Error.
 */
#include "image/ImageCodecs.hpp"
#include "image/ImageRows.hpp"

#include "support/CaseName.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace orvane::image {
namespace {

using namespace orvane::test;

/// Failure messages name a table row rather than dumping its bytes.
template <class Row>
    requires requires(const Row& r)
    {
        r.name;
    }
// The constraint makes this overload apply to every case struct in this file, since each has a
// name member. gtest finds it by argument-dependent lookup because it sits in the same namespace
// as those structs.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// ---- patterns for single rows ------------------------------------------------

/// CMYK ink from a colour: no black ink except where the pattern adds some.
unsigned CmykSample(int x, int y, int c)
{
    // Channels 0 to 2 are the inks that leave the Smooth colour, 255 minus each channel. Channel 3
    // is black ink growing with x: at x = 10 it is 20, and at the widest CMYK case, 37 pixels, it
    // stays under 74.
    const Rgb v = Smooth(x, y);
    return c == 0 ? 255u - v.r : c == 1 ? 255u - v.g : c == 2 ? 255u - v.b : unsigned(x * 2);
}

/// libtiff's RGBA conversion of CMYK: each channel times (255 - K), cut.
Rgb CmykAsRgb(int x, int y)
{
    const Rgb v = Smooth(x, y);
    // k is the light left after the black ink. The product with each colour channel is divided
    // with truncation. For example, v.r = 200 at x = 10 gives k = 235 and 200 * 235 / 255 = 184.
    const int k = 255 - x * 2;
    return {U8(v.r * k / 255), U8(v.g * k / 255), U8(v.b * k / 255)};
}

/// Adobe CMYK is stored inverted: 255 is no ink.
unsigned AdobeCmykSample(int x, int y, int c)
{
    // Inverted storage means the colour channels carry the Smooth sample itself. K carries 255 -
    // x, which is x units of ink.
    return c < 3 ? SmoothSample(x, y, c) : 255u - unsigned(x);
}

Rgb AdobeCmykAsRgb(int x, int y)
{
    const Rgb v = Smooth(x, y);
    const int k = 255 - x;
    // Unlike CmykAsRgb, this rounds with +127. For v.r = 30 at x = 45, k = 210: truncation gives
    // 6300 / 255 = 24, while (6300 + 127) / 255 = 25.
    return {U8((v.r * k + 127) / 255), U8((v.g * k + 127) / 255), U8((v.b * k + 127) / 255)};
}

Rgb SmoothLuma(int x, int y)
{
    const Rgb v = Smooth(x, y);
    // Rec. 601 luma weights, rounded by adding 0.5 before the cast. For (100, 200, 50): 29.9 +
    // 117.4 + 5.7 = 153.0, giving grey 153 in all three channels.
    const auto l = U8(static_cast<int>(0.299 * v.r + 0.587 * v.g + 0.114 * v.b + 0.5));
    return {l, l, l};
}

// The two entries of the 1-bit BMP palette.
const Rgb kTwoColours[2] = {{10, 20, 30}, {200, 150, 100}};

Rgb Bmp1Expected(int x, int y)
{
    // The index equals x * (y + 1) mod 2, which is 1 only for odd x on even y. For example, (3, 2)
    // gives 9 % 2 = 1 and the second colour.
    return kTwoColours[(x * y + x) % 2];
}

/// 20 colours in the table, indices up to 23 in the pixels: the rest are black.
Rgb Bmp8Palette(int i)
{
    // Defined for i from 0 to 19, where 255 - i * 10 stays at 65 or above.
    return {U8(i * 10), U8(255 - i * 10), U8(i * 3)};
}
int Bmp8Index(int x, int y)
{
    // Indices run to 23 while the table holds 20 entries. For example, x = 8, y = 4 gives 20, an
    // index past the table.
    return (x + 3 * y) % 24;
}
Rgb Bmp8Expected(int x, int y)
{
    const int i = Bmp8Index(x, y);
    // Any index past the 20 table entries must decode as black rather than reading beyond the
    // table.
    return i < 20 ? Bmp8Palette(i) : Rgb{0, 0, 0};
}
BmpLayout Bmp8(bool topDown)
{
    BmpLayout s;
    s.bpp = 8;
    // A negative BMP height declares top-down row order.
    s.height = topDown ? -7 : 7;
    // With coloursUsed at 20, the table is shorter than the 256 entries an 8-bit file may have.
    // The decoder has to size the table from this field.
    s.coloursUsed = 20;
    for (int i = 0; i < 20; ++i) s.palette.push_back(Bmp8Palette(i));
    // The same topDown flag goes to BmpRows as to the height's sign, so the stored row order
    // agrees with the header.
    s.pixels = BmpRows(13, 7, 8, topDown, [](int x, int y) { return static_cast<std::uint32_t>(Bmp8Index(x, y)); });
    return s;
}

// 16-bit fields, 5 bits each unless 565.
int Field5(int x, int y, int c)
{
    // Each field stays in 0 to 31 by the modulus, so it fits five bits.
    return c == 0 ? (x + y) % 32 : c == 1 ? (x * 3) % 32 : (y * 5 + x) % 32;
}
Rgb Bmp555Expected(int x, int y)
{
    // Five-bit values are widened to eight with rounding: 31 becomes (7905 + 15) / 31 = 255, and
    // 16 becomes 4095 / 31 = 132.
    auto s = [&](int c) { return U8((Field5(x, y, c) * 255 + 15) / 31); };
    return {s(0), s(1), s(2)};
}
Rgb Bmp565Expected(int x, int y)
{
    // Green here has six bits, 0 to 63. It is widened with (g6 * 255 + 31) / 63: 63 becomes 255
    // and 32 becomes 8191 / 63 = 130.
    const int g6 = (x * 5 + y) % 64;
    return {U8((Field5(x, y, 0) * 255 + 15) / 31), U8((g6 * 255 + 31) / 63), U8((Field5(x, y, 2) * 255 + 15) / 31)};
}

// RLE8, 6 x 4, palette entries 0..5. Bottom row first:
//   row 0: run 3 × 1, literal 2 3 4, end of line
//   row 1: run 2 × 5, delta (2, 0), run 2 × 1, end of line
//   row 2: delta (3, 1): skips the rest of row 2 and three pixels of row 3
//   row 3: run 3 × 4, end of bitmap
const Bytes kRle8Stream = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 2, 0, 2, 1, 0, 0, 0, 2, 3, 1, 3, 4, 0, 1};
// Indexed [y][x] with y = 0 as the top image row, so stream row 0 (1 1 1 2 3 4) is the last line
// here. Pixels skipped by a delta are index 0.
const int kRle8Indices[4][6] = {{0, 0, 0, 4, 4, 4}, {0, 0, 0, 0, 0, 0}, {5, 5, 0, 0, 1, 1}, {1, 1, 1, 2, 3, 4}};
Rgb Rle8Expected(int x, int y)
{
    return kPalette[kRle8Indices[y][x] + 2]; // palette entry i is kPalette[i + 2]
}

// RLE4, 5 x 2. Row 0: run of 5 alternating 1, 2; end of line. Row 1:
// literal 3 4 5 (two bytes), run 2 × 7, end of bitmap.
const Bytes kRle4Stream = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x77, 0, 1};
// Line [1] is stream row 0, the alternating run 1 2 1 2 1. Line [0] is the literal 3 4 5 followed
// by the run of two 7s.
const int kRle4Indices[2][5] = {{3, 4, 5, 7, 7}, {1, 2, 1, 2, 1}};
Rgb Rle4Expected(int x, int y)
{
    return kPalette[kRle4Indices[y][x] + 2];
}

std::vector<Rgb> ShiftedPalette(int count)
{
    std::vector<Rgb> p;
    // Entry i is kPalette[i + 2], the same offset Rle8Expected and Rle4Expected add to each index.
    for (int i = 0; i < count; ++i) p.push_back(kPalette[i + 2]);
    return p;
}

// ---- decoding round trips ----------------------------------------------------------

struct DecodeCase {
    const char* name;
    ImageType type;
    // Builds the encoded file. Each test calls it afresh, so no test shares bytes with another.
    Bytes (*make)();
    // The size the decoded image must have. This can differ from a header field, as in
    // gif_frame_larger_than_screen, where a 4 x 4 screen still decodes to 13 x 7.
    int width, height;
    // The colour the decoder must give at (x, y). It is compared channel by channel with the
    // tolerance below.
    Rgb (*expected)(int x, int y);
    int tolerance; // largest channel difference allowed
};

const DecodeCase kDecodeCases[] = {
    // PNG: every colour type and depth ends as 8-bit RGB; alpha and tRNS are dropped.
    {"png_rgb8", ImageType::Png, [] { return PngFile({.sample = RgbSample}); }, 13, 7, Colour, 0},
    {"png_rgba8_alpha_dropped", ImageType::Png,
     [] { return PngFile({.colourType = PNG_COLOR_TYPE_RGB_ALPHA, .sample = RgbSample}); }, 13, 7, Colour, 0},
    {"png_rgb16_high_byte", ImageType::Png,
     [] {
         // Sixteen-bit samples whose high byte is the 8-bit test colour and whose low byte varies
         // with x. The expected pixels come from the high byte alone.
         return PngFile(
             {.depth = 16, .sample = [](int x, int y, int c) { return RgbSample(x, y, c) << 8 | U8(x * 31); }});
     },
     13, 7, Colour, 0},
    {"png_grey1", ImageType::Png,
     [] {
         // A 1-bit checkerboard. Sample 1 must become white, 255, and 0 must become black.
         return PngFile({.colourType = PNG_COLOR_TYPE_GRAY, .depth = 1, .sample = [](int x, int y, int) {
                             return unsigned((x + y) % 2);
                         }});
     },
     13, 7,
     [](int x, int y) {
         return (x + y) % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
     },
     0},
    {"png_grey8", ImageType::Png,
     [] {
         return PngFile({.colourType = PNG_COLOR_TYPE_GRAY,
                         .sample = [](int x, int y, int) { return unsigned(GreyLevel(x, y)); }});
     },
     13, 7, Grey, 0},
    {"png_grey_alpha8", ImageType::Png,
     [] {
         // The alpha channel holds 7, almost transparent, yet the expected grey is unchanged.
         // Alpha is dropped, not blended with a background.
         return PngFile({.colourType = PNG_COLOR_TYPE_GRAY_ALPHA,
                         .sample = [](int x, int y, int c) { return c == 0 ? unsigned(GreyLevel(x, y)) : 7u; }});
     },
     13, 7, Grey, 0},
    {"png_palette4_with_trns", ImageType::Png,
     [] {
         // Transparency entries for the first four palette colours are present but play no part in
         // the expected colours.
         return PngFile({.colourType = PNG_COLOR_TYPE_PALETTE,
                         .depth = 4,
                         .palette = PaletteVector(),
                         .transparency = {0, 128, 255, 0},
                         .sample = [](int x, int y, int) { return unsigned(PaletteIndex(x, y)); }});
     },
     13, 7, PaletteColour, 0},
    {"png_interlaced_rgb8", ImageType::Png, [] { return PngFile({.interlace = true, .sample = RgbSample}); }, 13, 7,
     Colour, 0},

    // GIF: the first frame on the logical screen.
    {"gif_global_palette", ImageType::Gif, [] { return GifFile(13, 7, 0, PaletteVector(), {GifFrameLayout{}}); }, 13, 7,
     PaletteColour, 0},
    {"gif_interlaced", ImageType::Gif,
     [] { return GifFile(13, 11, 0, PaletteVector(), {GifFrameLayout{.height = 11, .interlace = true}}); }, 13, 11,
     PaletteColour, 0},
    {"gif_local_palette_wins", ImageType::Gif,
     [] {
         // The global table holds only two dark greys, so any pixel drawn from it would fail. The
         // local palette must be used.
         return GifFile(13, 7, 0, {{9, 9, 9}, {8, 8, 8}}, {GifFrameLayout{.localColours = PaletteVector()}});
     },
     13, 7, PaletteColour, 0},
    {"gif_frame_offset_on_background", ImageType::Gif,
     [] { return GifFile(13, 7, 2, PaletteVector(), {GifFrameLayout{.left = 3, .top = 2, .width = 5, .height = 4}}); },
     13, 7,
     [](int x, int y) {
         // The frame covers x 3 to 7 and y 2 to 5. Pixel (3, 2) shows frame pixel (0, 0), and
         // everything outside shows the background colour expected as kPalette[2].
         const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
         return inside ? PaletteColour(x - 3, y - 2) : kPalette[2];
     },
     0},
    {"gif_no_global_table_black_background", ImageType::Gif,
     [] {
         // With no global table, the background outside the 5 x 4 frame at (1, 1) must be black.
         return GifFile(
             13, 7, 0, {},
             {GifFrameLayout{.left = 1, .top = 1, .width = 5, .height = 4, .localColours = PaletteVector()}});
     },
     13, 7,
     [](int x, int y) {
         const bool inside = x >= 1 && x < 6 && y >= 1 && y < 5;
         return inside ? PaletteColour(x - 1, y - 1) : Rgb{0, 0, 0};
     },
     0},
    {"gif_frame_larger_than_screen", ImageType::Gif,
     [] { return GifFile(4, 4, 0, PaletteVector(), {GifFrameLayout{}}); }, 13, 7, PaletteColour, 0},
    {"gif_transparent_index_keeps_colour_second_frame_ignored", ImageType::Gif,
     [] {
         // Index 3 is marked transparent but must still show its palette colour. The second frame,
         // all index 1, must not reach the output.
         return GifFile(13, 7, 0, PaletteVector(),
                        {GifFrameLayout{.transparent = 3}, GifFrameLayout{.index = [](int, int) { return 1; }}});
     },
     13, 7, PaletteColour, 0},

    // TIFF: strips and tiles, contiguous and separate planes.
    {"tiff_rgb8_strips", ImageType::Tiff, [] { return TiffFile({.sample = RgbSample}); }, 13, 7, Colour, 0},
    {"tiff_rgb8_separate_planes", ImageType::Tiff,
     [] { return TiffFile({.planar = PLANARCONFIG_SEPARATE, .sample = RgbSample}); }, 13, 7, Colour, 0},
    {"tiff_rgba8_alpha_dropped", ImageType::Tiff,
     [] { return TiffFile({.samples = 4, .extraSamples = {EXTRASAMPLE_UNASSALPHA}, .sample = RgbSample}); }, 13, 7,
     Colour, 0},
    {"tiff_rgb16", ImageType::Tiff,
     [] {
         // As in the 16-bit PNG case, the low byte varies and only the high byte decides the
         // expected colour.
         return TiffFile(
             {.bits = 16, .sample = [](int x, int y, int c) { return RgbSample(x, y, c) << 8 | U8(x * 31); }});
     },
     13, 7, Colour, 0},
    {"tiff_grey8", ImageType::Tiff,
     [] {
         return TiffFile({.photometric = PHOTOMETRIC_MINISBLACK, .samples = 1, .sample = [](int x, int y, int) {
                              return unsigned(GreyLevel(x, y));
                          }});
     },
     13, 7, Grey, 0},
    {"tiff_grey1_min_is_white", ImageType::Tiff,
     [] {
         return TiffFile(
             {.photometric = PHOTOMETRIC_MINISWHITE, .bits = 1, .samples = 1, .sample = [](int x, int y, int) {
                  // In min-is-white, sample 1 means black. For example, (3, 1) gives 3 % 3 == 0,
                  // so sample 1, so black.
                  return unsigned((x * y) % 3 == 0);
              }});
     },
     13, 7,
     [](int x, int y) {
         return (x * y) % 3 == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
     },
     0},
    {"tiff_grey8_min_is_white", ImageType::Tiff,
     [] {
         return TiffFile({.photometric = PHOTOMETRIC_MINISWHITE, .samples = 1, .sample = [](int x, int y, int) {
                              return unsigned(GreyLevel(x, y));
                          }});
     },
     13, 7,
     [](int x, int y) {
         // Eight-bit min-is-white is the inverse of the level: a level of 40 must decode as 215.
         const auto v = U8(255 - GreyLevel(x, y));
         return Rgb{v, v, v};
     },
     0},
    {"tiff_grey4", ImageType::Tiff,
     [] {
         return TiffFile(
             {.photometric = PHOTOMETRIC_MINISBLACK, .bits = 4, .samples = 1, .sample = [](int x, int y, int) {
                  // Four-bit levels 0 to 15 are scaled by 17, so 15 becomes 255 and 7 becomes 119.
                  return unsigned((x + y) % 16);
              }});
     },
     13, 7,
     [](int x, int y) {
         const auto v = U8((x + y) % 16 * 17);
         return Rgb{v, v, v};
     },
     0},
    {"tiff_grey_alpha_separate_planes", ImageType::Tiff,
     [] {
         // Grey and an associated alpha of 99 in separate planes. Only the grey plane must reach
         // the output.
         return TiffFile({.photometric = PHOTOMETRIC_MINISBLACK,
                          .samples = 2,
                          .planar = PLANARCONFIG_SEPARATE,
                          .extraSamples = {EXTRASAMPLE_ASSOCALPHA},
                          .sample = [](int x, int y, int c) { return c == 0 ? unsigned(GreyLevel(x, y)) : 99u; }});
     },
     13, 7, Grey, 0},
    {"tiff_palette8", ImageType::Tiff,
     [] {
         return TiffFile({.photometric = PHOTOMETRIC_PALETTE,
                          .samples = 1,
                          .colourMap = TiffColourMap(8, false),
                          .sample = [](int x, int y, int) { return unsigned(PaletteIndex(x, y)); }});
     },
     13, 7, PaletteColour, 0},
    {"tiff_palette4", ImageType::Tiff,
     [] {
         return TiffFile({.photometric = PHOTOMETRIC_PALETTE,
                          .bits = 4,
                          .samples = 1,
                          .colourMap = TiffColourMap(4, false),
                          .sample = [](int x, int y, int) { return unsigned(PaletteIndex(x, y)); }});
     },
     13, 7, PaletteColour, 0},
    {"tiff_palette8_with_8bit_colour_map", ImageType::Tiff,
     [] {
         // The same pixels as tiff_palette8 with only TiffColourMap's flag changed. The expected
         // colours are identical.
         return TiffFile({.photometric = PHOTOMETRIC_PALETTE,
                          .samples = 1,
                          .colourMap = TiffColourMap(8, true),
                          .sample = [](int x, int y, int) { return unsigned(PaletteIndex(x, y)); }});
     },
     13, 7, PaletteColour, 0},
    {"tiff_tiled_rgb8_partial_tiles", ImageType::Tiff,
     [] { return TiffFile({.width = 37, .height = 21, .tileWidth = 16, .tileHeight = 16, .sample = RgbSample}); }, 37,
     21, Colour, 0},
    {"tiff_tiled_separate_planes", ImageType::Tiff,
     [] {
         // A tile height of 32 exceeds the image height of 21. The single tile row reaches past
         // the image, and the rightmost tiles in each plane are partial.
         return TiffFile({.width = 37,
                          .height = 21,
                          .planar = PLANARCONFIG_SEPARATE,
                          .tileWidth = 16,
                          .tileHeight = 32,
                          .sample = RgbSample});
     },
     37, 21, Colour, 0},
    {"tiff_tiled_grey1", ImageType::Tiff,
     [] {
         // One-bit tiles across a 37-pixel width. Each tile row packs its own bits, so the last
         // tile holds only 5 image columns.
         return TiffFile({.width = 37,
                          .height = 21,
                          .photometric = PHOTOMETRIC_MINISBLACK,
                          .bits = 1,
                          .samples = 1,
                          .tileWidth = 16,
                          .tileHeight = 16,
                          .sample = [](int x, int y, int) { return unsigned((x + 2 * y) % 5 == 0); }});
     },
     37, 21,
     [](int x, int y) {
         return (x + 2 * y) % 5 == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
     },
     0},
    {"tiff_lzw_predictor_one_strip", ImageType::Tiff,
     [] { return TiffFile({.compression = COMPRESSION_LZW, .rowsPerStrip = 7, .sample = RgbSample}); }, 13, 7, Colour,
     0},
    {"tiff_deflate_grey", ImageType::Tiff,
     [] {
         return TiffFile({.photometric = PHOTOMETRIC_MINISBLACK,
                          .samples = 1,
                          .compression = COMPRESSION_ADOBE_DEFLATE,
                          .sample = [](int x, int y, int) { return unsigned(GreyLevel(x, y)); }});
     },
     13, 7, Grey, 0},
    {"tiff_geotiff_tags", ImageType::Tiff, [] { return TiffFile({.geoTags = true, .sample = RgbSample}); }, 13, 7,
     Colour, 0},
    // Through libtiff's RGBA interface, a band of strips or tiles at a time.
    {"tiff_cmyk_strips", ImageType::Tiff,
     [] {
         // Four rows per strip over 7 rows gives one strip of 4 and a short one of 3. The RGBA
         // path has to cope with the short last band.
         return TiffFile({.photometric = PHOTOMETRIC_SEPARATED, .samples = 4, .rowsPerStrip = 4, .sample = CmykSample});
     },
     13, 7, CmykAsRgb, 0},
    {"tiff_cmyk_tiles", ImageType::Tiff,
     [] {
         // A 37 x 21 image in 16 x 16 tiles gives 3 x 2 tiles. The right column and bottom row are
         // partial.
         return TiffFile({.width = 37,
                          .height = 21,
                          .photometric = PHOTOMETRIC_SEPARATED,
                          .samples = 4,
                          .tileWidth = 16,
                          .tileHeight = 16,
                          .sample = CmykSample});
     },
     37, 21, CmykAsRgb, 0},
    {"tiff_jpeg_ycbcr", ImageType::Tiff,
     [] {
         // JPEG-compressed strips are lossy, hence the tolerance of 6. The 40 rows split into
         // strips of 16, 16 and 8.
         return TiffFile({.width = 48,
                          .height = 40,
                          .photometric = PHOTOMETRIC_YCBCR,
                          .compression = COMPRESSION_JPEG,
                          .rowsPerStrip = 16,
                          .sample = SmoothSample});
     },
     48, 40, Smooth, 6},
    {"tiff_jpeg_ycbcr_tiles", ImageType::Tiff,
     [] {
         // A 48 x 40 image in 16 x 16 tiles gives 3 columns by 3 rows, and the bottom tiles hold
         // only 8 image rows.
         return TiffFile({.width = 48,
                          .height = 40,
                          .photometric = PHOTOMETRIC_YCBCR,
                          .compression = COMPRESSION_JPEG,
                          .tileWidth = 16,
                          .tileHeight = 16,
                          .sample = SmoothSample});
     },
     48, 40, Smooth, 6},

    // JPEG: lossy, so compared within a tolerance.
    {"jpeg_ycbcr", ImageType::Jpeg, [] { return JpegFile({.sample = SmoothSample}); }, 48, 40, Smooth, 6},
    {"jpeg_progressive", ImageType::Jpeg, [] { return JpegFile({.progressive = true, .sample = SmoothSample}); }, 48,
     40, Smooth, 6},
    {"jpeg_grey", ImageType::Jpeg,
     [] {
         // The grey file is fed the rounded luma. The decoder must spread it to three equal
         // channels, within 3.
         return JpegFile({.components = 1, .input = JCS_GRAYSCALE, .sample = [](int x, int y, int) {
                              return unsigned(SmoothLuma(x, y).r);
                          }});
     },
     48, 40, SmoothLuma, 3},
    {"jpeg_cmyk_adobe_inverted", ImageType::Jpeg,
     [] { return JpegFile({.components = 4, .input = JCS_CMYK, .sample = AdobeCmykSample}); }, 48, 40, AdobeCmykAsRgb,
     6},
    {"jpeg_ycck", ImageType::Jpeg,
     [] { return JpegFile({.components = 4, .input = JCS_CMYK, .stored = JCS_YCCK, .sample = AdobeCmykSample}); }, 48,
     40, AdobeCmykAsRgb, 6},
    {"jpeg_cmyk_without_adobe_marker", ImageType::Jpeg,
     [] {
         // The encoder receives the complements of the Adobe case's samples, yet the expected
         // colours are the same. Without the marker, the decoder must read the channels with the
         // opposite ink sense.
         return JpegFile({.components = 4, .input = JCS_CMYK, .adobeMarker = false, .sample = [](int x, int y, int c) {
                              return 255u - AdobeCmykSample(x, y, c);
                          }});
     },
     48, 40, AdobeCmykAsRgb, 6},

    // BMP: every depth, both row orders, bit fields, RLE.
    {"bmp1", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.bpp = 1;
         s.palette = {kTwoColours[0], kTwoColours[1]};
         // The same index formula as Bmp1Expected, written bottom-up.
         s.pixels = BmpRows(13, 7, 1, false, [](int x, int y) { return std::uint32_t((x * y + x) % 2); });
         return BmpFile(s);
     },
     13, 7, Bmp1Expected, 0},
    {"bmp4", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.bpp = 4;
         s.palette = PaletteVector();
         // Four-bit indices with a full 16-entry palette, bottom-up.
         s.pixels = BmpRows(13, 7, 4, false, [](int x, int y) { return std::uint32_t(PaletteIndex(x, y)); });
         return BmpFile(s);
     },
     13, 7, PaletteColour, 0},
    {"bmp8_short_palette_bottom_up", ImageType::Bmp, [] { return BmpFile(Bmp8(false)); }, 13, 7, Bmp8Expected, 0},
    {"bmp8_top_down", ImageType::Bmp, [] { return BmpFile(Bmp8(true)); }, 13, 7, Bmp8Expected, 0},
    {"bmp16_default_555", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.bpp = 16;
         s.pixels = BmpRows(13, 7, 16, false, [](int x, int y) {
             // The default 16-bit layout is 5-5-5 with red at bit 10, and the top bit 0x8000 is
             // set and must be ignored. For example, fields 4, 9 and 17 pack to 4096 + 288 + 17 +
             // 32768 = 37169.
             return std::uint32_t(Field5(x, y, 0) << 10 | Field5(x, y, 1) << 5 | Field5(x, y, 2) | 0x8000);
         });
         return BmpFile(s);
     },
     13, 7, Bmp555Expected, 0},
    {"bmp16_bitfields_565", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.bpp = 16;
         // Compression 3 is bit-field masks, here 5-6-5 with red at bit 11.
         s.compression = 3;
         s.masks = {0xF800, 0x07E0, 0x001F};
         s.pixels = BmpRows(13, 7, 16, true, [](int x, int y) {
             return std::uint32_t(Field5(x, y, 0) << 11 | ((x * 5 + y) % 64) << 5 | Field5(x, y, 2));
         });
         // The height is set after BmpRows, which was given topDown true. The negative height
         // keeps the header in agreement with that row order.
         s.height = -7;
         return BmpFile(s);
     },
     13, 7, Bmp565Expected, 0},
    {"bmp24_bottom_up", ImageType::Bmp, [] { return BmpFile(Bmp24(false)); }, 13, 7, Colour, 0},
    {"bmp24_top_down", ImageType::Bmp, [] { return BmpFile(Bmp24(true)); }, 13, 7, Colour, 0},
    {"bmp24_last_row_without_padding", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         // A 13-pixel 24-bit row is 39 bytes, padded to 40. Dropping the final byte removes the
         // last row's padding, which the decoder must not require.
         s.pixels.pop_back();
         return BmpFile(s);
     },
     13, 7, Colour, 0},
    {"bmp32_default_bgrx", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.bpp = 32;
         // The top byte, 0x5A, fills the unused fourth byte of each pixel and must not affect the
         // colour.
         s.pixels = BmpRows(13, 7, 32, false, [](int x, int y) { return Packed24(x, y) | 0x5A000000u; });
         return BmpFile(s);
     },
     13, 7, Colour, 0},
    {"bmp32_v4_header_rgbx_masks", ImageType::Bmp,
     [] {
         BmpLayout s;
         // A header of 108 bytes is the V4 form. Its masks put red in the low byte, and the fourth
         // mask's 0x77 must be ignored.
         s.headerSize = 108;
         s.bpp = 32;
         s.compression = 3;
         s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
         s.pixels = BmpRows(13, 7, 32, false, [](int x, int y) {
             const Rgb c = Colour(x, y);
             return std::uint32_t(c.r | c.g << 8 | c.b << 16 | 0x77u << 24);
         });
         return BmpFile(s);
     },
     13, 7, Colour, 0},
    {"bmp4_os2_core_header", ImageType::Bmp,
     [] {
         BmpLayout s;
         // A header size of 12 is the old core header, with 16-bit dimensions. The decoder must
         // accept it alongside the 40-byte and longer forms.
         s.headerSize = 12;
         s.bpp = 4;
         s.palette = PaletteVector();
         s.pixels = BmpRows(13, 7, 4, false, [](int x, int y) { return std::uint32_t(PaletteIndex(x, y)); });
         return BmpFile(s);
     },
     13, 7, PaletteColour, 0},
    {"bmp_rle8_runs_literals_deltas", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.width = 6;
         s.height = 4;
         s.bpp = 8;
         // Compression 1 is RLE8. The pixels are the hand-built stream, not rows.
         s.compression = 1;
         s.coloursUsed = 6;
         s.palette = ShiftedPalette(6);
         s.pixels = kRle8Stream;
         return BmpFile(s);
     },
     6, 4, Rle8Expected, 0},
    {"bmp_rle4", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.width = 5;
         s.height = 2;
         s.bpp = 4;
         // Compression 2 is RLE4, with a table of 8 entries for indices up to 7.
         s.compression = 2;
         s.coloursUsed = 8;
         s.palette = ShiftedPalette(8);
         s.pixels = kRle4Stream;
         return BmpFile(s);
     },
     5, 2, Rle4Expected, 0},
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesToRgbSilently)
{
    const DecodeCase& c = GetParam();
    const Bytes bytes = c.make();
    ::testing::internal::CaptureStderr();
    RgbImage image;
    try {
        image = DecodeImage(bytes, c.type);
    } catch (const Error& e) {
        ::testing::internal::GetCapturedStderr();
        FAIL() << e.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Matches checks the size and every pixel against the row's expected function.
    EXPECT_TRUE(Matches(image, c.width, c.height, c.expected, c.tolerance));
}

INSTANTIATE_TEST_SUITE_P(Rows, DecodeTest, ::testing::ValuesIn(kDecodeCases), test::CaseName{});

/// A file of the type's usual extension in `dir`.
std::filesystem::path WriteImageFile(const TempDir& dir, ImageType type, const Bytes& bytes)
{
    // Any type other than the four named ones gets .tif. OpenMapImageRows is given the path and
    // may pick its reader from that name.
    const char* extension = type == ImageType::Jpeg  ? ".jpg"
                            : type == ImageType::Png ? ".png"
                            : type == ImageType::Gif ? ".gif"
                            : type == ImageType::Bmp ? ".bmp"
                                                     : ".tif";
    const std::filesystem::path path = dir / (std::string("image") + extension);
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return path;
}

/// Every row of an image through its row reader, a few rows at a time in
/// uneven counts.
RgbImage ReadByRows(ImageRowSource& rows)
{
    RgbImage image(rows.Width(), rows.Height());
    // Steps cycle 1, 2, 3, 1, …, clipped to the rows left. For 7 rows, the reads are row 0, rows 1
    // to 2, rows 3 to 5, then row 6. This relies on ReadRows filling `step` consecutive rows
    // starting at image.Row(y).
    for (std::int32_t y = 0, step = 1; y < rows.Height(); y += step, step = step % 3 + 1) {
        step = std::min(step, rows.Height() - y);
        rows.ReadRows(image.Row(y), step);
    }
    return image;
}

TEST_P(DecodeTest, RowReaderGivesTheWholeDecodersPixels)
{
    const DecodeCase& c = GetParam();
    const Bytes bytes = c.make();
    TempDir dir;
    const auto path = WriteImageFile(dir, c.type, bytes);
    // The whole-file decode is the reference, so the streamed rows must match it exactly even for
    // the lossy cases.
    const RgbImage whole = DecodeImage(bytes, c.type);
    // With more than one decoding thread, TIFF strips and tile rows are
    // decoded in bands by several threads: the rows must not change.
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ::testing::internal::CaptureStderr();
        // No pixel limit, with one thread and then three.
        const auto rows = OpenMapImageRows(path, path.filename().string(), kNoPixelLimit, threads);
        ASSERT_EQ(rows->Width(), whole.Width());
        ASSERT_EQ(rows->Height(), whole.Height());
        const RgbImage streamed = ReadByRows(*rows);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // Byte equality over the whole buffer: any difference in any row or channel fails.
        EXPECT_EQ(std::memcmp(streamed.Data(), whole.Data(), whole.SizeBytes()), 0);
        // GIF and BMP are decoded whole; the other formats stream, except the
        // layouts whose rows are only whole at the end.
        const bool wholeExpected = c.type == ImageType::Gif || c.type == ImageType::Bmp ||
                                   std::string(c.name) == "png_interlaced_rgb8" ||
                                   std::string(c.name) == "tiff_rgb8_separate_planes";
        // Besides the pixels, the reader must report whether it keeps the whole image in memory.
        // This is fixed by format and, for two named rows, by layout.
        EXPECT_EQ(rows->HoldsWholeImage(), wholeExpected);
    }
}

// ---- failures with their exact text --------------------------------------------

struct ErrorCase {
    const char* name;
    ImageType type;
    Bytes (*make)();
    // The pixel limit passed to DecodeImage for this row.
    std::uint64_t maxPixels;
    // The exact text expected from Error::what().
    const char* message;
};

// The expected texts below state this limit as 1000000000 pixels.
constexpr std::uint64_t kGiga = kDefaultMaxPixels;

const ErrorCase kErrorCases[] = {
    // The pixel limit, checked before anything is allocated.
    {"png_claims_100000_square", ImageType::Png, [] { return PngClaiming(100000, 100000); }, kGiga,
     "The image is too large: 100000 x 100000 pixels exceeds the limit of 1000000000 pixels"},
    {"jpeg_claims_60000_square", ImageType::Jpeg, [] { return JpegClaiming(60000, 60000); }, kGiga,
     "The image is too large: 60000 x 60000 pixels exceeds the limit of 1000000000 pixels"},
    {"gif_claims_65535_square", ImageType::Gif, GifClaimingHuge, kGiga,
     "The image is too large: 65535 x 65535 pixels exceeds the limit of 1000000000 pixels"},
    {"tiff_claims_100000_square", ImageType::Tiff, TiffClaimingHuge, kGiga,
     "The image is too large: 100000 x 100000 pixels exceeds the limit of 1000000000 pixels"},
    {"bmp_bare_headers_claim_100000_square", ImageType::Bmp,
     [] {
         BmpLayout s; // 55 bytes: the headers and one byte of pixel data
         // 10^10 pixels exceeds the limit. The expected text shows the decoder checks the size
         // from the headers alone, with only one pixel byte present.
         s.width = s.height = 100000;
         s.pixels = {0};
         return BmpFile(s);
     },
     kGiga, "The image is too large: 100000 x 100000 pixels exceeds the limit of 1000000000 pixels"},
    {"bmp_claims_int32_max_square", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         // Squaring INT32_MAX needs 64 bits, about 4.6 × 10^18. The text must show both dimensions
         // unwrapped.
         s.width = s.height = std::numeric_limits<std::int32_t>::max();
         return BmpFile(s);
     },
     kGiga, "The image is too large: 2147483647 x 2147483647 pixels exceeds the limit of 1000000000 pixels"},
    {"bmp_height_int32_min_top_down", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         s.width = 1;
         // The magnitude of INT32_MIN, 2147483648, has no int32 form. Even with the limit at its
         // maximum, the expected text refuses it as too large.
         s.height = std::numeric_limits<std::int32_t>::min();
         return BmpFile(s);
     },
     std::numeric_limits<std::uint64_t>::max(),
     "The image is too large: 1 x 2147483648 pixels exceeds the limit of 18446744073709551615 pixels"},
    // One pixel over a small limit, for each decoder's own check.
    {"jpeg_one_pixel_over", ImageType::Jpeg, [] { return SmallImageFile(ImageType::Jpeg); }, 90,
     "The image is too large: 13 x 7 pixels exceeds the limit of 90 pixels"},
    {"png_one_pixel_over", ImageType::Png, [] { return SmallImageFile(ImageType::Png); }, 90,
     "The image is too large: 13 x 7 pixels exceeds the limit of 90 pixels"},
    {"gif_one_pixel_over", ImageType::Gif, [] { return SmallImageFile(ImageType::Gif); }, 90,
     "The image is too large: 13 x 7 pixels exceeds the limit of 90 pixels"},
    {"bmp_one_pixel_over", ImageType::Bmp, [] { return SmallImageFile(ImageType::Bmp); }, 90,
     "The image is too large: 13 x 7 pixels exceeds the limit of 90 pixels"},
    {"tiff_one_pixel_over", ImageType::Tiff, [] { return SmallImageFile(ImageType::Tiff); }, 90,
     "The image is too large: 13 x 7 pixels exceeds the limit of 90 pixels"},

    // Malformed BMP files.
    {"bmp_not_bm", ImageType::Bmp,
     [] {
         // The signature bytes are in the wrong order.
         return Bytes{'M', 'B', 0, 0};
     },
     kGiga, "Invalid BMP image: the file does not start with \"BM\""},
    {"bmp_headers_cut", ImageType::Bmp,
     [] {
         Bytes b = SmallImageFile(ImageType::Bmp);
         // Thirty bytes end inside the 14-byte file header plus 40-byte info header.
         b.resize(30);
         return b;
     },
     kGiga, "Invalid BMP image: the headers end past the end of the file"},
    {"bmp_header_size_unknown", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         // 200 matches none of the header sizes the decoder knows.
         s.headerSize = 200;
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: unsupported header size 200"},
    {"bmp_zero_planes", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         s.planes = 0;
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: invalid number of planes 0"},
    {"bmp_zero_width", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         // The width checks give the generic size text, with no BMP prefix, for both zero and
         // negative widths.
         s.width = 0;
         return BmpFile(s);
     },
     kGiga, "Invalid image size 0 x 7"},
    {"bmp_negative_width", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         s.width = -13;
         return BmpFile(s);
     },
     kGiga, "Invalid image size -13 x 7"},
    {"bmp_two_bit", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         s.bpp = 2;
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: unsupported bit depth 2"},
    {"bmp_embedded_jpeg", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         // Compression 4 is embedded JPEG data, refused with the bit depth in the message.
         s.compression = 4;
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: unsupported compression 4 at bit depth 24"},
    {"bmp_rle8_at_four_bits", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         s.bpp = 4;
         // RLE8 is only valid at 8 bits per pixel, so at 4 bits it is refused.
         s.compression = 1;
         s.palette = PaletteVector();
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: unsupported compression 1 at bit depth 4"},
    {"bmp_palette_cut", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.bpp = 8; // 256 entries expected, 16 present
         s.palette = PaletteVector();
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: the colour table ends past the end of the file"},
    {"bmp_offset_past_end", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         // Moves the stated pixel offset 1000 bytes further on, beyond the file.
         s.offsetShift = 1000;
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: the pixel data starts past the end of the file"},
    {"bmp_pixels_cut", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         // Five bytes short of the padded rows the header implies.
         s.pixels.resize(s.pixels.size() - 5);
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: the pixel data ends past the end of the file"},
    {"bmp_rows_overflow_without_limit", ImageType::Bmp,
     [] {
         BmpLayout s = Bmp24(false);
         // At 32 bits, one row of INT32_MAX pixels is 8589934588 bytes, and three rows are
         // 25769803764. The row arithmetic must not wrap in 32 bits, and with no pixel limit the
         // refusal comes from the data-size check.
         s.width = std::numeric_limits<std::int32_t>::max();
         s.height = 3;
         s.bpp = 32;
         return BmpFile(s);
     },
     std::numeric_limits<std::uint64_t>::max(), "Invalid BMP image: the pixel data ends past the end of the file"},
    {"bmp_rle_literal_cut", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.width = 6;
         s.height = 4;
         s.bpp = 8;
         s.compression = 1;
         s.coloursUsed = 6;
         s.palette = ShiftedPalette(6);
         // Bytes 0, 10 announce a literal of ten indices, but only three follow.
         s.pixels = {0, 10, 1, 2, 3};
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: the run-length data is damaged"},
    {"bmp_rle_top_down", ImageType::Bmp,
     [] {
         BmpLayout s;
         s.width = 6;
         // A negative height with RLE compression must be refused, although the same stream
         // decodes bottom-up.
         s.height = -4;
         s.bpp = 8;
         s.compression = 1;
         s.coloursUsed = 6;
         s.palette = ShiftedPalette(6);
         s.pixels = kRle8Stream;
         return BmpFile(s);
     },
     kGiga, "Invalid BMP image: run-length data in a top-down image"},

    // Other formats' own causes.
    {"png_empty", ImageType::Png, [] { return Bytes{}; }, kGiga, "Invalid PNG image: the data ends early"},
    {"gif_cut_in_pixels", ImageType::Gif,
     [] {
         Bytes b = SmallImageFile(ImageType::Gif);
         b.resize(b.size() - 12);
         return b;
     },
     kGiga, "Invalid GIF image: the data ends early"},
    {"gif_without_frame", ImageType::Gif, [] { return GifFile(13, 7, 0, PaletteVector(), {}); }, kGiga,
     "Invalid GIF image: the file holds no image"},
    {"jpeg_empty", ImageType::Jpeg, [] { return Bytes{}; }, kGiga, "Invalid JPEG image: Empty input file"},
    {"jpeg_cut_in_scan", ImageType::Jpeg,
     [] {
         Bytes b = SmallImageFile(ImageType::Jpeg);
         // Forty bytes off the end cut into the scan data, so the file ends before the image is
         // complete.
         b.resize(b.size() - 40);
         return b;
     },
     kGiga, "Invalid JPEG image: Premature end of JPEG file"},
    {"unknown_type", ImageType::Unknown, [] { return SmallImageFile(ImageType::Png); }, kGiga, "Unknown image type"},
};

class DecodeErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DecodeErrorTest, RefusesWithItsText)
{
    const ErrorCase& c = GetParam();
    const Bytes bytes = c.make();
    ::testing::internal::CaptureStderr();
    try {
        // The row's own pixel limit is passed, unlike DecodeTest, which uses the default.
        DecodeImage(bytes, c.type, c.maxPixels);
        ::testing::internal::GetCapturedStderr();
        FAIL() << "decoded";
    } catch (const Error& e) {
        // Even a refusal must print nothing.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DecodeErrorTest, ::testing::ValuesIn(kErrorCases), test::CaseName{});

struct FormatCase {
    const char* name;
    ImageType type;
};

const FormatCase kFormats[] = {{"jpeg", ImageType::Jpeg},
                               {"png", ImageType::Png},
                               {"gif", ImageType::Gif},
                               {"bmp", ImageType::Bmp},
                               {"tiff", ImageType::Tiff}};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, AcceptsAnImageOfExactlyTheLimit)
{
    // A limit of 13 * 7 = 91 equals the pixel count, so it must pass. The one-pixel-over rows
    // above use 90.
    const RgbImage image = DecodeImage(SmallImageFile(GetParam().type), GetParam().type, 13 * 7);
    EXPECT_EQ(image.Width(), 13);
    EXPECT_EQ(image.Height(), 7);
}

/// Any prefix of a file, and the file with bytes flipped in its middle,
/// gives an image or an Error: no crash, nothing on stderr. Cuts inside the
/// headers or the pixel data must be an Error.
TEST_P(FormatTest, CutOrDamagedFilesFailCleanly)
{
    const ImageType type = GetParam().type;
    const Bytes whole = SmallImageFile(type);
    ::testing::internal::CaptureStderr();
    // Every prefix from empty up to three bytes short of the whole file is tried. The last two
    // prefixes are excluded.
    for (std::size_t keep = 0; keep + 2 < whole.size(); ++keep) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
        // Formats whose end marker is not needed decode once all pixels are in.
        const bool mayDecode = keep > whole.size() / 2 && type != ImageType::Bmp;
        try {
            DecodeImage(cut, type);
            EXPECT_TRUE(mayDecode) << "decoded a file cut to " << keep << " bytes of " << whole.size();
        } catch (const Error&) {}
    }
    // Every seventh byte from the first quarter on is flipped with 0x5A, one at a time. Only the
    // absence of crashes and stderr output is checked, not the outcome.
    for (std::size_t at = whole.size() / 4; at < whole.size(); at += 7) {
        Bytes damaged = whole;
        damaged[at] ^= 0x5A;
        try {
            DecodeImage(damaged, type);
        } catch (const Error&) {}
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, FormatTest, ::testing::ValuesIn(kFormats), test::CaseName{});

/// The row readers of cut files: opening or reading fails with an Error
/// (reading: ImageRowsError, naming the file), nothing on stderr.
TEST_P(FormatTest, RowReaderOfACutFileFailsCleanly)
{
    const ImageType type = GetParam().type;
    const Bytes whole = SmallImageFile(type);
    TempDir dir;
    ::testing::internal::CaptureStderr();
    for (std::size_t keep = 0; keep + 2 < whole.size(); ++keep) {
        const auto path =
            WriteImageFile(dir, type, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
        const bool mayDecode = keep > whole.size() / 2 && type != ImageType::Bmp;
        // Bands decoded by several threads fail as reading in order does.
        std::string outcome[2];
        for (const int threads : {1, 3}) {
            std::string& result = outcome[threads == 1 ? 0 : 1];
            std::unique_ptr<ImageRowSource> rows;
            try {
                rows = OpenMapImageRows(path, path.filename().string(), kNoPixelLimit, threads);
            } catch (const Error& e) {
                // The "open: " prefix keeps an open failure distinct from a read failure with the
                // same text.
                result = std::string("open: ") + e.what();
                continue;
            }
            try {
                ReadByRows(*rows);
                EXPECT_TRUE(mayDecode) << "read a file cut to " << keep << " bytes of " << whole.size();
                result = "read";
            } catch (const ImageRowsError& e) {
                // A read failure must be an ImageRowsError whose message contains the path. Any
                // other exception escapes and fails the test.
                EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
                result = e.what();
            }
        }
        // One thread and three threads must fail at the same stage with the same text, or both
        // read.
        EXPECT_EQ(outcome[0], outcome[1]) << "cut to " << keep << " bytes";
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_P(FormatTest, RowReaderChecksThePixelLimitOnOpening)
{
    const ImageType type = GetParam().type;
    TempDir dir;
    const auto path = WriteImageFile(dir, type, SmallImageFile(type));
    // A limit of 91 equals the pixel count, so opening succeeds. The default thread count is used.
    EXPECT_EQ(OpenMapImageRows(path, path.filename().string(), 13 * 7)->Height(), 7);
    try {
        OpenMapImageRows(path, path.filename().string(), 13 * 7 - 1);
        FAIL() << "no error";
    } catch (const Error& e) {
        // Only the limit part of the message is checked, since the rest names the file.
        EXPECT_NE(std::string(e.what()).find("exceeds the limit of 90 pixels"), std::string::npos) << e.what();
    }
}

/// The headers of a progressive CMYK JPEG of the largest size JPEG allows,
/// 65500 x 65500, up to its first scan: its decoder would hold 34 GB of
/// coefficients.
Bytes HugeProgressiveJpegHeaders()
{
    Bytes b = {0xFF, 0xD8};                                // SOI
    b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});     // DQT, table 0
    // The 64 entries of quantisation table 0, all 1.
    b.insert(b.end(), 64, 0x01);
    b.insert(b.end(), {0xFF, 0xC2, 0x00, 0x14, 0x08,       // SOF2 (progressive), 8 bits
                       0xFF, 0xDC, 0xFF, 0xDC, 0x04,       // 65500 x 65500, 4 components
                       0x01, 0x11, 0x00, 0x02, 0x11, 0x00, // each sampled 1 x 1
                       0x03, 0x11, 0x00, 0x04, 0x11, 0x00});
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x0E, 0x04,       // SOS: the DC scan of all four
                       0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00});
    // Two bytes of scan data, then EOI.
    b.insert(b.end(), {0x00, 0x00, 0xFF, 0xD9});
    return b;
}

TEST(JpegRows, AProgressiveJpegTooLargeForTheMachineIsRefusedOnOpening)
{
    // 8188 x 8188 blocks of 128 bytes for each of 4 components.
    constexpr long double kHeldBytes = 8188.0L * 8188.0L * 128 * 4;
    // Where the machine has that much memory, opening might succeed, so the test is skipped.
    if (static_cast<long double>(PhysicalMemoryBytes()) >= kHeldBytes) GTEST_SKIP() << "the machine holds 34 GB";
    TempDir dir;
    const auto path = WriteImageFile(dir, ImageType::Jpeg, HugeProgressiveJpegHeaders());
    try {
        OpenMapImageRows(path, path.filename().string());
        FAIL() << "no error";
    } catch (const Error& e) {
        // rfind with position 0 only matches at the start, so this checks a prefix. The machine's
        // own memory size follows it and varies.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read image \"" + path.string() +
                                                  "\": The image is too large for this machine: 65500 x 65500 pixels "
                                                  "are read whole and need 32736 MB, the machine has ",
                                              0),
                  0u)
            << e.what();
    }
}

// ---- damaged JPEG data ------------------------------------------------------------

/// A 256 x 256 gradient with some texture: at quality 90 its headers fit
/// in the first 2 KB, and most of the file is entropy-coded data.
Rgb Gradient(int x, int y)
{
    // The blue channel adds (x * y) % 7 as texture on top of the diagonal mean.
    return {U8(x), U8(y), U8((x + y) / 2 + (x * y) % 7)};
}

JpegLayout GradientJpegLayout()
{
    // Samples are taken from Gradient, one channel per c.
    return {.width = 256, .height = 256, .quality = 90, .sample = [](int x, int y, int c) {
                const Rgb v = Gradient(x, y);
                return unsigned(c == 0 ? v.r : c == 1 ? v.g : v.b);
            }};
}

Bytes BaselineGradient()
{
    return JpegFile(GradientJpegLayout());
}

Bytes ProgressiveGradient()
{
    JpegLayout layout = GradientJpegLayout();
    layout.progressive = true;
    return JpegFile(layout);
}

/// A restart marker after every 16 MCUs (one row of them).
Bytes GradientWithRestarts()
{
    JpegLayout layout = GradientJpegLayout();
    layout.restartInterval = 16;
    return JpegFile(layout);
}

/// Where the entropy-coded data of the first scan starts: after the SOS
/// segment.
std::size_t FirstScanData(const Bytes& jpeg)
{
    const std::size_t sos = FindJpegMarker(jpeg, 0xDA);
    // The two bytes after the marker give the segment length, big-endian, counting themselves but
    // not the marker. With a length of 12, the data starts at sos + 14.
    return sos + 2 + (std::size_t{jpeg[sos + 2]} << 8 | jpeg[sos + 3]);
}

/// Where the entropy-coded data that starts at `from` ends: the first marker
/// that is neither a stuffed 0xFF nor a restart marker.
std::size_t ScanDataEnd(const Bytes& jpeg, std::size_t from)
{
    // FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers, both part of the
    // entropy data. Any other FF pair ends it. Without one, the data runs to the end.
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7)) return i;
    return jpeg.size();
}

/// Where the SOS segment of the second scan starts.
std::size_t SecondScan(const Bytes& jpeg)
{
    const std::size_t from = FirstScanData(jpeg);
    // The search starts after the first scan's header, so the first SOS is not found again. The
    // position found in the copy is offset back into the file.
    const Bytes rest(jpeg.begin() + static_cast<std::ptrdiff_t>(from), jpeg.end());
    return from + FindJpegMarker(rest, 0xDA);
}

/// 200 bytes of the first scan's data flipped, the rest of the file kept.
Bytes FlipInFirstScan(const Bytes& jpeg, std::uint32_t seed)
{
    const std::size_t from = FirstScanData(jpeg);
    const std::size_t end = ScanDataEnd(jpeg, from);
    // Only the entropy-coded bytes are handed to WithFlippedBytes, so the headers and every marker
    // after the scan stay intact.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(from), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    Bytes damaged(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(from));
    const Bytes flipped = WithFlippedBytes(scan, 200, 0, seed);
    damaged.insert(damaged.end(), flipped.begin(), flipped.end());
    damaged.insert(damaged.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
    return damaged;
}

struct DamagedJpegCase {
    const char* name;
    Bytes (*original)();
    Bytes (*damage)(const Bytes& jpeg);
    std::string error; // empty: decodes to the pixels of the undamaged file
};

const DamagedJpegCase kDamagedJpegCases[] = {
    // A marker turns up inside the garbage, before the image is complete.
    {"garbage_after_2_kb", BaselineGradient, [](const Bytes& jpeg) { return WithGarbageAfter(jpeg, 2048, 1); },
     "Invalid JPEG image: Corrupt JPEG data: premature end of data segment"},
    {"200_flipped_bytes_in_the_scan", BaselineGradient, [](const Bytes& jpeg) { return FlipInFirstScan(jpeg, 2); },
     "Invalid JPEG image: Corrupt JPEG data: premature end of data segment"},
    {"progressive_200_flipped_bytes_in_the_first_scan", ProgressiveGradient,
     [](const Bytes& jpeg) { return FlipInFirstScan(jpeg, 3); },
     "Invalid JPEG image: Corrupt JPEG data: bad Huffman code"},
    {"restart_marker_out_of_order", GradientWithRestarts,
     [](const Bytes& jpeg) {
         Bytes damaged = jpeg;
         damaged[FindJpegMarker(jpeg, 0xD1) + 1] = 0xD5; // RST5 where RST1 belongs
         return damaged;
     },
     "Invalid JPEG image: Corrupt JPEG data: found marker 0xd5 instead of RST1"},
    {"cut_in_the_scan", BaselineGradient,
     [](const Bytes& jpeg) { return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)); },
     "Invalid JPEG image: Premature end of JPEG file"},
    // Junk between segments is skipped, and the image is whole.
    {"junk_before_the_quantisation_tables", BaselineGradient,
     [](const Bytes& jpeg) { return WithJunkInserted(jpeg, FindJpegMarker(jpeg, 0xDB), 16); }, ""},
    {"junk_before_the_scan", BaselineGradient,
     [](const Bytes& jpeg) { return WithJunkInserted(jpeg, FindJpegMarker(jpeg, 0xDA), 3); }, ""},
    {"progressive_junk_before_the_second_scan", ProgressiveGradient,
     [](const Bytes& jpeg) { return WithJunkInserted(jpeg, SecondScan(jpeg), 5); }, ""},
};

// DecodeJpeg is called directly here, without the type dispatch of DecodeImage.
class DamagedJpegTest : public ::testing::TestWithParam<DamagedJpegCase> {};

/// libjpeg answers damaged entropy-coded data with a warning and grey or
/// smeared blocks; a map made of those must not pass as decoded.
TEST_P(DamagedJpegTest, RefusesDamagedDataAndSkipsJunk)
{
    const auto& row = GetParam();
    const Bytes original = row.original();
    const Bytes bytes = row.damage(original);
    // Guards against a damage function that changed nothing, which would make an empty error
    // trivially true.
    ASSERT_NE(bytes, original);
    ::testing::internal::CaptureStderr();
    std::string error;
    RgbImage image;
    try {
        image = DecodeJpeg(bytes);
    } catch (const Error& e) {
        error = e.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, row.error);
    // Where junk was only skipped, the result must equal the undamaged decode exactly, with
    // tolerance 0.
    if (row.error.empty()) {
        const RgbImage expected = DecodeJpeg(original);
        EXPECT_TRUE(Matches(
            image, 256, 256,
            [&](int x, int y) {
                const std::uint8_t* p = expected.Row(y) + x * 3;
                return Rgb{p[0], p[1], p[2]};
            },
            0));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedJpegTest, ::testing::ValuesIn(kDamagedJpegCases), test::CaseName{});

TEST(DecodeImageFile, NamesTheFileOfDamagedJpegData)
{
    test::TempDir dir;
    // The same damage as the garbage_after_2_kb row, read from a file so that the error names it.
    const Bytes jpeg = WithGarbageAfter(BaselineGradient(), 2048, 1);
    test::WriteFile(dir / "map.jpg", std::string(jpeg.begin(), jpeg.end()));
    try {
        DecodeImageFile(dir / "map.jpg", ImageType::Jpeg);
        FAIL() << "decoded damaged data";
    } catch (const Error& e) {
        // The file's message wraps the decoder's text after the quoted path.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read image \"" + (dir / "map.jpg").string() +
                      "\": Invalid JPEG image: Corrupt JPEG data: premature end of data segment");
    }
}

// ---- file names and files ---------------------------------------------------------

struct ExtensionCase {
    const char* name;
    const char* bareName;
    ImageType type;
};

// Matching ignores case. Only the text after the last dot counts, so .tiff is not taken as TIFF.
const ExtensionCase kExtensionCases[] = {
    {"jpg", "map.jpg", ImageType::Jpeg},
    {"jpeg_upper", "MAP.JPEG", ImageType::Jpeg},
    {"bmp_mixed_case", "a.Bmp", ImageType::Bmp},
    {"gif", "x.gif", ImageType::Gif},
    {"png", "y.PNG", ImageType::Png},
    {"tif", "z.tif", ImageType::Tiff},
    {"tiff_is_not_tif", "z.tiff", ImageType::Unknown},
    {"last_extension_counts", "a.jpg.png", ImageType::Png},
    {"no_extension", "map", ImageType::Unknown},
    {"dot_in_folder_only", "maps.jpg\\scan", ImageType::Unknown},
    {"other_extension", "map.ecw", ImageType::Unknown},
};

class ExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionTest, NamesTheFormat)
{
    EXPECT_EQ(ImageTypeFromExtension(GetParam().bareName), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExtensionTest, ::testing::ValuesIn(kExtensionCases), test::CaseName{});

TEST(DecodeImageFile, ReadsAFileAndNamesItInErrors)
{
    test::TempDir dir;
    const Bytes png = SmallImageFile(ImageType::Png);
    test::WriteFile(dir / "map.png", std::string(png.begin(), png.end()));
    // SmallImageFile's PNG decodes to the 13 x 7 Colour pattern exactly.
    EXPECT_TRUE(Matches(DecodeImageFile(dir / "map.png", ImageType::Png), 13, 7, Colour, 0));

    // An empty file reaches the PNG decoder and gets its text, wrapped with the path.
    test::WriteFile(dir / "empty.png", "");
    try {
        DecodeImageFile(dir / "empty.png", ImageType::Png);
        FAIL() << "decoded an empty file";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read image \"" + (dir / "empty.png").string() + "\": Invalid PNG image: the data ends early");
    }
    try {
        DecodeImageFile(dir / "missing.png", ImageType::Png);
        FAIL() << "decoded a missing file";
    } catch (const Error& e) {
        // A missing file fails at opening, with the system's text rather than a decoder's.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + (dir / "missing.png").string() + "\": No such file or directory");
    }
}

// ---- encoders ------------------------------------------------------------------------

/// A 256 x 256 tile with gradients, edges and some texture, like a map.
RgbImage MapLikeTile()
{
    return MakeImage(256, 256, [](int x, int y) {
        // Two road bands, a diagonal where |x - y| < 3 and rows 101 to 105, give sharp edges on a
        // smooth gradient.
        const bool road = std::abs(x - y) < 3 || (y > 100 && y < 106);
        // Both operands are non-negative and the sum stays near 28.7 million at most, so the shift
        // and modulus give texture 0 to 22.
        const int texture = ((x * 7919 + y * 104729) >> 3) % 23;
        if (road) return Rgb{230, 200, 40};
        // With the texture in 0 to 22, red stays in 120 to 205, green in 138 to 211 and blue in 90
        // to 153.
        return Rgb{U8(120 + x / 4 + texture), U8(160 + y / 5 - texture), U8(90 + (x + y) / 8)};
    });
}

double MeanError(const RgbImage& a, const RgbImage& b)
{
    double sum = 0;
    // Both images must have the same size, since a's byte count bounds the reads from b.
    for (std::size_t i = 0; i < a.SizeBytes(); ++i) sum += std::abs(a.Data()[i] - b.Data()[i]);
    return sum / static_cast<double>(a.SizeBytes());
}

/// Over the qualities the conversion uses (30 and the coarser levels' 44 …
/// 77) and beyond: each step gives a larger file that decodes closer to the
/// tile. The texture's colour detail is lost to 4:2:0 subsampling, which
/// bounds how close even quality 100 comes.
TEST(EncodeJpeg, SizeGrowsAndErrorShrinksWithQuality)
{
    const RgbImage tile = MapLikeTile();
    std::size_t previousSize = 0;
    double previousError = 255;
    // Quality 0 is included. Size must strictly grow and error strictly shrink at every step,
    // starting from a size of 0 and an error of 255.
    for (int q : {0, 10, 30, 44, 55, 64, 71, 77, 90, 100}) {
        const Bytes jpeg = EncodeJpeg(tile, q);
        EXPECT_GT(jpeg.size(), previousSize) << "quality " << q;
        previousSize = jpeg.size();
        const RgbImage back = DecodeJpeg(jpeg);
        ASSERT_EQ(back.Width(), 256);
        ASSERT_EQ(back.Height(), 256);
        const double error = MeanError(back, tile);
        EXPECT_LT(error, previousError) << "quality " << q;
        previousError = error;
        if (q >= 30) {
            // The absolute bound is 6.0 from quality 30 to 77 and 4.5 at 90 and 100, both as a
            // mean absolute error per channel.
            EXPECT_LT(error, q >= 90 ? 4.5 : 6.0) << "quality " << q;
        }
    }
}

TEST(EncodeJpeg, GreyWritesOneChannel)
{
    const RgbImage tile = MapLikeTile();
    const Bytes grey = EncodeJpeg(tile, 80, JpegColour::Grey);
    // At the same quality, one channel must give a smaller file than three.
    EXPECT_LT(grey.size(), EncodeJpeg(tile, 80).size());
    const RgbImage back = DecodeJpeg(grey);
    // A grid of every 17th row and 13th column. Each sampled pixel must have three equal channels.
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 256; x += 13) {
            const std::uint8_t* p = back.Row(y) + x * 3;
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
        }
}

TEST(EncodePng, DecodesBackExactly)
{
    // Includes a single pixel and a wide two-row image, as well as the full tile.
    for (const auto& [w, h] : {std::pair{256, 256}, std::pair{1, 1}, std::pair{300, 2}}) {
        const RgbImage image = MakeImage(w, h, [](int x, int y) {
            return Rgb{U8(x * 7 + y * 13), U8(x * x + y), U8((x ^ y) * 3)};
        });
        EXPECT_TRUE(Matches(
            DecodePng(EncodePng(image)), w, h,
            [&](int x, int y) {
                const std::uint8_t* p = image.Row(y) + x * 3;
                return Rgb{p[0], p[1], p[2]};
            },
            0))
            << w << " x " << h;
    }
}

TEST(Encoders, RefuseAnEmptyImage)
{
    // A one-pixel buffer: the size check must refuse before any pixel is read.
    const std::uint8_t pixel[3] = {};
    try {
        // Width 0 with height 256. The message gives the size as width x height.
        EncodeJpeg(pixel, 0, 256, 30);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot encode JPEG image: Invalid image size 0 x 256");
    }
    try {
        EncodePng(pixel, 256, -1);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot encode PNG image: Invalid image size 256 x -1");
    }
}

struct EncoderCase {
    const char* name;
    Bytes (*encode)(const RgbImage&);
};

const EncoderCase kEncoders[] = {
    {"jpeg_q30", [](const RgbImage& i) { return EncodeJpeg(i, 30); }},
    {"jpeg_q77", [](const RgbImage& i) { return EncodeJpeg(i, 77); }},
    {"jpeg_grey_q50", [](const RgbImage& i) { return EncodeJpeg(i, 50, JpegColour::Grey); }},
    {"png", [](const RgbImage& i) { return EncodePng(i); }},
};

class EncoderTest : public ::testing::TestWithParam<EncoderCase> {};

/// The same pixels give the same bytes, also with several encoders running
/// at once.
TEST_P(EncoderTest, IsDeterministicAcrossThreads)
{
    // Two runs in sequence first, so a difference shows up without threads too.
    const RgbImage tile = MapLikeTile();
    const Bytes reference = GetParam().encode(tile);
    EXPECT_EQ(GetParam().encode(tile), reference);
    constexpr int kThreads = 4;
    std::vector<std::vector<Bytes>> results(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 8; ++i) results[static_cast<std::size_t>(t)].push_back(GetParam().encode(tile));
            });
    }
    for (const auto& perThread : results)
        for (const Bytes& b : perThread) EXPECT_EQ(b, reference);
}

INSTANTIATE_TEST_SUITE_P(Rows, EncoderTest, ::testing::ValuesIn(kEncoders), test::CaseName{});

} // namespace
} // namespace orvane::image
