#pragma once

// Image files built in code, for tests of everything that reads images:
// each format the decoders take, written with the codec libraries
// themselves (BMP byte by byte), and files that claim absurd sizes or carry
// damage. The patterns give every pixel a known colour, so a decoded image
// can be compared with what was written.

#include "image/ImageCodecs.hpp"
#include "image/RgbImage.hpp"

#include <gtest/gtest.h>

#include <cstdio> // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::test {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

/// The low 8 bits of v.
inline std::uint8_t U8(int v)
{
    return static_cast<std::uint8_t>(v & 0xFF);
}

// ---- patterns ---------------------------------------------------------------

/// Every channel differs from pixel to pixel: for lossless formats.
Rgb Colour(int x, int y);
unsigned RgbSample(int x, int y, int c); // Colour's channels; channel 3 an alpha that varies
std::uint8_t GreyLevel(int x, int y);
Rgb Grey(int x, int y);
/// Smooth enough for lossy codecs to come back close.
Rgb Smooth(int x, int y);
unsigned SmoothSample(int x, int y, int c);

/// Sixteen colours, and a pattern of indexes into them.
extern const Rgb kPalette[16];
int PaletteIndex(int x, int y);
Rgb PaletteColour(int x, int y);
std::vector<Rgb> PaletteVector();

image::RgbImage MakeImage(int width, int height, const std::function<Rgb(int, int)>& pixel);

/// Succeeds when the image has the size and every channel of every pixel is
/// within `tolerance` of `expected`; otherwise names the first pixel off.
::testing::AssertionResult Matches(const image::RgbImage& image, int width, int height,
                                   const std::function<Rgb(int, int)>& expected, int tolerance);

// ---- bytes ------------------------------------------------------------------

/// Packs one row of samples, first sample in the high bits below 8 bits;
/// 16-bit samples big-endian (PNG) or in host order (libtiff).
Bytes PackRow(int pixels, int samplesPerPixel, int depth, const std::function<unsigned(int x, int c)>& sample,
              bool bigEndian16);
void PutLe16(Bytes& bytes, unsigned value);
void PutLe32(Bytes& bytes, std::uint32_t value);

// ---- PNG (libpng) -----------------------------------------------------------

struct PngLayout {
    int width = 13, height = 7;
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlace = false;
    std::vector<Rgb> palette{};
    std::vector<png_byte> transparency{};
    std::function<unsigned(int x, int y, int c)> sample{};
};

Bytes PngFile(const PngLayout& layout);
/// Appends a chunk with its length and CRC.
void AppendPngChunk(Bytes& png, const char* type, const Bytes& data);
/// A valid PNG header claiming width × height, with an empty IDAT: enough
/// for a decoder to learn the size.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height);

// ---- GIF (giflib) -----------------------------------------------------------

struct GifFrameLayout {
    int left = 0, top = 0, width = 13, height = 7;
    bool interlace = false;
    std::vector<Rgb> localColours{};
    int (*index)(int x, int y) = PaletteIndex;
    int transparent = -1;
};

/// A GIF89a logical screen with its frames; no global colour table when
/// `globalColours` is empty.
Bytes GifFile(int screenWidth, int screenHeight, int background, const std::vector<Rgb>& globalColours,
              const std::vector<GifFrameLayout>& frames);
/// A 65535 x 65535 screen holding a 1 x 1 frame.
Bytes GifClaimingHuge();

// ---- TIFF (libtiff, through a temporary file) -------------------------------

struct TiffLayout {
    int width = 13, height = 7;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t bits = 8;
    std::uint16_t samples = 3;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t rowsPerStrip = 3;
    std::uint32_t tileWidth = 0, tileHeight = 0; // tiled when set
    std::vector<std::uint16_t> extraSamples{};
    std::vector<std::uint16_t> colourMap{}; // red, green, blue tables one after another
    bool geoTags = false;
    std::function<unsigned(int x, int y, int c)> sample{};
};

Bytes TiffFile(const TiffLayout& layout);
/// A colour map of 2^bits entries starting with kPalette, 16-bit values
/// unless `eightBitValues` (as some writers wrongly store them).
std::vector<std::uint16_t> TiffColourMap(int bits, bool eightBitValues);
/// A little-endian TIFF whose only directory claims a 100000 x 100000 grey
/// image with one strip.
Bytes TiffClaimingHuge();

// ---- JPEG (libjpeg) ---------------------------------------------------------

struct JpegLayout {
    int width = 48, height = 40;
    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_UNKNOWN; // unknown: libjpeg's default for the input
    int quality = 95;
    bool progressive = false;
    unsigned restartInterval = 0; // MCUs between restart markers; 0: none
    bool adobeMarker = true;
    std::function<unsigned(int x, int y, int c)> sample{};
};

Bytes JpegFile(const JpegLayout& layout);
/// The small JPEG with its frame header changed to claim width × height.
Bytes JpegClaiming(std::uint16_t width, std::uint16_t height);
/// Offset of the first marker 0xFF `code` in a JPEG, or the size when there
/// is none.
std::size_t FindJpegMarker(const Bytes& jpeg, std::uint8_t code);

// ---- damage -----------------------------------------------------------------

/// The first `keep` bytes, then pseudo-random bytes (a fixed sequence from
/// `seed`) up to the original size. In a JPEG whose headers fit in `keep`,
/// this is entropy-coded data that is garbage.
Bytes WithGarbageAfter(const Bytes& file, std::size_t keep, std::uint32_t seed);
/// `count` bytes at pseudo-random places at or after `from`, each XORed
/// with a non-zero value; the same seed damages the same way.
Bytes WithFlippedBytes(const Bytes& file, std::size_t count, std::size_t from, std::uint32_t seed);
/// `count` bytes of junk (neither 0xFF nor a marker) inserted at `at`.
Bytes WithJunkInserted(const Bytes& file, std::size_t at, std::size_t count);

// ---- BMP (bytes by hand) ----------------------------------------------------

struct BmpLayout {
    std::uint32_t headerSize = 40;
    std::int32_t width = 13;
    std::int32_t height = 7; // negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bpp = 24;
    std::uint32_t compression = 0;
    std::vector<Rgb> palette{};
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks{}; // after a 40-byte header, inside a larger one
    Bytes pixels{};
    std::int64_t offsetShift = 0; // added to the true pixel offset
};

Bytes BmpFile(const BmpLayout& layout);
/// Stored rows with their padding, bottom row first unless topDown. value
/// gives the stored pixel: a palette index, a 16- or 32-bit word, or
/// 0xRRGGBB for 24 bits.
Bytes BmpRows(int width, int height, int bpp, bool topDown, const std::function<std::uint32_t(int x, int y)>& value);
/// Colour as 0xRRGGBB.
std::uint32_t Packed24(int x, int y);
/// 13 x 7 pixels of Colour at 24 bits.
BmpLayout Bmp24(bool topDown);

// ---- every format -----------------------------------------------------------

/// The smallest valid image of each format, 13 x 7 (JPEG at quality 90 with
/// our encoder); empty for Unknown.
Bytes SmallImageFile(image::ImageType type);

} // namespace orvane::test
