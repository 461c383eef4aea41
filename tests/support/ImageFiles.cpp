/*
 * Builds image files in memory for image-decoding tests. Pattern functions give every pixel a
 * known colour or palette index, and PackRow packs samples into rows at any bit depth. From these,
 * per-format writers produce PNG, GIF, TIFF and JPEG through libpng, giflib, libtiff and libjpeg,
 * and BMP byte by byte. Matches compares a decoded RgbImage with a pattern within a tolerance.
 * Other helpers build files whose headers claim huge sizes, or damage a file with seeded garbage,
 * flipped bytes or inserted junk, so that each damaged file is the same on every run.
 * SmallImageFile gives one small file of each type.
 */
#include "support/ImageFiles.hpp"

#include "support/TempDir.hpp"

#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace orvane::test {

// ---- patterns ---------------------------------------------------------------

Rgb Colour(int x, int y)
{
    // The three channels depend on x and y in different ways, so a decode that swaps, mirrors or
    // shifts pixels gives different colours.
    return {U8(x * 19 + y * 3), U8(y * 37 + 11), U8(x * y * 5 + 60)};
}

std::uint8_t GreyLevel(int x, int y)
{
    // x and y carry different weights, so the grey pattern also changes along both axes.
    return U8(x * 23 + y * 41);
}

Rgb Grey(int x, int y)
{
    const std::uint8_t v = GreyLevel(x, y);
    return {v, v, v};
}

Rgb Smooth(int x, int y)
{
    // Neighbouring pixels differ by at most 4 per channel: red rises 3 per column, green rises 4
    // per row, and blue falls 1 for each step in x or y.
    return {U8(40 + x * 3), U8(30 + y * 4), U8(200 - x - y)};
}

// The 16 colours reached by PaletteIndex, also the first 16 entries of TiffColourMap.
const Rgb kPalette[16] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},    {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
                          {0, 255, 255}, {255, 0, 255},   {128, 0, 0},    {0, 128, 0}, {0, 0, 128}, {128, 128, 0},
                          {12, 34, 56},  {78, 90, 123},   {200, 100, 50}, {1, 2, 3}};

int PaletteIndex(int x, int y)
{
    // The pattern repeats every 16 indices. For example (2, 5) gives 17 % 16 = 1.
    return (x + 3 * y) % 16;
}

Rgb PaletteColour(int x, int y)
{
    return kPalette[PaletteIndex(x, y)];
}

std::vector<Rgb> PaletteVector()
{
    return std::vector<Rgb>(std::begin(kPalette), std::end(kPalette));
}

unsigned RgbSample(int x, int y, int c)
{
    const Rgb v = Colour(x, y);
    // Sample 3 is the alpha channel, for layouts that have four samples per pixel.
    return c == 0 ? v.r : c == 1 ? v.g : c == 2 ? v.b : U8(x * 40 + y); // c 3: alpha
}

unsigned SmoothSample(int x, int y, int c)
{
    const Rgb v = Smooth(x, y);
    return c == 0 ? v.r : c == 1 ? v.g : v.b;
}

::testing::AssertionResult Matches(const image::RgbImage& image, int width, int height,
                                   const std::function<Rgb(int, int)>& expected, int tolerance)
{
    // A size mismatch is reported before any pixel is compared.
    if (image.Width() != width || image.Height() != height)
        return ::testing::AssertionFailure()
               << "size " << image.Width() << " x " << image.Height() << ", expected " << width << " x " << height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows hold three bytes per pixel in red, green, blue order.
            const std::uint8_t* p = image.Row(y) + x * 3;
            const Rgb e = expected(x, y);
            // The pixel fails when its largest channel difference exceeds `tolerance`; only the
            // first failing pixel is reported.
            const int d = std::max({std::abs(p[0] - e.r), std::abs(p[1] - e.g), std::abs(p[2] - e.b)});
            if (d > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                       << ", expected " << int(e.r) << "," << int(e.g) << "," << int(e.b);
        }
    return ::testing::AssertionSuccess();
}

image::RgbImage MakeImage(int width, int height, const std::function<Rgb(int, int)>& pixel)
{
    // Each pixel is written into the row at three bytes per pixel, in the same layout that Matches
    // reads.
    image::RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            std::uint8_t* p = image.Row(y) + x * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return image;
}

// ---- bytes ------------------------------------------------------------------

Bytes PackRow(int pixels, int samplesPerPixel, int depth, const std::function<unsigned(int x, int c)>& sample,
              bool bigEndian16)
{
    const std::size_t count = static_cast<std::size_t>(pixels) * static_cast<std::size_t>(samplesPerPixel);
    // The row length is rounded up to whole bytes. For example 5 pixels with 1 sample each at 4
    // bits make 20 bits, which need 3 bytes.
    Bytes row((count * static_cast<std::size_t>(depth) + 7) / 8, 0);
    for (std::size_t i = 0; i < count; ++i) {
        // Sample i belongs to pixel i / samplesPerPixel and channel i % samplesPerPixel.
        const unsigned v = sample(static_cast<int>(i) / samplesPerPixel, static_cast<int>(i) % samplesPerPixel);
        if (depth == 8) {
            row[i] = U8(static_cast<int>(v));
        } else if (depth == 16) {
            const auto v16 = static_cast<std::uint16_t>(v);
            if (bigEndian16) {
                row[2 * i] = U8(v16 >> 8);
                row[2 * i + 1] = U8(v16);
            } else {
                // Copies the 16-bit value in the machine's own byte order.
                std::memcpy(&row[2 * i], &v16, 2);
            }
        } else {
            const std::size_t bit = i * static_cast<std::size_t>(depth);
            // Depths below 8 are packed from the most significant bit. For example, at depth 2
            // sample 1 starts at bit 2 and is shifted 8 - 2 - 2 = 4 places.
            row[bit / 8] |= U8(static_cast<int>(v << (8 - depth - bit % 8)));
        }
    }
    return row;
}

// Little-endian: low byte first.
void PutLe16(Bytes& bytes, unsigned value)
{
    bytes.push_back(U8(static_cast<int>(value)));
    bytes.push_back(U8(static_cast<int>(value >> 8)));
}

void PutLe32(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(U8(static_cast<int>(value >> shift)));
}

// ---- PNG ----------------------------------------------------------------------

Bytes PngFile(const PngLayout& s)
{
    // The bytes are collected through a write callback into `out`, so no file is written.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, std::size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.depth,
                 s.colourType, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb& c : s.palette) palette.push_back({c.r, c.g, c.b});
    // A palette chunk is set only when the layout gives colours.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!s.transparency.empty())
        png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()), nullptr);
    png_write_info(png, info);
    // RGB has 3 channels, RGB with alpha 4, grey with alpha 2, and palette or grey images 1.
    const int channels = s.colourType == PNG_COLOR_TYPE_RGB          ? 3
                         : s.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
    std::vector<Bytes> rows;
    std::vector<png_bytep> pointers;
    for (int y = 0; y < s.height; ++y)
        rows.push_back(PackRow(
            s.width, channels, s.depth, [&](int x, int c) { return s.sample(x, y, c); }, true));
    // Row pointers are taken once every row is built.
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    // Frees libpng's structures after the end of the image is written, leaving the bytes in `out`.
    png_destroy_write_struct(&png, &info);
    return out;
}

// Appends a PNG chunk: a big-endian length, the type, the data, then a CRC-32 over type and data.
void AppendPngChunk(Bytes& png, const char* type, const Bytes& data)
{
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(U8(static_cast<int>(n >> shift)));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    // zlib's crc32 is started from 0 and run over the same `body` bytes that were appended.
    const auto crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(U8(static_cast<int>(crc >> shift)));
}

// Only the header holds real values. The data chunk is empty, so the claimed width and height come
// with no pixel data at all.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(U8(static_cast<int>(v >> shift)));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    AppendPngChunk(png, "IHDR", ihdr);
    AppendPngChunk(png, "IDAT", {});
    AppendPngChunk(png, "IEND", {});
    return png;
}

// ---- GIF ----------------------------------------------------------------------

namespace {

ColorMapObject* MakeColourMap(const std::vector<Rgb>& colours)
{
    // giflib colour maps have a power-of-two size, so the size starts at 2 and doubles. For
    // example 16 colours give 16 and 17 give 32. Unused entries stay black.
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = {colours[i].r, colours[i].g, colours[i].b};
    return GifMakeMapObject(size, entries.data());
}

} // namespace

Bytes GifFile(int screenWidth, int screenHeight, int background, const std::vector<Rgb>& globalColours,
              const std::vector<GifFrameLayout>& frames)
{
    Bytes out;
    int error = 0;
    // The callback appends every byte to `out` and returns n to report that all of them were
    // taken.
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            auto* o = static_cast<Bytes*>(g->UserData);
            o->insert(o->end(), data, data + n);
            return n;
        },
        &error);
    // Asks for the newer GIF version, to which the graphics control extension written below
    // belongs.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = globalColours.empty() ? nullptr : MakeColourMap(globalColours);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, background, global);
    GifFreeMapObject(global);
    for (const GifFrameLayout& f : frames) {
        // A negative `transparent` means no graphics control extension for this frame.
        if (f.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        ColorMapObject* local = f.localColours.empty() ? nullptr : MakeColourMap(f.localColours);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
        GifFreeMapObject(local);
        std::vector<int> order;
        if (f.interlace) {
            // Rows of an interlaced GIF are stored in four passes: every 8th row from 0, every 8th
            // from 4, every 4th from 2 and every 2nd from 1. For example, height 7 gives 0, 4, 2,
            // 6, 1, 3, 5.
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < f.height; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
                    order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(f.width));
        for (int y : order) {
            // Each pixel is written as the palette index that `f.index` gives for its position.
            for (int x = 0; x < f.width; ++x) line[static_cast<std::size_t>(x)] = U8(f.index(x, y));
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Closing writes the file's trailer through the same callback.
    EGifCloseFile(gif, &error);
    return out;
}

Bytes GifClaimingHuge()
{
    return {'G',  'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, // screen 65535 x 65535
            0x2C, 0,   0,   0,   0,   1,   0,    1,    0,    0,             // 1 x 1 frame
            2,    0,   0x3B};
}

// ---- TIFF ---------------------------------------------------------------------

Bytes TiffFile(const TiffLayout& s)
{
    // libtiff here writes to a named file, so the image is written into a temporary directory and
    // read back before the directory goes away.
    TempDir dir;
    const auto path = dir / "fixture.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(s.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(s.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    // JPEG-compressed TIFFs get a fixed quality and an RGB colour mode.
    if (s.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (!s.extraSamples.empty())
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(s.extraSamples.size()),
                     s.extraSamples.data());
    if (!s.colourMap.empty()) {
        // The map holds three equal runs, red then green then blue, each n entries long.
        const std::size_t n = s.colourMap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, s.colourMap.data(), s.colourMap.data() + n, s.colourMap.data() + 2 * n);
    }
    if (s.geoTags) {
        static const TIFFFieldInfo kGeoFields[] = {
            {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelPixelScaleTag")},
            {33922, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelTiepointTag")},
            {34735, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectoryTag")},
        };
        // The three custom tag numbers are registered so that libtiff accepts the fields set right
        // after.
        TIFFMergeFieldInfo(tif, kGeoFields, 3);
        const double scale[3] = {0.001, 0.001, 0};
        const double tiepoint[6] = {0, 0, 0, 30.5, 60.25, 0};
        const std::uint16_t keys[8] = {1, 1, 0, 1, 1024, 0, 1, 2};
        TIFFSetField(tif, 33550, 3, scale);
        TIFFSetField(tif, 33922, 6, tiepoint);
        TIFFSetField(tif, 34735, 8, keys);
    }
    const bool separate = s.planar == PLANARCONFIG_SEPARATE;
    // With separate planes, each plane holds one sample, so rows carry one sample per pixel;
    // otherwise one plane carries all samples.
    const int planes = separate ? s.samples : 1;
    const int perPixel = separate ? 1 : s.samples;
    // Tiles reaching past the image repeat its edge, so that lossy tiles do
    // not blur padding into the image.
    auto sampleOf = [&](int x, int y, int plane, int c) -> unsigned {
        // For example, at width 13 a tile column 15 reads column 12.
        return s.sample(std::min(x, s.width - 1), std::min(y, s.height - 1), separate ? plane : c);
    };
    if (s.tileWidth != 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tileHeight);
        // One tile buffer is reused and filled row by row, each row starting at a multiple of
        // TIFFTileRowSize.
        Bytes tile(static_cast<std::size_t>(TIFFTileSize(tif)));
        const auto rowBytes = static_cast<std::size_t>(TIFFTileRowSize(tif));
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t ty = 0; ty < static_cast<std::uint32_t>(s.height); ty += s.tileHeight)
                for (std::uint32_t tx = 0; tx < static_cast<std::uint32_t>(s.width); tx += s.tileWidth) {
                    // Rows of a tile below the image's last row are filled from the last row by
                    // the clamp in sampleOf.
                    for (std::uint32_t r = 0; r < s.tileHeight; ++r) {
                        const Bytes row = PackRow(
                            static_cast<int>(s.tileWidth), perPixel, s.bits,
                            [&](int x, int c) {
                                return sampleOf(static_cast<int>(tx) + x, static_cast<int>(ty + r), plane, c);
                            },
                            false);
                        std::memcpy(tile.data() + rowBytes * r, row.data(), row.size());
                    }
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(plane));
                }
    } else {
        // In strip layout, each row of each plane is written as one scanline.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < s.height; ++y) {
                Bytes row = PackRow(
                    s.width, perPixel, s.bits, [&](int x, int c) { return sampleOf(x, y, plane, c); }, false);
                TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(plane));
            }
    }
    TIFFClose(tif);
    // The file is read back while `dir` still exists.
    const std::string bytes = ReadFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

std::vector<std::uint16_t> TiffColourMap(int bits, bool eightBitValues)
{
    // Each channel has 2^bits entries; the first 16 (or fewer) come from kPalette and the rest
    // stay 0.
    const std::size_t n = std::size_t{1} << bits;
    std::vector<std::uint16_t> map(3 * n, 0);
    for (std::size_t i = 0; i < n && i < 16; ++i) {
        const Rgb c = kPalette[i];
        // A scale of 257 maps 255 to 65535; with eightBitValues the values stay in 0..255.
        const int scale = eightBitValues ? 1 : 257;
        map[i] = static_cast<std::uint16_t>(c.r * scale);
        map[n + i] = static_cast<std::uint16_t>(c.g * scale);
        map[2 * n + i] = static_cast<std::uint16_t>(c.b * scale);
    }
    return map;
}

Bytes TiffClaimingHuge()
{
    // A little-endian TIFF header whose first directory starts at offset 8, right after the
    // header.
    Bytes t = {'I', 'I', 42, 0};
    PutLe32(t, 8);
    const std::uint16_t kShort = 3, kLong = 4;
    const struct {
        std::uint16_t tag, type;
        std::uint32_t value;
    } entries[] = {{256, kLong, 100000}, {257, kLong, 100000}, {258, kShort, 8},     {259, kShort, 1}, {262, kShort, 1},
                   {273, kLong, 8},      {277, kShort, 1},     {278, kLong, 100000}, {279, kLong, 1}};
    PutLe16(t, static_cast<unsigned>(std::size(entries)));
    // Each entry is tag, type, a count of 1 and the value. Short values are padded to four bytes
    // with a zero.
    for (const auto& e : entries) {
        PutLe16(t, e.tag);
        PutLe16(t, e.type);
        PutLe32(t, 1);
        if (e.type == kShort) {
            PutLe16(t, e.value);
            PutLe16(t, 0);
        } else {
            PutLe32(t, e.value);
        }
    }
    // A next-directory offset of zero ends the directory chain.
    PutLe32(t, 0);
    return t;
}

// ---- JPEG ---------------------------------------------------------------------

Bytes JpegFile(const JpegLayout& s)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The destination collects the output in a buffer allocated by libjpeg, which is copied and
    // then released with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.input;
    // The input colour space is set first, as jpeg_set_defaults chooses its settings from it.
    jpeg_set_defaults(&cinfo);
    // JCS_UNKNOWN keeps the colour space that the defaults chose.
    if (s.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, s.stored);
    cinfo.write_Adobe_marker = s.adobeMarker ? TRUE : FALSE;
    // TRUE keeps the quantisation tables within baseline limits.
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (s.progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_interval = s.restartInterval;
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < s.height; ++y) {
        // Rows are always packed at 8 bits per sample.
        Bytes row = PackRow(
            s.width, s.components, 8, [&](int x, int c) { return s.sample(x, y, c); }, false);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes JpegClaiming(std::uint16_t width, std::uint16_t height)
{
    Bytes jpeg = SmallImageFile(image::ImageType::Jpeg);
    // The bound i + 8 < size keeps every byte patched below inside the file.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { // SOF0: length, precision, height, width
            // The marker is followed by a two-byte length and a one-byte precision, then height
            // and width, each big-endian. If no SOF0 marker is found, the file is returned
            // unchanged.
            jpeg[i + 5] = U8(height >> 8);
            jpeg[i + 6] = U8(height);
            jpeg[i + 7] = U8(width >> 8);
            jpeg[i + 8] = U8(width);
            break;
        }
    return jpeg;
}

// Returns the offset of the marker's 0xFF byte, or the file size when no marker is found.
std::size_t FindJpegMarker(const Bytes& jpeg, std::uint8_t code)
{
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return jpeg.size();
}

// ---- damage -------------------------------------------------------------------

Bytes WithGarbageAfter(const Bytes& file, std::size_t keep, std::uint32_t seed)
{
    Bytes damaged = file;
    std::mt19937 random(seed);
    // `keep` is clamped to the size, so a `keep` beyond the end leaves the file unchanged. The
    // seed makes the garbage the same on every run.
    for (std::size_t i = std::min(keep, damaged.size()); i < damaged.size(); ++i)
        damaged[i] = U8(static_cast<int>(random()));
    return damaged;
}

Bytes WithFlippedBytes(const Bytes& file, std::size_t count, std::size_t from, std::uint32_t seed)
{
    Bytes damaged = file;
    // This also keeps the modulo below from ever dividing by zero.
    if (from >= damaged.size()) return damaged;
    std::mt19937 random(seed);
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t at = from + random() % (damaged.size() - from);
        // The XOR value is between 1 and 255, so each flip changes its byte, although a byte
        // picked twice may be flipped twice.
        damaged[at] ^= U8(static_cast<int>(1 + random() % 255));
    }
    return damaged;
}

Bytes WithJunkInserted(const Bytes& file, std::size_t at, std::size_t count)
{
    Bytes damaged = file;
    const Bytes junk(count, 0x5A);
    // An `at` beyond the end appends the junk.
    const auto where = damaged.begin() + static_cast<std::ptrdiff_t>(std::min(at, damaged.size()));
    damaged.insert(where, junk.begin(), junk.end());
    return damaged;
}

// ---- BMP ----------------------------------------------------------------------

Bytes BmpFile(const BmpLayout& s)
{
    Bytes dib;
    // A 12-byte header holds 16-bit width and height and has no compression or colour fields.
    if (s.headerSize == 12) {
        PutLe32(dib, 12);
        PutLe16(dib, static_cast<unsigned>(s.width));
        PutLe16(dib, static_cast<unsigned>(s.height));
        PutLe16(dib, s.planes);
        PutLe16(dib, s.bpp);
    } else {
        PutLe32(dib, s.headerSize);
        PutLe32(dib, static_cast<std::uint32_t>(s.width));
        PutLe32(dib, static_cast<std::uint32_t>(s.height));
        PutLe16(dib, s.planes);
        PutLe16(dib, s.bpp);
        PutLe32(dib, s.compression);
        PutLe32(dib, static_cast<std::uint32_t>(s.pixels.size()));
        PutLe32(dib, 2835);
        PutLe32(dib, 2835);
        PutLe32(dib, s.coloursUsed);
        PutLe32(dib, 0);
        // Headers larger than 40 bytes get the masks inside them, then are padded with zeros to
        // `headerSize`. A 40-byte header gets the masks after it.
        if (s.headerSize > 40)
            for (std::uint32_t m : s.masks) PutLe32(dib, m);
        dib.resize(s.headerSize, 0);
        if (s.headerSize == 40)
            for (std::uint32_t m : s.masks) PutLe32(dib, m);
    }
    for (const Rgb& c : s.palette) {
        dib.insert(dib.end(), {c.b, c.g, c.r});
        // Palette entries are blue, green, red, with a fourth zero byte except after a 12-byte
        // header.
        if (s.headerSize != 12) dib.push_back(0);
    }
    Bytes file = {'B', 'M'};
    PutLe32(file, static_cast<std::uint32_t>(14 + dib.size() + s.pixels.size()));
    PutLe32(file, 0);
    // Computed in 64 bits so that a negative `offsetShift` can move the pixel offset before the
    // pixels, then stored as 32 bits.
    PutLe32(file, static_cast<std::uint32_t>(14 + static_cast<std::int64_t>(dib.size()) + s.offsetShift));
    file.insert(file.end(), dib.begin(), dib.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}

Bytes BmpRows(int width, int height, int bpp, bool topDown, const std::function<std::uint32_t(int x, int y)>& value)
{
    // Rows are padded to multiples of 4 bytes. For example 13 pixels at 24 bits make 312 bits, and
    // (312 + 31) / 32 * 4 = 40 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
    Bytes out;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        // Rows are written bottom row first unless topDown is set.
        const int y = topDown ? fileRow : height - 1 - fileRow;
        Bytes row;
        if (bpp <= 8) {
            row = PackRow(
                width, 1, bpp, [&](int x, int) { return value(x, y); }, false);
        } else {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = value(x, y);
                if (bpp == 16) PutLe16(row, v);
                if (bpp == 24)
                    for (int shift : {0, 8, 16}) row.push_back(U8(static_cast<int>(v >> shift)));
                if (bpp == 32) PutLe32(row, v);
            }
        }
        row.resize(stride, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::uint32_t Packed24(int x, int y)
{
    const Rgb c = Colour(x, y);
    // Red goes in the top byte and blue in the lowest, matching the byte order BmpRows writes for
    // 24 bits.
    return static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

BmpLayout Bmp24(bool topDown)
{
    BmpLayout s;
    // A negative height marks rows stored top row first; the image is 13 x 7.
    s.height = topDown ? -7 : 7;
    s.pixels = BmpRows(13, 7, 24, topDown, Packed24);
    return s;
}

// ---- every format ---------------------------------------------------------------

Bytes SmallImageFile(image::ImageType type)
{
    // Each type gets a small file built from the patterns above, and Unknown gets an empty one.
    switch (type) {
    case image::ImageType::Jpeg: return image::EncodeJpeg(MakeImage(13, 7, Colour), 90);
    case image::ImageType::Png: return PngFile({.sample = RgbSample});
    case image::ImageType::Gif: return GifFile(13, 7, 0, PaletteVector(), {GifFrameLayout{}});
    case image::ImageType::Bmp: return BmpFile(Bmp24(false));
    case image::ImageType::Tiff: return TiffFile({.sample = RgbSample});
    case image::ImageType::Unknown: break;
    }
    return {};
}

} // namespace orvane::test
