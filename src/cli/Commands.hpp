#pragma once

// The commands of `orvane`, each declared with its options and operands in
// its own file (see CommandLine.hpp). A command's run function returns the
// exit code and throws UsageError, orvane::Error or orvane::Cancelled.

#include "CommandLine.hpp"

#include <span>

namespace orvane::cli {

const Command& ConvertCommand();
const Command& ExportGmCommand();
const Command& ImportMapCommand();
const Command& AssembleCommand();
const Command& ImportCommand();
const Command& GeoTiffMapCommand();
const Command& GpsCommand();
const Command& PlanAddCommand();
const Command& PlanListCommand();
const Command& CompileCommand();
const Command& TileUrlCommand();
const Command& InfoCommand();

/// --layer and --cache, the options of the commands that write into a
/// custom layer of the tile cache.
std::span<const OptionSpec> TileCacheLayerOptions();

/// Every command in the order the help lists them.
std::span<const Command* const> AllCommands();

} // namespace orvane::cli
