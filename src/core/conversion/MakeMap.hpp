#pragma once

// The conversion pipeline: a calibrated map (OziExplorer .map beside its
// image, or a GeoTIFF through its exported calibration) cut into tiles for
// a package, the GoogleMV cache or a custom layer of the tile cache.

#include "conversion/ConversionProgress.hpp"
#include "conversion/MapOutput.hpp"
#include "conversion/OziCalibration.hpp"
#include "conversion/TilePlan.hpp"
#include "image/ImageCodecs.hpp"
#include "image/ImageRows.hpp"
#include "shell/UserSettings.hpp"
#include "tiles/TileSourceCatalogue.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvane::conversion {

enum class MakeMapTarget {
    Package, // .qvm + .qvo (or an MBTiles file) through the run's temporary tiles
    Cache,   // tiles straight into a cache folder (GoogleMV or a custom layer)
};

/// The settings page's options, with the user settings' defaults.
struct ConversionSettings {
    /// JPEG quality of the base level, 0..100.
    std::int32_t quality = shell::RuleOf(shell::Setting::Quality).defaultValue;
    std::int32_t levelCount = shell::RuleOf(shell::Setting::MapLevels).defaultValue; // 1..6
    bool png = shell::RuleOf(shell::Setting::Png).defaultValue != 0;
    std::int32_t mapFit = shell::RuleOf(shell::Setting::MapFit).defaultValue;
    bool ignoreBorder = shell::RuleOf(shell::Setting::IgnoreBorder).defaultValue != 0;
    bool pauseAtBuild = shell::RuleOf(shell::Setting::MakePause).defaultValue != 0;
    bool leaveTmpTiles = false;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    /// Worker threads cutting tiles; 0 means one per processor.
    std::int32_t threads = 0;
    /// Largest source image accepted, in pixels; by default only the
    /// formats' own limits and the machine's memory cap it.
    std::uint64_t maxPixels = image::kNoPixelLimit;
};

struct MakeMapRequest {
    MakeMapTarget target = MakeMapTarget::Package;
    std::filesystem::path inFile;  // .map or .tif
    std::filesystem::path outFile; // package name (target Package); its extension is replaced
    /// The kind of file written where outFile's extension names none
    /// (ChooseMapOutput): a package unless asked otherwise.
    std::optional<MapFileKind> outputKind;
    std::filesystem::path folder; // GoogleMV folder (target Cache, no custom layer)
    /// Target Cache: a custom layer of the tile cache instead of the GoogleMV folder.
    tiles::CustomLayer customLayer = tiles::CustomLayer::None;
    std::filesystem::path cacheFolder; // tile cache root (a custom layer)
    /// Where a bare image name is looked up; empty means the .map's folder.
    std::filesystem::path imageSearchDir;
    /// Turns a GeoTIFF into a .map and returns its name; unset refuses
    /// GeoTIFF sources.
    std::function<std::filesystem::path(const std::filesystem::path&)> geoTiffExporter;
    /// A run that cut no tile (all blank, or outside the grid) fails with
    /// msg::kNoTilesWritten instead of writing a package of no tiles.
    bool failWithoutTiles = false;
    /// Decode the whole image first and cut each tile from it, one crop at a
    /// time, instead of cutting while the image is read by rows. Both give
    /// the same tiles; this older way holds the whole bitmap and serves as
    /// the reference the streaming cutter is checked against.
    bool cutFromWholeImage = false;
};

struct MakeMapResult {
    std::int32_t baseLevel = 0;
    std::int32_t lowLevel = 0;
    std::int64_t tilesWritten = 0;
    std::int64_t blankTiles = 0;
    double centreLat = 0;
    double centreLon = 0;
    /// Tiles of the plan outside the tile grid, left out (see ConversionPlan).
    std::int64_t tilesOutsideGrid = 0;
    MapOutput output;              // target Package: what was written
    std::filesystem::path qvmFile; // target Package, written as a package
    std::filesystem::path qvoFile;
    /// Target Package: this run's folder below "tmptiles". It is removed
    /// after the build unless the temporary tiles are kept.
    std::filesystem::path temporaryFolder;
};

/// Runs a conversion in four steps: the output is checked (a package
/// output must name a file), the source is loaded and planned, the tiles are
/// cut, and the package is built from the temporary tiles. Nothing is
/// written before the plan is made. Throws Error with the user's message on
/// failure and Cancelled when the progress asks to stop. Whatever happens,
/// a package is either written whole or not at all: an earlier package of
/// the same name stays as it was on failure or cancel, and no scratch file
/// remains.
///
/// The temporary tiles are numbered files in the run's folder when the
/// user keeps them (leaveTmpTiles) or may edit them before the build
/// (pauseAtBuild); otherwise they wait in one scratch file without a name
/// (TileSpool). Either way, a run that stops leaves in its folder, as
/// numbered files, the tiles it cut and had not yet used.
MakeMapResult MakeMap(const MakeMapRequest& request, const ConversionSettings& settings, ConversionProgress& progress);

/// The figures the plan is made from, for a calibration whose image size
/// is set. The vertical fit refers to `calibration`, which must outlive the
/// result.
MapGeometry GeometryOf(const OziCalibration& calibration);

/// Name of a numbered temporary tile: at least six digits, zero-padded.
std::string TempTileName(std::int64_t number, bool png);

} // namespace orvane::conversion
