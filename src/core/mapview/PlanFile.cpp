/*
 * Converts compile regions to and from fixed 296-byte little-endian records, and a list of them to
 * and from the count-prefixed plan file. EncodePlan and DecodePlan wrap the record functions with
 * the count and a size before each record. SavePlan and LoadPlan add the file name and whole-file
 * reading and writing. Captions are UTF-8 in memory and code page 1251 on disk, with '?' fallbacks
 * when a conversion fails.
 */
#include "mapview/PlanFile.hpp"

#include "util/ByteOrder.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"
#include "util/TextCodec.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace orvane::mapview {
namespace {

// The four doubles fill bytes 0 to 31, so the level follows at 32.
constexpr std::size_t kLevelOffset = 32;
constexpr std::size_t kMapTypeOffset = 36;
constexpr std::size_t kCaptionLengthOffset = 40;
constexpr std::size_t kCaptionOffset = 41;

std::int32_t GetLeInt32(const std::uint8_t* at)
{
    return static_cast<std::int32_t>(GetLe32(at));
}

/// `text` with every character outside ASCII replaced by '?', one per
/// UTF-8 sequence.
std::string AsciiOnly(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // ASCII bytes pass through, and continuation bytes are dropped, so a two-byte character
        // such as é yields a single '?'.
        if (b < 0x80) out += c;
        else if ((b & 0xC0) != 0x80) out += '?'; // lead byte (or stray byte) of a non-ASCII character
    }
    return out;
}

/// The caption in the record's code page; characters it cannot hold become '?'.
std::string CaptionToCodePage(std::string_view utf8)
{
    // When the conversion fails, the whole caption is reduced to ASCII rather than only the
    // characters the code page lacks.
    if (auto converted = Utf8ToCp1251(utf8)) return std::move(*converted);
    return AsciiOnly(utf8);
}

std::string CaptionFromCodePage(std::string_view stored)
{
    if (auto converted = Cp1251ToUtf8(stored)) return std::move(*converted);
    std::string out;
    // Here each non-ASCII byte becomes its own '?'.
    for (char c : stored) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return out;
}

} // namespace

CompileRegionBytes EncodeCompileRegion(const CompileRegion& region)
{
    // The zeroed array supplies the padding and the unused caption bytes.
    CompileRegionBytes out{};
    PutLeDouble(&out[0], region.topLat);
    PutLeDouble(&out[8], region.leftLon);
    PutLeDouble(&out[16], region.bottomLat);
    PutLeDouble(&out[24], region.rightLon);
    PutLe32(&out[kLevelOffset], static_cast<std::uint32_t>(region.level));
    out[kMapTypeOffset] = region.mapType;
    std::string caption = CaptionToCodePage(region.caption);
    // Both conversion results use one byte per character, so cutting at 250 bytes never splits a
    // character.
    if (caption.size() > kMaxCaptionLength) caption.resize(kMaxCaptionLength);
    out[kCaptionLengthOffset] = static_cast<std::uint8_t>(caption.size());
    std::memcpy(&out[kCaptionOffset], caption.data(), caption.size());
    return out;
}

CompileRegion DecodeCompileRegion(std::span<const std::uint8_t> bytes)
{
    assert(bytes.size() <= kCompileRegionSize);
    CompileRegionBytes full{};
    // A shorter record is copied into the zeroed array, so missing fields read as zero.
    const std::size_t received = std::min(bytes.size(), kCompileRegionSize);
    std::copy_n(bytes.begin(), received, full.begin());

    CompileRegion region;
    region.topLat = GetLeDouble(&full[0]);
    region.leftLon = GetLeDouble(&full[8]);
    region.bottomLat = GetLeDouble(&full[16]);
    region.rightLon = GetLeDouble(&full[24]);
    region.level = GetLeInt32(&full[kLevelOffset]);
    region.mapType = full[kMapTypeOffset];
    // The length is capped at 250 and at the bytes received past offset 41; a 50-byte record with
    // length byte 30 yields a 9-byte caption.
    std::size_t length = std::min<std::size_t>(full[kCaptionLengthOffset], kMaxCaptionLength);
    length = std::min(length, received > kCaptionOffset ? received - kCaptionOffset : 0);
    region.caption =
        CaptionFromCodePage(std::string_view(reinterpret_cast<const char*>(&full[kCaptionOffset]), length));
    return region;
}

std::string EncodePlan(std::span<const CompileRegion> regions)
{
    std::string out;
    // That is a 4-byte count, plus a 4-byte size and 296 record bytes per region.
    out.reserve(4 + regions.size() * (4 + kCompileRegionSize));
    auto putI32 = [&out](std::uint32_t v) {
        std::uint8_t b[4];
        PutLe32(b, v);
        out.append(reinterpret_cast<const char*>(b), 4);
    };
    putI32(static_cast<std::uint32_t>(regions.size()));
    for (const auto& region : regions) {
        putI32(static_cast<std::uint32_t>(kCompileRegionSize));
        const auto record = EncodeCompileRegion(region);
        out.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return out;
}

std::vector<CompileRegion> DecodePlan(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t total = bytes.size();
    if (total < 4) throw Error(msg::PlanWithoutCount(total));
    const std::int32_t count = GetLeInt32(data);
    if (count < 0) throw Error(msg::PlanNegativeCount(count));

    std::vector<CompileRegion> regions;
    std::size_t pos = 4;
    for (std::int32_t i = 1; i <= count; ++i) {
        // pos never exceeds total, so the unsigned difference cannot wrap.
        if (total - pos < 4) throw Error(msg::PlanSizeMissing(i, count));
        const std::int32_t size = GetLeInt32(data + pos);
        pos += 4;
        if (size < 0 || static_cast<std::size_t>(size) > kCompileRegionSize)
            throw Error(msg::PlanBadRecordSize(i, size));
        if (total - pos < static_cast<std::size_t>(size)) throw Error(msg::PlanRecordTruncated(i, size, total - pos));
        regions.push_back(DecodeCompileRegion({data + pos, static_cast<std::size_t>(size)}));
        pos += static_cast<std::size_t>(size);
    }
    return regions;
}

std::filesystem::path PlanFileName(const std::filesystem::path& chosen)
{
    auto name = chosen;
    // A name without an extension gains ".mapp".
    name.replace_extension(".mapp");
    return name;
}

std::filesystem::path SavePlan(const std::filesystem::path& chosen, std::span<const CompileRegion> regions)
{
    const auto target = PlanFileName(chosen);
    WriteWholeFile(target, EncodePlan(regions));
    return target;
}

void LoadPlan(const std::filesystem::path& path, std::vector<CompileRegion>& regions)
{
    const std::string bytes = ReadRegularFile(path, kMaxPlanFileBytes);
    std::vector<CompileRegion> loaded;
    // Decoding into a local list keeps `regions` untouched on failure; the error is rethrown with
    // the path added.
    try {
        loaded = DecodePlan(bytes);
    } catch (const Error& e) {
        throw Error(msg::CannotLoadPlan(path.string(), e.what()));
    }
    regions = std::move(loaded);
}

} // namespace orvane::mapview
