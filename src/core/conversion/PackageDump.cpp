/*
 * Prints what a map package reader or an MBTiles reader reports (header or metadata, then every
 * tile) either as plain "key: value" lines or as a single JSON object. The small helpers turn
 * bytes into hex, doubles into JSON numbers, and arbitrary bytes into escaped JSON string text.
 * Each package tile's format is guessed from its first few bytes, fetched with ReadTileHead. The
 * MBTiles printers take a non-const reader because they rewind it and step through it with Next,
 * so the tile loop must come after Rewind. In every JSON list, the comma before an entry depends
 * on whether it is the first entry written.
 */
#include "conversion/PackageDump.hpp"

#include "conversion/MBTiles.hpp"
#include "util/NumberText.hpp"
#include "util/TextCodec.hpp"

#include <charconv>
#include <cstdio>
#include <string>
#include <set>
#include <system_error>

namespace orvane::conversion {
namespace {

// Enough bytes to tell JPEG from PNG.
constexpr std::size_t kSignatureBytes = 8;

std::string Hex2(std::uint8_t b)
{
    // Two hex digits plus the terminating NUL; for example, 10 prints as "0A".
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(b));
    return text;
}

/// Shortest text that reads back as the same double ("." separator).
std::string JsonNumber(double v)
{
    char text[32];
    // With no format argument, to_chars writes the shortest text that reads back as the same
    // value, so 0.5 gives "0.5". If the call reports an error, the JSON literal null is written
    // instead.
    const auto r = std::to_chars(text, text + sizeof text, v);
    return r.ec == std::errc{} ? std::string(text, r.ptr) : std::string("null");
}

/// `s` as the inside of a JSON string: quotes, backslashes and control
/// characters escaped, bytes that are not UTF-8 as U+FFFD.
std::string JsonEscaped(std::string_view s)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string out;
    while (!s.empty()) {
        const char c = s.front();
        const auto u = static_cast<unsigned char>(c);
        // A length of 0 counts as a byte that does not start valid UTF-8. That single byte becomes
        // one U+FFFD, and decoding starts again at the next byte.
        const std::size_t length = DecodeUtf8At(s, 0).length;
        if (length == 0) {
            out += kReplacement;
            s.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(u));
            out += esc;
        } else {
            // A valid sequence of several bytes is copied whole, so only single-byte characters
            // are ever escaped.
            out += s.substr(0, length);
        }
        s.remove_prefix(length);
    }
    return out;
}

std::string JsonString(std::string_view s)
{
    return "\"" + JsonEscaped(s) + "\"";
}

std::string CentreText(std::uint8_t degrees, std::uint8_t minutes)
{
    // For example, bytes 55 and 30 give the decoded value followed by "(bytes 37 1E: 55 + 30/60)".
    return FormatFixed(DecodeCentre(degrees, minutes), 6) + " (bytes " + Hex2(degrees) + " " + Hex2(minutes) + ": " +
           std::to_string(degrees) + " + " + std::to_string(minutes) + "/60)";
}

} // namespace

void PrintPackageText(const MapPackageReader& reader, std::ostream& out)
{
    const PackageHeader& h = reader.Header();
    const bool external = reader.Layout() == PackageLayout::External;
    out << "file: " << reader.File().string() << "\n"
        << "layout: " << PackageLayoutName(reader.Layout()) << "\n"
        << "centre latitude: " << CentreText(h.latDegrees, h.latMinutes) << "\n"
        << "centre longitude: " << CentreText(h.lonDegrees, h.lonMinutes) << "\n"
        << "start level: " << unsigned{h.startLevel} << "\n"
        << "tile count: " << h.tileCount << "\n";
    // Only the external layout has a data block, and only there does each tile carry an offset.
    if (external) out << "data block start: " << reader.DataBlockStart() << "\n";
    const auto& tiles = reader.Tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto& t = tiles[i];
        // Only the first 8 bytes of each tile are read, which is enough to tell JPEG from PNG.
        const auto format = SniffTileFormat(reader.ReadTileHead(i, kSignatureBytes));
        out << "tile " << (i + 1) << ": x=" << t.x << " y=" << t.y << " level=" << t.level
            << " kind=" << unsigned{t.kind} << " size=" << t.size;
        if (external) out << " offset=" << t.offset;
        out << " " << TileFormatName(format) << "\n";
    }
}

void PrintPackageJson(const MapPackageReader& reader, std::ostream& out)
{
    const PackageHeader& h = reader.Header();
    const bool external = reader.Layout() == PackageLayout::External;
    out << "{\n"
        << "  \"file\": " << JsonString(reader.File().string()) << ",\n"
        << "  \"layout\": " << JsonString(PackageLayoutName(reader.Layout())) << ",\n"
        << "  \"centre\": {\"latitude\": " << JsonNumber(h.CentreLat())
        << ", \"longitude\": " << JsonNumber(h.CentreLon()) << ", \"bytes\": [" << unsigned{h.latDegrees} << ", "
        << unsigned{h.latMinutes} << ", " << unsigned{h.lonDegrees} << ", " << unsigned{h.lonMinutes} << "]},\n"
        << "  \"startLevel\": " << unsigned{h.startLevel} << ",\n"
        << "  \"tileCount\": " << h.tileCount << ",\n";
    if (external) out << "  \"dataBlockStart\": " << reader.DataBlockStart() << ",\n";
    out << "  \"tiles\": [";
    const auto& tiles = reader.Tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto& t = tiles[i];
        const auto format = SniffTileFormat(reader.ReadTileHead(i, kSignatureBytes));
        out << (i == 0 ? "\n" : ",\n") << "    {\"x\": " << t.x << ", \"y\": " << t.y << ", \"level\": " << t.level
            << ", \"kind\": " << unsigned{t.kind} << ", \"size\": " << t.size;
        if (external) out << ", \"offset\": " << t.offset;
        out << ", \"format\": " << JsonString(TileFormatName(format)) << "}";
    }
    // An empty tile list closes on the same line as "[]"; otherwise the closing bracket gets its
    // own indented line.
    out << (tiles.empty() ? "]\n" : "\n  ]\n") << "}\n";
}

void PrintMBTilesText(MBTilesReader& reader, std::ostream& out)
{
    out << "file: " << reader.File().string() << "\n"
        << "kind: MBTiles\n";
    for (const auto& [name, value] : reader.Metadata())
        out << "metadata " << JsonEscaped(name) << ": " << JsonEscaped(value) << "\n";
    out << "tile count: " << reader.TileCount() << "\n";
    if (reader.TileCount() > 0)
        out << "levels: " << reader.LowestLevel() << " to " << reader.HighestLevel() << " (zoom "
            << ZoomOfLevel(reader.LowestLevel()) << " to " << ZoomOfLevel(reader.HighestLevel()) << ")\n";
    // Metadata and TileCount are read before this point; the tile loop then starts from the
    // reader's first tile.
    reader.Rewind(true);
    std::uint64_t number = 0;
    for (MBTilesTile t; reader.Next(t);) {
        const std::int32_t zoom = ZoomOfLevel(t.level);
        // Column repeats t.x. Row is t.y flipped at the tile's own zoom, so the line shows both
        // our grid row and the stored row.
        out << "tile " << ++number << ": x=" << t.x << " y=" << t.y << " level=" << t.level << " column=" << t.x
            << " row=" << FlipTileRow(t.y, zoom) << " zoom=" << zoom << " size=" << t.size << " "
            << TileFormatName(t.format) << "\n";
    }
}

void PrintMBTilesJson(MBTilesReader& reader, std::ostream& out)
{
    out << "{\n"
        << "  \"file\": " << JsonString(reader.File().string()) << ",\n"
        << "  \"kind\": \"mbtiles\",\n"
        << "  \"metadata\": {";
    // Only names not seen before are written, so a repeated name keeps its first value. Since
    // skipped duplicates never grow the set, a size of 1 marks the first entry actually written.
    std::set<std::string, std::less<>> names;
    for (const auto& [name, value] : reader.Metadata()) {
        if (!names.insert(name).second) continue;
        out << (names.size() == 1 ? "\n" : ",\n") << "    " << JsonString(name) << ": " << JsonString(value);
    }
    out << (names.empty() ? "},\n" : "\n  },\n") << "  \"tileCount\": " << reader.TileCount() << ",\n"
        << "  \"tiles\": [";
    reader.Rewind(true);
    bool first = true;
    for (MBTilesTile t; reader.Next(t);) {
        const std::int32_t zoom = ZoomOfLevel(t.level);
        out << (first ? "\n" : ",\n") << "    {\"x\": " << t.x << ", \"y\": " << t.y << ", \"level\": " << t.level
            << ", \"column\": " << t.x << ", \"row\": " << FlipTileRow(t.y, zoom) << ", \"zoom\": " << zoom
            << ", \"size\": " << t.size << ", \"format\": " << JsonString(TileFormatName(t.format)) << "}";
        first = false;
    }
    // If first is still true, no tile was written, so the list closes as "[]".
    out << (first ? "]\n" : "\n  ]\n") << "}\n";
}

} // namespace orvane::conversion
