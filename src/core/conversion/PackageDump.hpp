#pragma once

// A package as stable text, as `orvane info` prints it: the header and the
// tile list as the readers see them, in plain "key: value" lines or as one
// JSON object. Shared by the command-line tool and the package fuzz target.

#include "conversion/MapPackage.hpp"

#include <ostream>

namespace orvane::conversion {

/// Header and tile list as "key: value" lines, one line per tile.
void PrintPackageText(const MapPackageReader& reader, std::ostream& out);
/// The same as one JSON object (valid UTF-8 whatever the file's name: bytes
/// of the name that are not UTF-8 are written as U+FFFD).
void PrintPackageJson(const MapPackageReader& reader, std::ostream& out);

} // namespace orvane::conversion
