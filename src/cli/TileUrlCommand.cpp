// orvane tile-url [--proxy URL] MT X Y LEVEL: the download address of one
// tile, from the tile source catalogue (maps.ini or the built-in table). When
// a download of it would go through a proxy (--proxy, or the environment's
// http_proxy / https_proxy unless no_proxy covers the host), standard error
// says which and why; standard output holds only the address.

#include "Commands.hpp"

#include "tiles/TileSourceCatalogue.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/ProxyEnvironment.hpp"

#include <cstdint>
#include <iostream>

namespace orvane::cli {

int RunTileUrl(Args& args)
{
    HttpProxy proxy;
    while (!args.Empty()) {
        std::string value;
        if (args.Option("--proxy", value)) proxy = ProxyOption(value);
        else break;
    }
    const std::vector<std::string> pos = args.Positionals();
    if (pos.size() != 4) throw UsageError{"expected MT X Y LEVEL"};
    const int mt = Args::IntValue("MT", pos[0], 0, 255);
    const int level = Args::IntValue("LEVEL", pos[3], 1, 18);
    const int maxIndex = (1 << (level - 1)) - 1;
    const int x = Args::IntValue("X", pos[1], 0, maxIndex);
    const int y = Args::IntValue("Y", pos[2], 0, maxIndex);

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

} // namespace orvane::cli
