// orvane convert / export-gm / import-map: the conversion pipeline on the
// command line, with a progress bar on the terminal and Ctrl-C as Cancel.
// A run that writes no tile is a failure here (exit 1).

#include "Commands.hpp"
#include "TerminalProgress.hpp"

#include "conversion/MakeMap.hpp"
#include "geotiff/ExportGeoTiffCalibration.hpp"
#include "shell/UserSettings.hpp"
#include "tiles/CacheFolder.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <unistd.h>

namespace orvane::cli {

namespace fs = std::filesystem;
using conversion::ConversionSettings;
using conversion::MakeMapRequest;
using conversion::MakeMapTarget;

namespace {

struct CommonOptions {
    ConversionSettings settings;
    bool quiet = false;
    std::string cache;
    int layer = 0;
};

/// A cap on the source image's pixels: any whole number from 1 (a map may
/// have billions of pixels).
std::uint64_t PixelCount(const std::string& v)
{
    std::uint64_t n = 0;
    const char* end = v.data() + v.size();
    const auto [stop, error] = std::from_chars(v.data(), end, n);
    if (error != std::errc() || stop != end || n == 0)
        throw UsageError{"option --max-pixels takes a whole number of pixels from 1, not \"" + v + "\""};
    return n;
}

/// An option that sets one of the user settings, in the range the settings
/// table gives the command line.
int OptionValue(std::string_view option, const std::string& value, shell::Setting setting)
{
    const shell::IntRange range = shell::RuleOf(setting).optionRange;
    return Args::IntValue(option, value, range.min, range.max);
}

/// Parses the options shared by the three commands; stops at the first
/// positional argument.
CommonOptions ParseOptions(Args& args, bool takesLayer)
{
    CommonOptions o;
    std::string v;
    while (!args.Empty()) {
        if (args.Option("--quality", v)) o.settings.quality = OptionValue("--quality", v, shell::Setting::Quality);
        else if (args.Option("--levels", v))
            o.settings.levelCount = OptionValue("--levels", v, shell::Setting::MapLevels);
        else if (args.Flag("--png")) o.settings.png = true;
        else if (args.Option("--fit", v)) o.settings.mapFit = OptionValue("--fit", v, shell::Setting::MapFit);
        else if (args.Flag("--no-ignore-border")) o.settings.ignoreBorder = false;
        else if (args.Option("--dx", v)) o.settings.dx = Args::IntValue("--dx", v, -1000000, 1000000);
        else if (args.Option("--dy", v)) o.settings.dy = Args::IntValue("--dy", v, -1000000, 1000000);
        else if (args.Flag("--keep-tmp")) o.settings.leaveTmpTiles = true;
        else if (args.Flag("--pause")) o.settings.pauseAtBuild = true;
        else if (args.Option("--threads", v)) o.settings.threads = Args::IntValue("--threads", v, 1, 256);
        else if (args.Option("--max-pixels", v)) o.settings.maxPixels = PixelCount(v);
        else if (args.Flag("--quiet") || args.Flag("-q")) o.quiet = true;
        else if (takesLayer && args.Option("--layer", v)) o.layer = Args::IntValue("--layer", v, 1, 2);
        else if (takesLayer && args.Option("--cache", v)) o.cache = v;
        else break;
    }
    return o;
}

/// The GeoTIFF hook: the calibration goes beside the GeoTIFF, or into
/// `fallbackFolder` when the GeoTIFF's folder cannot take it, said on
/// standard error.
std::function<fs::path(const fs::path&)> GeoTiffExporter(const fs::path& fallbackFolder)
{
    geotiff::CalibrationFallback fallback;
    fallback.folder = fallbackFolder;
    fallback.announce = [](const std::string& notice) { std::cerr << notice << "\n"; };
    return geotiff::DefaultGeoTiffExporter(std::move(fallback));
}

int Run(MakeMapRequest request, const CommonOptions& o)
{
    request.failWithoutTiles = true;
    TerminalProgress progress(o.quiet);
    conversion::MakeMapResult r;
    try {
        r = conversion::MakeMap(request, o.settings, progress);
    } catch (const Cancelled&) {
        progress.Finish();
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
    if (r.tilesOutsideGrid > 0) std::cerr << msg::TilesOutsideGridLeftOut(r.tilesOutsideGrid) << "\n";
    std::cout << "Used levels from " << r.baseLevel << " to " << r.lowLevel << "; " << r.tilesWritten
              << " tiles written";
    if (r.blankTiles > 0) std::cout << ", " << r.blankTiles << " blank tiles skipped";
    std::cout << "\n";
    if (request.target == MakeMapTarget::Package) {
        std::cout << "When correcting map offset you must use M=" << r.baseLevel << "\n";
        std::cout << "Wrote " << r.qvmFile.string() << " and " << r.qvoFile.string() << "\n";
    }
    return kExitOk;
}

} // namespace

int RunConvert(Args& args)
{
    const CommonOptions o = ParseOptions(args, false);
    const auto files = args.Positionals();
    if (files.size() != 2) throw UsageError{"expected SOURCE and OUTPUT"};
    MakeMapRequest request;
    request.target = MakeMapTarget::Package;
    request.inFile = files[0];
    request.outFile = files[1];
    request.geoTiffExporter =
        GeoTiffExporter(request.outFile.has_parent_path() ? request.outFile.parent_path() : fs::path("."));
    return Run(request, o);
}

int RunExportGm(Args& args)
{
    const CommonOptions o = ParseOptions(args, false);
    const auto files = args.Positionals();
    if (files.size() != 2) throw UsageError{"expected SOURCE and FOLDER"};
    MakeMapRequest request;
    request.target = MakeMapTarget::Cache;
    request.inFile = files[0];
    request.folder = files[1];
    request.geoTiffExporter = GeoTiffExporter(request.folder);
    return Run(request, o);
}

int RunImportMap(Args& args)
{
    const CommonOptions o = ParseOptions(args, true);
    const auto files = args.Positionals();
    if (files.size() != 1) throw UsageError{"expected one SOURCE"};
    if (o.layer == 0) throw UsageError{"--layer 1|2 is required"};
    MakeMapRequest request;
    request.target = MakeMapTarget::Cache;
    request.inFile = files[0];
    request.geoTiffExporter = geotiff::DefaultGeoTiffExporter();
    request.customLayer = static_cast<tiles::CustomLayer>(o.layer);
    request.cacheFolder = conversion::DefaultCacheFolder(ProgramDir(), o.cache);
    std::cout << "Tile cache: " << request.cacheFolder.string() << "\n";
    return Run(request, o);
}

} // namespace orvane::cli
