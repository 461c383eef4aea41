/*
 * Builds the English texts of map package writing and reading: refusals of the writer, the closing
 * sentence that says whether an earlier package survived, and the details of a malformed package
 * found on reading. Each function only concatenates its arguments, rendered by std::to_string,
 * into fixed wording, so nothing is shared between calls. OutsideGridDetail serves both the
 * writer's TileOutsideGrid and the reader's RecordOutsideGrid. PackageNotWritten and
 * MalformedPackage wrap a cause or detail made by the other functions, which is why the reading
 * details begin in lower case and end with a full stop.
 */
#pragma once

// Texts of map package writing and reading.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

inline std::string CannotCreatePackageFile(const std::string& path, const std::string& reason)
{
    // The path is quoted and the reason follows the colon as given, for example
    // kUnexpectedEndOfFile.
    return "Cannot create file \"" + path + "\": " + reason;
}

/// Reason given when a file ends before the bytes its index promised.
inline constexpr std::string_view kUnexpectedEndOfFile = "unexpected end of file";

// ---- writing -------------------------------------------------------------

/// A package is refused once its external map would reach 2 GiB.
inline std::string PackageTooLarge(std::uint64_t tileCount, std::uint64_t fileBytes)
{
    // Both counts are printed as the caller passes them; the function checks neither against the 2
    // GiB bound it names.
    return "The map package is too large: " + std::to_string(tileCount) + " tiles need an external map of " +
           std::to_string(fileBytes) +
           " bytes or more, but a package must stay below 2 GiB (2147483648 bytes). "
           "Use fewer levels or a smaller map.";
}

inline std::string TileDataTooLarge(const std::string& path, std::uint64_t tileNumber, std::uint64_t size)
{
    // tileNumber and size are printed as given, so the text is right only when the caller has
    // already found size above the per-tile limit.
    return "Cannot write tile " + std::to_string(tileNumber) + " to \"" + path + "\": its image data of " +
           std::to_string(size) + " bytes exceed the limit of 67108864 bytes (64 MiB) per tile.";
}

inline std::string MoreTilesThanDeclared(const std::string& path, std::uint64_t declared)
{
    // Only the declared count is printed, because the refusal comes at the first tile beyond it.
    return "Cannot write \"" + path + "\": the package was declared with " + std::to_string(declared) +
           " tiles, and one more was given.";
}

inline std::string FewerTilesThanDeclared(const std::string& path, std::uint64_t declared, std::uint64_t written)
{
    // With 10 declared and 7 given this reads "declared with 10 tiles, but only 7 were given."
    return "Cannot finish \"" + path + "\": the package was declared with " + std::to_string(declared) +
           " tiles, but only " + std::to_string(written) + " were given.";
}

/// An output name that names no file: empty, ".", "..", ending in a
/// separator, or an existing folder.
inline std::string OutputNotAFileName(const std::string& given)
{
    // The name is printed unchanged, so an empty name shows as "" between the quotes.
    return "Cannot write a package to \"" + given +
           "\": that names no file (an empty name or a folder). Give a file name such as map.qvm.";
}

/// Tile numbers of a level run from 0 to 2^(level-1) - 1 in each direction.
inline std::string OutsideGridDetail(std::int64_t x, std::int64_t y, std::int32_t level)
{
    // The last number is 2^(level-1) - 1, so level 3 gives (1 << 2) - 1 = 3 and level 32 gives
    // 2147483647. Outside 1 to 32 the shift would be negative or too wide, so "?" is printed
    // instead.
    const std::string last = level >= 1 && level <= 32 ? std::to_string((std::int64_t{1} << (level - 1)) - 1) : "?";
    return "tile (" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the grid of level " +
           std::to_string(level) + ", whose tiles are numbered 0 to " + last + " in each direction.";
}

inline std::string TileOutsideGrid(const std::string& path, std::uint64_t tileNumber, std::int32_t x, std::int32_t y,
                                   std::int32_t level)
{
    // x and y widen from int32 to the int64 parameters of OutsideGridDetail, so negative numbers
    // print unchanged.
    return "Cannot write tile " + std::to_string(tileNumber) + " to \"" + path +
           "\": " + OutsideGridDetail(x, y, level);
}

/// The package was not written; its files stand as they were before.
inline std::string PackageNotWritten(const std::string& cause, const std::string& qvm, const std::string& qvo,
                                     bool earlierPackageKept)
{
    // The cause comes first and a CR LF pair separates it from the sentence about which files
    // remain.
    if (earlierPackageKept)
        return cause + "\r\nThe package was not written: the earlier " + qvm + " and " + qvo + " are unchanged.";
    return cause + "\r\nThe package was not written: no " + qvm + " or " + qvo + " was left behind.";
}

// ---- reading -------------------------------------------------------------

inline std::string MalformedPackage(const std::string& path, const std::string& detail)
{
    // detail is one of the lower-case texts below, and it follows the quoted path.
    return "Malformed map package \"" + path + "\": " + detail;
}

inline std::string HeaderTruncated(std::uint64_t fileBytes)
{
    // fileBytes is the whole file size, which here is smaller than the 9 bytes the header needs.
    return "the 9-byte header is cut short (the file has " + std::to_string(fileBytes) + " bytes).";
}

/// `what` is "tile record" (internal map) or "index entry" (external map).
inline std::string RecordPastEnd(std::string_view what, std::uint64_t number, std::uint64_t count,
                                 std::uint64_t endByte, std::uint64_t fileBytes)
{
    // With what = "index entry", number 5, count 10, endByte 900 and fileBytes 800 this reads
    // "index entry 5 of 10 runs past the end of the file (it would end at byte 900, the file has
    // 800 bytes)."
    return std::string(what) + " " + std::to_string(number) + " of " + std::to_string(count) +
           " runs past the end of the file (it would end at byte " + std::to_string(endByte) + ", the file has " +
           std::to_string(fileBytes) + " bytes).";
}

inline std::string TileDataPastEnd(std::string_view what, std::uint64_t number, std::uint64_t size,
                                   std::uint64_t endByte, std::uint64_t fileBytes)
{
    // Unlike RecordPastEnd, this counts the record's data bytes rather than the record itself.
    return "the " + std::to_string(size) + " data bytes of " + std::string(what) + " " + std::to_string(number) +
           " run past the end of the file (they would end at byte " + std::to_string(endByte) + ", the file has " +
           std::to_string(fileBytes) + " bytes).";
}

inline std::string TileDataOutsideBlock(std::uint64_t number, std::uint64_t offset, std::uint64_t size,
                                        std::uint64_t blockBytes)
{
    // offset and size are measured within the data block, not the file, so they are compared with
    // blockBytes.
    return "the data of index entry " + std::to_string(number) + " (offset " + std::to_string(offset) + ", " +
           std::to_string(size) + " bytes) lie outside the data block of " + std::to_string(blockBytes) + " bytes.";
}

/// Detail of a malformed package: a tile beyond the grid of its level.
inline std::string RecordOutsideGrid(std::string_view what, std::uint64_t number, std::int32_t x, std::int32_t y,
                                     std::int32_t level)
{
    // what takes the same two values as in RecordPastEnd.
    return std::string(what) + " " + std::to_string(number) + ": " + OutsideGridDetail(x, y, level);
}

inline std::string TileSizeImplausible(std::string_view what, std::uint64_t number, std::uint64_t size)
{
    // size is the declared value read from the file, printed before any data is read.
    return std::string(what) + " " + std::to_string(number) + " declares " + std::to_string(size) +
           " data bytes, more than the 67108864 bytes (64 MiB) a tile may hold.";
}

} // namespace orvane::msg
