// JPEG through libjpeg-turbo.
//
// libjpeg reports a fatal error by calling error_exit, which must not
// return. Ours formats the message and longjmps back to a setjmp in the
// same small function that made the library call. Those functions hold no
// objects with destructors, so the jump skips none; the C++ side (the image,
// the buffers, the cleanup of the library's state) lives in the caller.

#include "image/ImageCodecs.hpp"
#include "image/ImageRows.hpp"

#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs <cstdio> (FILE, size_t) before it, and jerror.h after it.
#include <jerror.h>
#include <jpeglib.h>

namespace orvane::image {

namespace {

constexpr std::string_view kFormat = "JPEG";

struct JpegErrorManager {
    jpeg_error_mgr pub; // first: libjpeg sees only this part
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

/// Warnings after which the pixels are still the ones the file means: junk
/// between segments, which the reader skips; scan parameters that a
/// sequential scan ignores; an Adobe colour transform or a JFIF revision it
/// does not know, read as the usual ones.
bool IsHarmlessWarning(int code)
{
    switch (code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR: return true;
    default: return false;
    }
}

/// Warnings and trace messages are never printed. Every other warning is
/// fatal: libjpeg answers damaged or missing compressed data (a bad Huffman
/// code, a marker inside the data, a lost restart marker, data that ends
/// early) by painting grey or smeared blocks, and a map with such blocks
/// must not pass as a good one.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    if (!IsHarmlessWarning(cinfo->err->msg_code)) JpegErrorExit(cinfo);
    ++cinfo->err->num_warnings;
}

void JpegOutputMessage(j_common_ptr) {}

void InitErrorManager(JpegErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegEmitMessage;
    err.pub.output_message = JpegOutputMessage;
    err.message[0] = '\0';
}

// ---- decoding ----------------------------------------------------------------

struct JpegDecoder {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    bool cmyk = false;

    JpegDecoder()
    {
        InitErrorManager(err);
        cinfo.err = &err.pub;
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&cinfo); } // safe on a struct never created
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
};

/// Reads the headers and settles the output: 24-bit RGB (libjpeg-turbo
/// converts grey, YCbCr and RGB itself), or CMYK (also from YCCK) that
/// CmykToRgb converts. False after a library error.
bool JpegReadHeader(JpegDecoder& d, std::span<const std::uint8_t> bytes, std::FILE* file = nullptr)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    if (file != nullptr) jpeg_stdio_src(&d.cinfo, file);
    else jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    d.cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = d.cmyk ? JCS_CMYK : JCS_RGB;
    // The accurate integer DCT: exact, so the same file decodes to the same
    // pixels on every machine; IFAST saves little next to the rest.
    d.cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&d.cinfo);
    return true;
}

/// What the decoder holds at once beyond a few rows: the coefficients of
/// every component of the whole image when the file has several scans
/// (progressive), 128 bytes per 8 x 8 block; 0 for a sequential file.
/// Needs the headers read.
long double HeldBytes(const jpeg_decompress_struct& c)
{
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&c))) return 0;
    long double bytes = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        const auto roundUp = [](long double n, int to) { return std::ceil(n / to) * to; };
        bytes += roundUp(comp.width_in_blocks, comp.h_samp_factor) * roundUp(comp.height_in_blocks, comp.v_samp_factor) *
                 static_cast<long double>(sizeof(JBLOCK));
    }
    return bytes;
}

/// The failure of a decoder: a decoder that could not get its memory reads
/// as an image too large for the machine, anything else as invalid data.
[[noreturn]] void ThrowDecodeFailure(const JpegDecoder& d)
{
    if (d.err.pub.msg_code == JERR_OUT_OF_MEMORY) {
        const long double held = HeldBytes(d.cinfo);
        const long double whole = static_cast<long double>(d.cinfo.output_width) * d.cinfo.output_height * 3;
        throw Error(msg::ImageNeedsMoreFreeMemory(d.cinfo.output_width, d.cinfo.output_height,
                                                  static_cast<std::uint64_t>((held > 0 ? held : whole) / (1 << 20))));
    }
    throw Error(msg::ImageDataInvalid(kFormat, d.err.message));
}

/// CMYK from Adobe applications is stored inverted (0 = full ink); others
/// store ink amounts directly.
void CmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::uint32_t width, bool inverted)
{
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<std::uint8_t>((v * k + 127) / 255);
        }
    }
}

/// Decodes the scanlines straight into the image rows (CMYK through one row
/// of scratch). All data has been read once the last row is out; what
/// follows the image (a missing end marker, say) is not looked at.
bool JpegReadPixels(JpegDecoder& d, RgbImage& image, std::uint8_t* cmykRow)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    const JDIMENSION height = d.cinfo.output_height;
    while (d.cinfo.output_scanline < height) {
        const JDIMENSION y = d.cinfo.output_scanline;
        JDIMENSION got = 0;
        if (d.cmyk) {
            JSAMPROW row = cmykRow;
            got = jpeg_read_scanlines(&d.cinfo, &row, 1);
            if (got == 1)
                CmykToRgb(cmykRow, image.Row(static_cast<std::int32_t>(y)), d.cinfo.output_width,
                          d.cinfo.saw_Adobe_marker != 0);
        } else {
            JSAMPROW rows[4];
            const JDIMENSION want = std::min<JDIMENSION>(
                {static_cast<JDIMENSION>(std::clamp(d.cinfo.rec_outbuf_height, 1, 4)), height - y});
            for (JDIMENSION i = 0; i < want; ++i) rows[i] = image.Row(static_cast<std::int32_t>(y + i));
            got = jpeg_read_scanlines(&d.cinfo, rows, want);
        }
        if (got == 0) ERREXIT(&d.cinfo, JERR_INPUT_EMPTY); // cannot happen with a memory source
    }
    return true;
}

bool JpegStart(JpegDecoder& d)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

/// The next `count` scanlines into packed rows of `stride` bytes. A file
/// that ends early is an error (libjpeg's warning of a premature end is
/// fatal here, see JpegEmitMessage).
bool JpegReadLines(JpegDecoder& d, std::uint8_t* rows, std::size_t stride, JDIMENSION count, std::uint8_t* cmykRow)
{
    if (setjmp(d.err.jump)) return false;
    for (JDIMENSION done = 0; done < count;) {
        JDIMENSION got = 0;
        if (d.cmyk) {
            JSAMPROW row = cmykRow;
            got = jpeg_read_scanlines(&d.cinfo, &row, 1);
            if (got == 1) CmykToRgb(cmykRow, rows + stride * done, d.cinfo.output_width, d.cinfo.saw_Adobe_marker != 0);
        } else {
            JSAMPROW pointers[4];
            const JDIMENSION want = std::min<JDIMENSION>(
                static_cast<JDIMENSION>(std::clamp(d.cinfo.rec_outbuf_height, 1, 4)), count - done);
            for (JDIMENSION i = 0; i < want; ++i) pointers[i] = rows + stride * (done + i);
            got = jpeg_read_scanlines(&d.cinfo, pointers, want);
        }
        if (got == 0) ERREXIT(&d.cinfo, JERR_INPUT_EMPTY);
        done += got;
    }
    return true;
}

/// A JPEG file read a few scanlines at a time from the disk.
class JpegRows : public ImageRowSource {
public:
    JpegRows(std::string name, std::FILE* file, std::unique_ptr<JpegDecoder> decoder)
        : ImageRowSource(std::move(name), static_cast<std::int32_t>(decoder->cinfo.output_width),
                         static_cast<std::int32_t>(decoder->cinfo.output_height)),
          m_file(file), m_decoder(std::move(decoder))
    {
        if (m_decoder->cmyk) m_cmykRow.resize(static_cast<std::size_t>(Width()) * 4);
    }
    ~JpegRows() override
    {
        m_decoder.reset(); // the library lets go of the file first
        std::fclose(m_file);
    }
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

protected:
    void DecodeRows(std::uint8_t* rows, std::int32_t count) override
    {
        JpegDecoder& d = *m_decoder;
        if (!m_started && !JpegStart(d)) ThrowDecodeFailure(d);
        m_started = true;
        if (!JpegReadLines(d, rows, RowBytes(), static_cast<JDIMENSION>(count), m_cmykRow.data()))
            ThrowDecodeFailure(d);
    }

private:
    std::FILE* m_file;
    std::unique_ptr<JpegDecoder> m_decoder;
    std::vector<std::uint8_t> m_cmykRow;
    bool m_started = false;
};

// ---- encoding ----------------------------------------------------------------

/// Compressed bytes go to a malloc'd buffer that grows by doubling; it is
/// owned here rather than by the library so that it is freed on every path.
struct JpegEncoder {
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    jpeg_destination_mgr dest{};
    unsigned char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;

    JpegEncoder()
    {
        InitErrorManager(err);
        cinfo.err = &err.pub;
    }
    ~JpegEncoder()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;
};

void DestInit(j_compress_ptr cinfo)
{
    auto* e = static_cast<JpegEncoder*>(cinfo->client_data);
    e->dest.next_output_byte = e->buffer;
    e->dest.free_in_buffer = e->capacity;
}

boolean DestGrow(j_compress_ptr cinfo)
{
    auto* e = static_cast<JpegEncoder*>(cinfo->client_data);
    const std::size_t grown = e->capacity * 2;
    auto* p = static_cast<unsigned char*>(std::realloc(e->buffer, grown));
    if (p == nullptr) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10); // does not return
        return FALSE;
    }
    e->buffer = p;
    e->dest.next_output_byte = p + e->capacity; // the whole old buffer is full
    e->dest.free_in_buffer = grown - e->capacity;
    e->capacity = grown;
    return TRUE;
}

void DestTerm(j_compress_ptr cinfo)
{
    auto* e = static_cast<JpegEncoder*>(cinfo->client_data);
    e->size = e->capacity - e->dest.free_in_buffer;
}

bool JpegCompress(JpegEncoder& e, const std::uint8_t* rgb, std::int32_t width, std::int32_t height,
                  std::int32_t quality, JpegColour colour)
{
    if (setjmp(e.err.jump)) return false;
    jpeg_create_compress(&e.cinfo);
    e.cinfo.client_data = &e;
    e.dest.init_destination = DestInit;
    e.dest.empty_output_buffer = DestGrow;
    e.dest.term_destination = DestTerm;
    e.cinfo.dest = &e.dest;
    e.cinfo.image_width = static_cast<JDIMENSION>(width);
    e.cinfo.image_height = static_cast<JDIMENSION>(height);
    e.cinfo.input_components = 3;
    e.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e.cinfo); // YCbCr 4:2:0, JFIF header
    if (colour == JpegColour::Grey) jpeg_set_colorspace(&e.cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&e.cinfo, quality, TRUE); // TRUE: baseline tables (entries ≤ 255)
    e.cinfo.dct_method = JDCT_ISLOW;
    // Huffman tables fitted to the tile (still baseline): on 256 x 256 map
    // tiles at quality 30 they made the files 9 % (scanned and flat maps) to
    // 23 % (shaded relief) smaller, for about 0.4–0.6 ms more per tile, which
    // is small next to resampling the tile. Packages go to phones, so size wins.
    e.cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&e.cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * e.cinfo.next_scanline);
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

} // namespace

RgbImage DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels)
{
    JpegDecoder d;
    if (!JpegReadHeader(d, bytes)) throw Error(msg::ImageDataInvalid(kFormat, d.err.message));
    CheckImageSize(d.cinfo.output_width, d.cinfo.output_height, maxPixels);
    RgbImage image(static_cast<std::int32_t>(d.cinfo.output_width), static_cast<std::int32_t>(d.cinfo.output_height));
    std::vector<std::uint8_t> cmykRow(d.cmyk ? static_cast<std::size_t>(d.cinfo.output_width) * 4 : 0);
    if (!JpegReadPixels(d, image, cmykRow.data())) ThrowDecodeFailure(d);
    return image;
}

std::unique_ptr<ImageRowSource> OpenJpegRows(const std::filesystem::path& path, std::uint64_t maxPixels)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw Error(msg::CannotOpenFile(path.string(), SystemErrorText(errno)));
    auto decoder = std::make_unique<JpegDecoder>();
    try {
        if (!JpegReadHeader(*decoder, {}, file)) throw Error(msg::ImageDataInvalid(kFormat, decoder->err.message));
        CheckImageSides(decoder->cinfo.output_width, decoder->cinfo.output_height, maxPixels);
        CheckHeldImageFitsMemory(decoder->cinfo.output_width, decoder->cinfo.output_height, HeldBytes(decoder->cinfo));
    } catch (const Error& e) {
        decoder.reset();
        std::fclose(file);
        throw Error(msg::ImageFileUnreadable(path.string(), e.what()));
    }
    return std::make_unique<JpegRows>(path.string(), file, std::move(decoder));
}

std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* rgb, std::int32_t width, std::int32_t height,
                                     std::int32_t quality, JpegColour colour)
{
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        throw Error(msg::ImageEncodeFailed(kFormat, msg::ImageSizeInvalid(width, height)));
    JpegEncoder e;
    // Room for a typical tile at high quality, so that growing is rare.
    e.capacity = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 4096;
    e.buffer = static_cast<unsigned char*>(std::malloc(e.capacity));
    if (e.buffer == nullptr) throw std::bad_alloc();
    if (!JpegCompress(e, rgb, width, height, std::clamp(quality, 0, 100), colour))
        throw Error(msg::ImageEncodeFailed(kFormat, e.err.message));
    return std::vector<std::uint8_t>(e.buffer, e.buffer + e.size);
}

} // namespace orvane::image
