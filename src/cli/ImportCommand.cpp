// orvane import: a package's tiles into custom layer 1 or 2 of the tile cache.

#include "Commands.hpp"

#include "conversion/ImportPackage.hpp"
#include "tiles/CacheFolder.hpp"
#include "util/NumberText.hpp"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <iterator>

namespace orvane::cli {

namespace fs = std::filesystem;

namespace {

// --layer and --cache, shared with import-map, plus a --quiet that hides only the summary.
constexpr OptionSpec kImportOptions[] = {
    kCustomLayerOption,
    kTileCacheOption,
    {.name = "--quiet", .shortName = "-q", .meaning = "print only errors: no summary"},
};

// Checks for one PACKAGE and for --layer before touching the cache, then copies the tiles with
// ImportPackage. Exceptions from ImportPackage pass out of RunImport uncaught.
int RunImport(const ParsedCommand& line)
{
    const auto& files = line.Operands();
    if (files.size() != 1) throw UsageError{"expected one PACKAGE"};
    if (!line.Has("--layer")) throw UsageError{"--layer 1|2 is required"};
    const auto layer = static_cast<std::int32_t>(line.Integer("--layer"));
    const bool quiet = line.Has("--quiet");

    const fs::path cacheFolder = conversion::DefaultCacheFolders(line.Text("--cache")).customLayers;
    // Shown before the import starts, so the cache in use is known even when ImportPackage fails.
    if (!quiet) std::cout << "Tile cache: " << cacheFolder.string() << "\n";
    const conversion::ImportResult r =
        conversion::ImportPackage(files.front(), static_cast<tiles::CustomLayer>(layer), cacheFolder);
    if (quiet) return kExitOk;
    // The summary uses the layer number as typed, the layer's folder from CustomLayerFolder, and a
    // centre with six decimals, e.g. "latitude 48.208176".
    std::cout << "Imported " << r.tilesWritten << " tiles from " << r.file.string() << " ("
              << conversion::PackageLayoutName(r.layout) << " map) into custom layer " << layer << " ("
              << conversion::CustomLayerFolder(cacheFolder, static_cast<tiles::CustomLayer>(layer)).string() << ")\n"
              << "Centre: latitude " << FormatFixed(r.centreLat, 6) << ", longitude " << FormatFixed(r.centreLon, 6)
              << "\n"
              << "Start level: " << r.startLevel << "\n";
    return kExitOk;
}

} // namespace

const Command& ImportCommand()
{
    static const Command command{
        .name = "import",
        .summary = "Copy a package's tiles into custom layer 1 (MP/SUR) or 2 (MP/MAP) of the tile cache, to "
                   "compare it with the online maps in the window.",
        .options = {std::begin(kImportOptions), std::end(kImportOptions)},
        .operands = {{"PACKAGE", OperandKind::Package}},
        .run = RunImport,
    };
    return command;
}

} // namespace orvane::cli
