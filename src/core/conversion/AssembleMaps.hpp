#pragma once

// Assembly of several packages (and MBTiles files) into one: the inputs'
// tiles, in list order, copied straight from the byte ranges of the inputs
// into the output; tiles that occur more than once keep their earliest
// copy. The output is a package or an MBTiles file (ChooseMapOutput).

#include "conversion/MapOutput.hpp"
#include "conversion/MapPackage.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::conversion {

struct AssembleResult {
    std::uint64_t keptTiles = 0;  // tiles written: the earliest copy of each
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
/// The run walks the inputs twice. The first walk opens and checks every
/// input (lengths, sizes, every tile inside the grid of its level) and
/// chooses the tiles to keep, reading no data but what it must look at to
/// tell an image; so a missing or malformed input throws Error naming it
/// before the output is begun, while the output files of an earlier run
/// stand untouched. The second walk copies the kept tiles' data into the
/// output; an input that no longer holds what the first walk chose fails
/// the output. No temporary tile is written. An output that names no file
/// is refused first. `cancelRequested`, when set, is asked before every
/// tile looked at or copied; true stops the run (Cancelled).
///
/// On any failure or cancel the output is not written and an earlier one
/// of the same name stays as it was (see MapWriter).
///
/// The caller shows the closing text, msg::AssembledMapContains(keptTiles,
/// totalTiles), and opens the output folder when the user started the job.
AssembleResult AssembleMaps(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFile,
                            const std::function<bool()>& cancelRequested = {},
                            std::optional<MapFileKind> outputKind = {});

} // namespace orvane::conversion
