// Image decoders: the first byte picks the format (low bits) and whether the
// file is decoded from memory, as tiles are, or from a mapped file, as map
// images are (bit 7); the rest is the file. A small pixel limit makes a
// file that claims a huge image a refusal instead of an allocation. The
// last format is OziExplorer's, read by GDAL's OZI driver: from GDAL's
// in-memory file system, or from a file named .ozf2 through the choice of
// decoder by a map image's name.

#include "FuzzSupport.hpp"

#include "image/GdalCodec.hpp"
#include "image/ImageCodecs.hpp"
#include "util/Error.hpp"

#include <array>
#include <cstdlib>

namespace {

using orvane::image::ImageType;

constexpr std::uint64_t kFuzzMaxPixels = 4'000'000;
constexpr std::array kTypes = {ImageType::Jpeg, ImageType::Png, ImageType::Gif, ImageType::Bmp, ImageType::Tiff};

} // namespace

// GDAL 3.6's OZI driver leaks a few kilobytes when it refuses some damaged
// headers (an error path of its Open). That is GDAL's to mend; the leak
// checker leaves allocations made inside libgdal alone so that the fuzzer
// goes on looking for ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgdal.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvane::fuzz::InputCursor input({data, size});
    const std::uint8_t selector = input.TakeByte();
    const std::size_t choice = (selector & 0x7F) % (kTypes.size() + 1);
    const bool fromFile = (selector & 0x80) != 0;
    try {
        orvane::image::RgbImage image;
        if (choice == kTypes.size()) {
            if (fromFile) {
                const auto file = orvane::fuzz::ScratchDir() / "fuzz.ozf2";
                orvane::fuzz::WriteWholeFile(file, input.Rest());
                image = orvane::image::DecodeMapImageFile(file, "fuzz.ozf2", kFuzzMaxPixels);
            } else {
                image = orvane::image::DecodeGdal(input.Rest(), orvane::image::GdalDrivers::Ozi, kFuzzMaxPixels);
            }
        } else if (fromFile) {
            const ImageType type = kTypes[choice];
            const auto file = orvane::fuzz::ScratchDir() / "fuzz.img";
            orvane::fuzz::WriteWholeFile(file, input.Rest());
            image = orvane::image::DecodeImageFile(file, type, kFuzzMaxPixels);
        } else {
            image = orvane::image::DecodeImage(input.Rest(), kTypes[choice], kFuzzMaxPixels);
        }
        const auto pixels = static_cast<std::uint64_t>(image.Width()) * static_cast<std::uint64_t>(image.Height());
        if (image.Empty() || pixels > kFuzzMaxPixels) std::abort();
        // Touch the first and last pixel rows: every row must be written.
        volatile std::uint8_t sink = image.Row(0)[0];
        sink = image.Row(image.Height() - 1)[image.Stride() - 1];
        (void)sink;
    } catch (const orvane::Error&) {}
    return 0;
}
