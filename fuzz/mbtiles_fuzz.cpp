// MBTiles files: the input is opened as an SQLite database held in memory
// (the reader's checks are those of a file), printed as orvane info prints
// it, its centre worked out, and every tile's data read as the assembly
// reads them.

#include "FuzzSupport.hpp"

#include "conversion/MBTilesReader.hpp"
#include "conversion/MapPackage.hpp"
#include "conversion/PackageDump.hpp"
#include "util/Error.hpp"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

using orvane::conversion::MBTilesReader;
using orvane::conversion::MBTilesTile;

// SQLite steps (in thousands) an input may take: far more than any small
// file needs, far less than the fuzzer's time-out (a view may never end).
constexpr std::uint64_t kMaxWork = 20000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        orvane::conversion::MBTilesReadOptions options;
        options.maxWork = kMaxWork;
        MBTilesReader reader = MBTilesReader::FromBytes(std::span<const std::uint8_t>(data, size), options);
        std::ostringstream text;
        orvane::conversion::PrintMBTilesText(reader, text);
        std::ostringstream json;
        orvane::conversion::PrintMBTilesJson(reader, json);
        reader.Description();
        reader.Rewind();
        std::vector<std::uint8_t> bytes;
        for (MBTilesTile t; reader.Next(t);) {
            if (!orvane::conversion::IsTileInGrid(t.x, t.y, t.level)) std::abort();
            if (reader.ReadTileData(t, bytes) && bytes.size() > orvane::conversion::kMaxTileDataSize) std::abort();
        }
    } catch (const orvane::Error&) {
        // A file that is no MBTiles file is refused with a message: the expected outcome.
    }
    return 0;
}
