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

/// --cache DIR, of the commands that use the tile cache.
inline constexpr OptionSpec kTileCacheOption{.name = "--cache",
                                             .valueName = "DIR",
                                             .meaning = "the tile cache",
                                             .kind = ValueKind::Folder,
                                             .defaultText = "$ORVANE_CACHE, else the user's tile cache"};

/// --layer 1|2, of the commands that write into a custom layer.
inline constexpr OptionSpec kCustomLayerOption{.name = "--layer",
                                               .valueName = "1|2",
                                               .meaning = "custom layer of the tile cache: 1 (MP/SUR) or 2 (MP/MAP)",
                                               .kind = ValueKind::Integer,
                                               .min = 1,
                                               .max = 2,
                                               .required = true};

/// Every command in the order the help lists them.
std::span<const Command* const> AllCommands();

} // namespace orvane::cli
