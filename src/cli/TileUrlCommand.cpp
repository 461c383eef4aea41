// orvane tile-url [--proxy URL] MT X Y LEVEL: the download address of one
// tile, from the tile source catalogue (maps.ini or the built-in table). When
// a download of it would go through a proxy (--proxy, or the environment's
// http_proxy / https_proxy unless no_proxy covers the host), standard error
// says which and why; standard output holds only the address.

#include "CliCommon.hpp"
#include "Commands.hpp"

#include "tiles/TileSourceCatalogue.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/ProxyEnvironment.hpp"

#include <cstdint>
#include <iostream>
#include <iterator>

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

    HttpProxy proxy;
    if (line.Has("--proxy")) proxy = ProxyOption(line.Text("--proxy"));

    const tiles::TileSourceCatalogue catalogue = tiles::LoadTileSourceCatalogue();
    const auto mapType = static_cast<tiles::MapType>(mt);
    const std::string url = tiles::BuildTileUrl(catalogue, mapType, x, y, level);
    if (url.empty()) {
        const std::string reason = tiles::UnavailableReason(catalogue, mapType);
        throw Error(reason.empty() ? msg::NoTileUrl(static_cast<unsigned>(mt)) : reason);
    }
    std::cout << url << '\n';
    const ProxyChoice choice = ChooseProxy(proxy, ProxyEnvironment::FromProcess(), url);
    if (!choice.proxy.server.empty())
        std::cerr << msg::TileUrlProxy(choice.proxy.server, choice.source == "configured" ? "--proxy" : choice.source)
                  << '\n';
    return kExitOk;
}

constexpr OptionSpec kTileUrlOptions[] = {
    {.name = "--proxy",
     .valueName = "URL",
     .meaning = "the proxy a download would go through (standard error names the one that applies)",
     .kind = ValueKind::Text,
     .defaultText = "$http_proxy / $https_proxy unless $no_proxy covers the host, else none"},
};

} // namespace

const Command& TileUrlCommand()
{
    static const Command command{
        .name = "tile-url",
        .summary = "Print the download address of one tile of the tile source of map type MT (column X and row Y "
                   "from 0, LEVEL 1 to 18).",
        .options = {std::begin(kTileUrlOptions), std::end(kTileUrlOptions)},
        .operands = {{"MT"}, {"X"}, {"Y"}, {"LEVEL"}},
        .run = RunTileUrl,
        .notes = "A map type maps.ini does not name keeps its built-in address. When the download would go through "
                 "a proxy, standard error says which: \"through the proxy URL (--proxy)\" or the environment "
                 "variable that named it.",
    };
    return command;
}

} // namespace orvane::cli
