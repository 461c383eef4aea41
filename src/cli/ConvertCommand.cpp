// orvane convert / export-gm / import-map: the conversion pipeline on the
// command line, with a progress bar on the terminal and Ctrl-C as Cancel.
// convert writes a package or, for an OUTPUT named .mbtiles or with
// --format mbtiles, an MBTiles file of the same tiles.
// A run that writes no tile is a failure here (exit 1).

#include "Commands.hpp"
#include "OutputFormat.hpp"
#include "TerminalProgress.hpp"

#include "conversion/MakeMap.hpp"
#include "geotiff/ExportGeoTiffCalibration.hpp"
#include "shell/UserSettings.hpp"
#include "tiles/CacheFolder.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace orvane::cli {

namespace fs = std::filesystem;
using conversion::ConversionSettings;
using conversion::MakeMapRequest;
using conversion::MakeMapTarget;

namespace {

// Default-constructed settings: their quality, levelCount, mapFit, dx and dy are the defaults that
// the option table shows for --quality, --levels, --fit, --dx and --dy.
constexpr ConversionSettings kDefaults{};

/// The command line's range of a user setting (the settings table's).
constexpr shell::IntRange OptionRange(shell::Setting setting)
{
    // Because it is constexpr, the option table below can take its min and max at compile time
    // from the same rule the user settings use, so the command line and the settings keep one
    // range.
    return shell::RuleOf(setting).optionRange;
}

/// The options of convert and export-gm; import-map adds kLayerOptions.
constexpr OptionSpec kConversionOptions[] = {
    {.name = "--quality",
     .valueName = "N",
     .meaning = "JPEG quality of the base level; each coarser level rises from it",
     .kind = ValueKind::Integer,
     .min = OptionRange(shell::Setting::Quality).min,
     .max = OptionRange(shell::Setting::Quality).max,
     .defaultValue = kDefaults.quality},
    {.name = "--levels",
     .valueName = "N",
     .meaning = "number of levels: the base level and the coarser ones below it",
     .kind = ValueKind::Integer,
     .min = OptionRange(shell::Setting::MapLevels).min,
     .max = OptionRange(shell::Setting::MapLevels).max,
     .defaultValue = kDefaults.levelCount},
    {.name = "--png", .meaning = "base level tiles as PNG, for maps of few colours (the coarser levels stay JPEG)"},
    {.name = "--fit",
     .valueName = "0|1|2",
     .meaning = "base level: 0 the nearest smaller scale, as GoogleMV wants it (the scan shrinks up to 4 times); "
                "1 the next smaller one (up to 16 times); 2 the nearest greater one (the scan grows up to 4 times)",
     .kind = ValueKind::Integer,
     .min = OptionRange(shell::Setting::MapFit).min,
     .max = OptionRange(shell::Setting::MapFit).max,
     .defaultValue = kDefaults.mapFit},
    {.name = "--no-ignore-border",
     .meaning = "keep the tiles at the map's border, usually partly blank (by default they are left out)"},
    {.name = "--dx",
     .valueName = "N",
     .meaning = "moves the map east by N pixels of the base level, to correct its calibration (the viewer's correction "
                "mode measures N)",
     .kind = ValueKind::Integer,
     .min = -1000000,
     .max = 1000000,
     .defaultValue = kDefaults.dx},
    {.name = "--dy",
     .valueName = "N",
     .meaning = "moves the map south by N pixels of the base level, as --dx",
     .kind = ValueKind::Integer,
     .min = -1000000,
     .max = 1000000,
     .defaultValue = kDefaults.dy},
    {.name = "--keep-tmp", .meaning = "leave the temporary tiles in tmptiles/ beside the output"},
    {.name = "--pause",
     .meaning = "stop before the final build, so the temporary tiles can be edited; Enter goes on, Ctrl-C cancels"},
    {.name = "--threads",
     .valueName = "N",
     .meaning = "worker threads cutting tiles; the package is the same whatever the number",
     .kind = ValueKind::Integer,
     .min = 1,
     .max = 256,
     .defaultText = "one per processor"},
    {.name = "--max-pixels",
     .valueName = "N",
     .meaning = "refuse a map image of more pixels than N",
     .kind = ValueKind::Integer,
     .min = 1,
     .unit = "pixels",
     .defaultText = "no limit but the format's and the memory's"},
    {.name = "--quiet", .shortName = "-q", .meaning = "print only errors and warnings: no progress, no summary"},
};

// --layer and --cache, the same two options that import takes; import-map lists them ahead of the
// conversion options.
constexpr OptionSpec kLayerOptions[] = {kCustomLayerOption, kTileCacheOption};

// What ReadOptions gathers: settings goes to MakeMap as it is, while quiet only decides what Run
// prints and is handed to the progress display.
struct CommonOptions {
    ConversionSettings settings;
    bool quiet = false;
};

// Fills every setting from its option on each call. --threads and --max-pixels are copied only
// when given, so otherwise the default-constructed threads and maxPixels stand. The ±1000000 range
// of --dx and --dy fits the 32-bit fields.
CommonOptions ReadOptions(const ParsedCommand& line)
{
    CommonOptions o;
    ConversionSettings& s = o.settings;
    s.quality = static_cast<std::int32_t>(line.Integer("--quality"));
    s.levelCount = static_cast<std::int32_t>(line.Integer("--levels"));
    s.png = line.Has("--png");
    s.mapFit = static_cast<std::int32_t>(line.Integer("--fit"));
    // Inverted: border tiles are left out unless --no-ignore-border is on the line.
    s.ignoreBorder = !line.Has("--no-ignore-border");
    s.dx = static_cast<std::int32_t>(line.Integer("--dx"));
    s.dy = static_cast<std::int32_t>(line.Integer("--dy"));
    s.leaveTmpTiles = line.Has("--keep-tmp");
    s.pauseAtBuild = line.Has("--pause");
    if (line.Has("--threads")) s.threads = static_cast<std::int32_t>(line.Integer("--threads"));
    if (line.Has("--max-pixels")) s.maxPixels = static_cast<std::uint64_t>(line.Integer("--max-pixels"));
    o.quiet = line.Has("--quiet");
    return o;
}

/// The GeoTIFF hook: the calibration goes beside the GeoTIFF, or into
/// `fallbackFolder` when the GeoTIFF's folder cannot take it, said on
/// standard error.
std::function<fs::path(const fs::path&)> GeoTiffExporter(const fs::path& fallbackFolder)
{
    geotiff::CalibrationFallback fallback;
    fallback.folder = fallbackFolder;
    // Notices that the calibration went to the fallback folder go to standard error, which keeps
    // standard output for the summary.
    fallback.announce = [](const std::string& notice) { std::cerr << notice << "\n"; };
    return geotiff::DefaultGeoTiffExporter(std::move(fallback));
}

// Shared tail of all three commands. It forces failWithoutTiles, runs MakeMap with the terminal
// progress and maps the outcome to an exit code. Cancelled gives kExitCancelled. NoTilesLeftError
// gives kExitFailure, with advice naming the level and the levels that fit. Any other exception
// passes out of Run uncaught.
int Run(MakeMapRequest request, const CommonOptions& o)
{
    request.failWithoutTiles = true;
    TerminalProgress progress(o.quiet);
    conversion::MakeMapResult r;
    try {
        r = conversion::MakeMap(request, o.settings, progress);
    } catch (const Cancelled&) {
        // Finish runs on every path before anything is printed.
        progress.Finish();
        // Only a package run names the temporary folder, where the run's tiles stay after a
        // cancel; cache runs get a fixed message instead.
        if (request.target == MakeMapTarget::Package)
            std::cerr << msg::ConversionCancelled(progress.TemporaryFolder().string()) << "\n";
        else std::cerr << msg::kCacheConversionCancelled << "\n";
        return kExitCancelled;
    } catch (const conversion::NoTilesLeftError& e) {
        progress.Finish();
        std::cerr << e.what() << "\n" << msg::NoTilesLeftAdvice(e.Level(), e.LevelsThatFit()) << "\n";
        return kExitFailure;
    }
    progress.Finish();
    // Printed before the quiet check, since --quiet still shows warnings.
    if (r.tilesOutsideGrid > 0) std::cerr << msg::TilesOutsideGridLeftOut(r.tilesOutsideGrid) << "\n";
    if (o.quiet) return kExitOk;
    // Summary, e.g. "Used levels from 17 to 12; 340 tiles written, 5 blank tiles skipped". The
    // blank count appears only when it is nonzero.
    std::cout << "Used levels from " << r.baseLevel << " to " << r.lowLevel << "; " << r.tilesWritten
              << " tiles written";
    if (r.blankTiles > 0) std::cout << ", " << r.blankTiles << " blank tiles skipped";
    std::cout << "\n";
    // Only convert reaches this. It prints the M= level for the viewer's correction mode, which
    // measures --dx and --dy, and the Wrote line listing the output's files.
    if (request.target == MakeMapTarget::Package) {
        std::cout << "When correcting map offset you must use M=" << r.baseLevel << "\n";
        std::cout << WroteText(r.output) << "\n";
    }
    return kExitOk;
}

// Needs exactly SOURCE and OUTPUT. The output kind comes from OUTPUT's extension or from --format,
// and ChooseOutput reports a clash between them as a usage error.
int RunConvert(const ParsedCommand& line)
{
    const CommonOptions o = ReadOptions(line);
    const auto& files = line.Operands();
    if (files.size() != 2) throw UsageError{"expected SOURCE and OUTPUT"};
    MakeMapRequest request;
    request.target = MakeMapTarget::Package;
    request.inFile = files[0];
    request.outFile = files[1];
    request.outputKind = ChooseOutput(line, request.outFile).kind;
    // The calibration falls back to OUTPUT's folder, or to "." for a bare name: "maps/a.qvm" gives
    // "maps", and "a.qvm" gives ".".
    request.geoTiffExporter =
        GeoTiffExporter(request.outFile.has_parent_path() ? request.outFile.parent_path() : fs::path("."));
    return Run(request, o);
}

// Writes the GoogleMV cache under FOLDER. outputKind stays unset, and FOLDER itself is the
// calibration's fallback.
int RunExportGm(const ParsedCommand& line)
{
    const CommonOptions o = ReadOptions(line);
    const auto& files = line.Operands();
    if (files.size() != 2) throw UsageError{"expected SOURCE and FOLDER"};
    MakeMapRequest request;
    request.target = MakeMapTarget::Cache;
    request.inFile = files[0];
    request.folder = files[1];
    request.geoTiffExporter = GeoTiffExporter(request.folder);
    return Run(request, o);
}

// Checks for one SOURCE and for --layer here, then converts into the customLayers folder that
// DefaultCacheFolders derives from the --cache text.
int RunImportMap(const ParsedCommand& line)
{
    const CommonOptions o = ReadOptions(line);
    const auto& files = line.Operands();
    if (files.size() != 1) throw UsageError{"expected one SOURCE"};
    if (!line.Has("--layer")) throw UsageError{"--layer 1|2 is required"};
    MakeMapRequest request;
    request.target = MakeMapTarget::Cache;
    request.inFile = files[0];
    // Called without a fallback folder, unlike in convert and export-gm.
    request.geoTiffExporter = geotiff::DefaultGeoTiffExporter();
    request.customLayer = static_cast<tiles::CustomLayer>(line.Integer("--layer"));
    request.cacheFolder = conversion::DefaultCacheFolders(line.Text("--cache")).customLayers;
    // Printed before the conversion starts, so the folder is shown even when the run fails.
    if (!o.quiet) std::cout << "Tile cache: " << request.cacheFolder.string() << "\n";
    return Run(request, o);
}

} // namespace

// Each command object is a function-local static built on the first call, so the returned
// reference stays valid for the rest of the program. Only convert adds the --format option,
// through OutputFormatOptions.
const Command& ConvertCommand()
{
    static const Command command{
        .name = "convert",
        .summary = "Convert a calibrated map (an OziExplorer .map beside its image, or a GeoTIFF) into the package "
                   "OUTPUT.qvm + OUTPUT.qvo, or into the MBTiles file OUTPUT.mbtiles (an OUTPUT ending in .mbtiles, "
                   "or --format mbtiles).",
        .options = JoinOptions(kConversionOptions, OutputFormatOptions()),
        .operands = {{"SOURCE", OperandKind::MapSource}, {"OUTPUT", OperandKind::PackageOutput}},
        .run = RunConvert,
        .notes = "A GeoTIFF first gets its calibration FILE_QV.MAP beside it (or beside the output). Ctrl-C cancels "
                 "before the next tile; the temporary tiles of the run stay in tmptiles/<name>/ beside the output "
                 "and no package is written.",
    };
    return command;
}

const Command& ExportGmCommand()
{
    static const Command command{
        .name = "export-gm",
        .summary = "Convert a map into the GoogleMV cache below FOLDER (Cache/mt/LL/<key>.png, always PNG).",
        .options = {std::begin(kConversionOptions), std::end(kConversionOptions)},
        .operands = {{"SOURCE", OperandKind::MapSource}, {"FOLDER", OperandKind::Folder}},
        .run = RunExportGm,
    };
    return command;
}

const Command& ImportMapCommand()
{
    static const Command command{
        .name = "import-map",
        .summary = "Convert a map into custom layer 1 (MP/SUR) or 2 (MP/MAP) of the tile cache, to compare it with "
                   "the online maps in the window.",
        .options = JoinOptions(kLayerOptions, kConversionOptions),
        .operands = {{"SOURCE", OperandKind::MapSource}},
        .run = RunImportMap,
    };
    return command;
}

} // namespace orvane::cli
