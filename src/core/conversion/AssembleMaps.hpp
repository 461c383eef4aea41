#pragma once

// Assembly of several packages (and MBTiles files) into one: every tile of
// every input, in list order, passes through a numbered temporary file in a
// folder of the run's own below "tmptiles" beside the output; tiles that
// occur more than once keep their earliest copy. The output is a package or
// an MBTiles file (ChooseMapOutput).

#include "conversion/MapOutput.hpp"
#include "conversion/MapPackage.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::conversion {

/// One tile read from an input package.
struct TileInfo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    std::uint8_t kind = 0;       // as read
    std::uint32_t size = 0;      // data size in bytes
    std::uint32_t offset = 0;    // external map: data offset as read; internal map: 0
    std::uint64_t dataStart = 0; // external map: 9 + 21 x N of its input; internal map: 0
    std::string tempFile;        // the numbered temporary file of the tile's data
    bool duplicate = false;      // an earlier entry has the same x, y, level and kind
};

/// Every tile read from all inputs, in reading order.
using TileInfoArray = std::vector<TileInfo>;

struct AssembleResult {
    std::uint64_t keptTiles = 0;  // tiles written: the entries not marked as duplicates
    std::uint64_t totalTiles = 0; // entries read from all inputs
    std::size_t inputsRead = 0;   // list entries with extension .qvm, .qvo or .mbtiles
    PackageHeader header;         // as written to both layouts (for an MBTiles output: as a package would hold it)
    MapOutput output;             // what was written
    std::filesystem::path qvmFile; // package output
    std::filesystem::path qvoFile;
    /// Tiles left out, not counted in totalTiles: data of an MBTiles input,
    /// or any input's data for an MBTiles output, that are neither a JPEG nor
    /// a PNG image; and the file of the first of them.
    std::uint64_t unusableTiles = 0;
    std::filesystem::path firstUnusable;
};

/// Assembles `files` (in list order; ".qvm" read as internal map, ".qvo" as
/// external map, ".mbtiles" as MBTiles file, letter case ignored, anything
/// else skipped) into `outFile`: a package (its extension is replaced by
/// .qvm and .qvo) or an MBTiles file, as ChooseMapOutput(outFile,
/// outputKind) says. The header carries the centre of the last input read,
/// encoded again by truncation, and the smallest start level of all inputs;
/// with no input read it is centre 0, 0 and start level 1. Tiles are the
/// same when their x, y, level and (for a package output) kind are; an
/// MBTiles output holds no kinds, so there the earliest tile of a place wins
/// whatever its kind. An MBTiles output carries the attributions of the
/// MBTiles inputs.
///
/// Every input is opened and checked before anything is written (lengths,
/// sizes, every tile inside the grid of its level), so a missing or
/// malformed input throws Error naming it while the output files of an
/// earlier run stand untouched and no temporary file exists. An output that
/// names no file is refused first. `cancelRequested`, when set, is asked
/// before every tile read or written; true stops the run (Cancelled).
///
/// On any failure or cancel the temporary files and folder of this run are
/// deleted, the output is not written and an earlier one of the same name
/// stays as it was (see MapWriter). The "tmptiles" folder itself
/// stays.
///
/// The caller shows the closing text, msg::AssembledMapContains(keptTiles,
/// totalTiles), and opens the output folder when the user started the job.
AssembleResult AssembleMaps(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFile,
                            const std::function<bool()>& cancelRequested = {},
                            std::optional<MapFileKind> outputKind = {});

/// Name of the temporary file number `counter`: at least six digits,
/// zero-padded, no extension.
std::string AssemblyTempName(std::uint64_t counter);

} // namespace orvane::conversion
