#pragma once

// A package (or an MBTiles file) as stable text, as `orvane info` prints it:
// the header (the metadata) and the tile list as the readers see them, in
// plain "key: value" lines or as one JSON object. Shared by the command-line
// tool and the fuzz targets.

#include "conversion/MBTilesReader.hpp"
#include "conversion/MapPackage.hpp"

#include <ostream>

namespace orvane::conversion {

/// Header and tile list as "key: value" lines, one line per tile.
void PrintPackageText(const MapPackageReader& reader, std::ostream& out);
/// The same as one JSON object (valid UTF-8 whatever the file's name: bytes
/// of the name that are not UTF-8 are written as U+FFFD).
void PrintPackageJson(const MapPackageReader& reader, std::ostream& out);

/// An MBTiles file: its metadata rows in table order, then one line per tile
/// in the order an assembly reads them, each in our grid (x, y, level) and
/// as stored (column, row, zoom). Control characters in metadata values are
/// written as JSON escapes, so that every row stays on one line.
void PrintMBTilesText(MBTilesReader& reader, std::ostream& out);
/// The same as one JSON object; a metadata name given twice keeps its first value.
void PrintMBTilesJson(MBTilesReader& reader, std::ostream& out);

} // namespace orvane::conversion
