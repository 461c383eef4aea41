// A GeoTIFF converted end to end: the pipeline turns it into a calibration
// file, decodes the TIFF, and must write the very package that an
// OziExplorer map of the same image and corners gives.

#include "conversion/MakeMap.hpp"
#include "conversion/MapFixture.hpp"
#include "conversion/MapPackage.hpp"
#include "geotiff/ExportGeoTiffCalibration.hpp"
#include "geotiff/GeoTiffFixture.hpp"
#include "support/CaseName.hpp"
#include "support/InChildProcess.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::geotiff {
namespace {

namespace fs = std::filesystem;
using conversion::MapPackageReader;
using conversion::PackageLayout;

// Library handed to LibraryComponentFactory each time a conversion exports a GeoTIFF's
// calibration.
constexpr const char* kLibrary = ORVANE_QVEGEOTIFF_LIBRARY;

// Keeps the datum caption the pipeline reported last, for comparison with the row's datum.
class DatumProgress : public conversion::ConversionProgress {
public:
    void Datum(std::string_view caption) override { datum = caption; }
    std::string datum;
};

enum class Projection { Wgs84, Pulkovo1942, WebMercator };

struct ConversionCase {
    const char* name;
    Projection projection;
    const char* fileName;
    const char* datum; // as the pipeline reports it
};

// Each row gets its own temporary folder, so rows may share a file name; the upper-case row checks
// that ".TIF" converts like ".tif".
const ConversionCase kCases[] = {
    {"Wgs84Mercator", Projection::Wgs84, "sheet.tif", "WGS84"},
    {"Pulkovo1942Mercator", Projection::Pulkovo1942, "sheet.tif", "Pulkovo 1942"},
    {"WebMercator", Projection::WebMercator, "sheet.tif", "WGS84"},
    {"UpperCaseExtension", Projection::Wgs84, "SHEET.TIF", "WGS84"},
};

/// A GeoTIFF of the fixture map's image whose corners are the fixture
/// map's corners in the chosen projection.
test::GeoTiffSheet GeoTiffOf(const test::MapSheet& map, Projection projection)
{
    const test::MapFrame frame = test::FrameOf(map);
    const bool krassovsky = projection == Projection::Pulkovo1942;
    // Pulkovo rows project on the Krassovsky ellipsoid and the others on WGS 84. WGS 84's
    // semi-major axis is also the web-Mercator sphere radius, so one easting formula serves all
    // three.
    const double a = krassovsky ? test::kKrassovskyA : test::kWgs84A;
    const double b = krassovsky ? test::kKrassovskyB : test::kWgs84B;
    auto northing = [&](double lat) {
        return projection == Projection::WebMercator ? test::WebMercatorNorthing(lat)
                                                     : test::MercatorNorthing(lat, a, b);
    };
    test::GeoTiffSheet tiff;
    tiff.width = map.width;
    tiff.height = map.height;
    tiff.paint = map.paint;
    tiff.originX = test::MercatorEasting(frame.west, a);
    tiff.originY = northing(frame.north);
    // Projected extent over pixel count: a frame 1200/7000 degrees wide on 1200 pixels spans about
    // 19083 m on WGS 84, near 15.9 m per pixel.
    tiff.scaleX = (test::MercatorEasting(frame.east, a) - tiff.originX) / map.width;
    // North minus south keeps the scale positive while rows run southward from the upper-left
    // tiepoint.
    tiff.scaleY = (tiff.originY - northing(frame.south)) / map.height;
    // The web-Mercator row names only its projected system; the others write a user-defined
    // Mercator on the geographic system matching the ellipsoid chosen above.
    if (projection == Projection::WebMercator) {
        tiff.keys.pcs = 3857;
    } else {
        tiff.keys = test::UserMercator(krassovsky ? 4284 : 4326);
    }
    return tiff;
}

conversion::MakeMapResult Convert(const fs::path& source, const fs::path& out, DatumProgress& progress,
                                  const CalibrationFallback& fallback = {})
{
    conversion::MakeMapRequest request;
    request.inFile = source;
    request.outFile = out;
    // The lambda captures the fallback by value, so the exporter keeps its own copy.
    request.geoTiffExporter = [fallback](const fs::path& tif) {
        return ExportGeoTiffCalibration(tif, LibraryComponentFactory(kLibrary), fallback);
    };
    // Both conversions in a test use these settings, so settings cannot account for a difference
    // between the packages.
    conversion::ConversionSettings settings;
    settings.levelCount = 2;
    settings.png = true;
    settings.ignoreBorder = false;
    return conversion::MakeMap(request, settings, progress);
}

class GeoTiffConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(GeoTiffConversion, GivesThePackageOfTheSameMapAsOziExplorerMap)
{
    const ConversionCase& row = GetParam();
    test::TempDir dir;
    test::MapSheet map; // 1200 x 900 pixels at 7000 px/deg around Moscow
    // The OziExplorer map carries the Pulkovo datum too, so both sources put the same corners on
    // the same ellipsoid.
    if (row.projection == Projection::Pulkovo1942) map.datumLine = "Pulkovo 1942 (2),WGS 84,   0.0000,   0.0000,WGS 84";
    const fs::path ozi = test::WriteMap(dir / "ozi", "sheet", map);
    const fs::path tif = dir / "geotiff" / row.fileName;
    fs::create_directories(tif.parent_path());
    WriteGeoTiff(tif, GeoTiffOf(map, row.projection));

    DatumProgress fromOzi, fromTiff;
    const auto expected = Convert(ozi, dir / "ozi" / "out.qvm", fromOzi);
    const auto actual = Convert(tif, dir / "geotiff" / "out.qvm", fromTiff);
    // From a writable folder the calibration file must appear beside the TIFF.
    EXPECT_TRUE(fs::exists(CalibrationFileName(tif)));

    EXPECT_EQ(fromTiff.datum, row.datum);
    EXPECT_EQ(actual.baseLevel, expected.baseLevel);
    EXPECT_EQ(actual.lowLevel, expected.lowLevel);
    const MapPackageReader want(dir / "ozi" / "out.qvm", PackageLayout::Internal);
    const MapPackageReader got(dir / "geotiff" / "out.qvm", PackageLayout::Internal);
    EXPECT_EQ(got.Header(), want.Header());
    ASSERT_EQ(got.Tiles().size(), want.Tiles().size());
    // More than four tiles, so the tile-by-tile loop cannot pass on a nearly empty package.
    ASSERT_GT(got.Tiles().size(), 4u);
    for (std::size_t i = 0; i < got.Tiles().size(); ++i) {
        const auto& g = got.Tiles()[i];
        const auto& w = want.Tiles()[i];
        // Same order, position and level, and identical stored bytes, for each tile.
        EXPECT_TRUE(g.x == w.x && g.y == w.y && g.level == w.level) << "tile " << i;
        EXPECT_TRUE(got.ReadTileData(i) == want.ReadTileData(i)) << "tile " << i << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, GeoTiffConversion, ::testing::ValuesIn(kCases), test::CaseName{});

// ---- a GeoTIFF whose folder cannot take its calibration file ----

/// Runs `job` in a child process in which `folder` is mounted read-only
/// (a mount of its own, gone with the child); returns what the job
/// returned, or "(cannot mount)" where this machine does not allow it.
std::string InReadOnlyFolder(const fs::path& folder, const std::function<std::string()>& job)
{
    // Runs in the child before the job. It leaves the parent's mount namespace and makes all
    // mounts private so nothing propagates back. It then binds the folder onto itself and remounts
    // that bind read-only, since a bind mount ignores the read-only flag when first made. A
    // failing step returns "(cannot mount)".
    return test::InChildProcess(
        [&folder]() -> std::optional<std::string> {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return "(cannot mount)";
            return std::nullopt;
        },
        job);
}

// One way the GeoTIFF's own folder refuses the calibration file; cause is the first notice
// expected.
struct BlockedFolderCase {
    const char* name;
    bool readOnlyMount;  // the GeoTIFF's folder is mounted read-only
    bool folderInTheWay; // a folder has the calibration file's name
    const char* cause;   // "@" is the GeoTIFF's folder
};

const BlockedFolderCase kBlockedFolders[] = {
    {"read_only_folder", true, false, "Cannot write file \"@/sheet_QV.MAP\": Read-only file system"},
    {"name_taken_by_a_folder", false, true, "Cannot write file \"@/sheet_QV.MAP\": Is a directory"},
};

class BlockedGeoTiffFolder : public ::testing::TestWithParam<BlockedFolderCase> {};

TEST_P(BlockedGeoTiffFolder, CalibrationGoesBesideTheOutputAndIsAnnounced)
{
    const BlockedFolderCase& row = GetParam();
    test::TempDir dir;
    test::MapSheet map;
    const fs::path tif = dir / "geotiff" / "sheet.tif";
    fs::create_directories(tif.parent_path());
    fs::create_directories(dir / "out");
    WriteGeoTiff(tif, GeoTiffOf(map, Projection::Wgs84));
    DatumProgress reference;
    // A conversion from a writable folder gives the package the blocked run must reproduce. Its
    // calibration is then removed so the blocked run has none to reuse.
    Convert(tif, dir / "reference.qvm", reference); // from a folder that takes the calibration
    fs::remove(CalibrationFileName(tif));
    // A directory under the calibration file's name makes the write fail with "Is a directory".
    if (row.folderInTheWay) fs::create_directories(dir / "geotiff" / "sheet_QV.MAP");

    // Converts with a fallback folder beside the output and collects every notice. Under the
    // read-only mount it runs in the child, and only the returned string comes back.
    const auto job = [&] {
        std::string notices;
        CalibrationFallback fallback;
        fallback.folder = dir / "out";
        fallback.announce = [&notices](const std::string& notice) { notices += notice; };
        DatumProgress progress;
        Convert(tif, dir / "out" / "sheet.qvm", progress, fallback);
        return notices;
    };
    const std::string notices = row.readOnlyMount ? InReadOnlyFolder(tif.parent_path(), job) : job();
    // Without the right to make a mount namespace, the read-only row is skipped, not failed.
    if (notices == "(cannot mount)") GTEST_SKIP() << "no right to mount a read-only folder here";

    std::string cause = row.cause;
    cause.replace(cause.find('@'), 1, tif.parent_path().string());
    // The write failure comes first, then where the calibration went instead.
    EXPECT_EQ(notices, cause + "\nThe calibration was written beside the output instead: " +
                           (dir / "out" / "sheet_QV.MAP").string());
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "sheet_QV.MAP"));
    EXPECT_FALSE(fs::is_regular_file(CalibrationFileName(tif)));
    // The calibration written beside the output must give a package byte for byte equal to the
    // reference.
    EXPECT_TRUE(test::ReadFile(dir / "out" / "sheet.qvm") == test::ReadFile(dir / "reference.qvm"));
}

INSTANTIATE_TEST_SUITE_P(Rows, BlockedGeoTiffFolder, ::testing::ValuesIn(kBlockedFolders), test::CaseName{});

} // namespace
} // namespace orvane::geotiff
