// orvane tile-url MT X Y LEVEL: the download address of one tile, from the
// tile source catalogue (maps.ini or the built-in table).

#include "Commands.hpp"

#include "tiles/TileSourceCatalogue.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <cstdint>
#include <iostream>

namespace orvane::cli {

namespace {

/// An operand that must be a whole number in [min, max].
int WholeNumber(std::string_view name, const std::string& value, int min, int max)
{
    const auto v = ParseInt32(value);
    if (!v || *v < min || *v > max) throw UsageError{msg::OptionTakesWholeNumber(name, {}, min, max, value)};
    return *v;
}

int RunTileUrl(const ParsedCommand& line)
{
    const auto& pos = line.Operands();
    if (pos.size() != 4) throw UsageError{"expected MT X Y LEVEL"};
    const int mt = WholeNumber("MT", pos[0], 0, 255);
    const int level = WholeNumber("LEVEL", pos[3], 1, 18);
    const int maxIndex = (1 << (level - 1)) - 1;
    const int x = WholeNumber("X", pos[1], 0, maxIndex);
    const int y = WholeNumber("Y", pos[2], 0, maxIndex);

    const tiles::TileSourceCatalogue catalogue = tiles::LoadTileSourceCatalogue();
    const std::string url = tiles::BuildTileUrl(catalogue, static_cast<tiles::MapType>(mt), x, y, level);
    if (url.empty()) throw Error(msg::NoTileUrl(static_cast<unsigned>(mt)));
    std::cout << url << '\n';
    return kExitOk;
}

} // namespace

const Command& TileUrlCommand()
{
    static const Command command{
        .name = "tile-url",
        .summary = "Print the download address of one tile of the tile source of map type MT (column X and row Y "
                   "from 0, LEVEL 1 to 18).",
        .operands = {{"MT"}, {"X"}, {"Y"}, {"LEVEL"}},
        .run = RunTileUrl,
    };
    return command;
}

} // namespace orvane::cli
