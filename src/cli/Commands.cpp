#include "Commands.hpp"

#include <array>

namespace orvane::cli {

std::span<const Command* const> AllCommands()
{
    static const std::array<const Command*, 12> commands = {
        &ConvertCommand(),  &ExportGmCommand(),   &ImportMapCommand(), &AssembleCommand(),
        &ImportCommand(),   &GeoTiffMapCommand(), &GpsCommand(),       &PlanAddCommand(),
        &PlanListCommand(), &CompileCommand(),    &TileUrlCommand(),   &InfoCommand(),
    };
    return commands;
}

} // namespace orvane::cli
