/*
 * Turns a GeoTIFF's georeferencing into a calibration text file whose four points are the image
 * corners. ExportGeoTiffCalibration runs the component from the factory in a fixed order:
 * OpenTIFF, the compatibility and datum questions, getSize, getProjectedXY once per corner, then
 * Close. It converts each corner's projected metres to degrees with the spherical or ellipsoidal
 * Mercator inverse, builds the text with CalibrationText and writes it with WriteCalibrationFile.
 * After a successful open, a CloseGuard makes every early exit still call Close; on the normal
 * path the guard is disarmed and Close is checked, so its failure is reported.
 */
#include "geotiff/ExportGeoTiffCalibration.hpp"

#include "geo/TileGrid.hpp"
#include "geotiff/QveGeoTiffLibrary.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/TextCodec.hpp"

#include <cmath>
#include <cstdio>

namespace orvane::geotiff {

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWebMercatorRadius = 6378137.0;

constexpr const char* kLineEnd = "\r\n";

std::string Degrees(double value)
{
    return std::to_string(static_cast<long long>(std::trunc(std::fabs(value))));
}

// Gives the fractional part of the magnitude as minutes with five decimals: -37.5 gives 0.5 * 60,
// that is 30 minutes.
std::string Minutes(double value)
{
    const double a = std::fabs(value);
    return FormatFixed((a - std::trunc(a)) * 60, 5);
}

/// Text for the file: CP1251 when every character has a place there.
std::string InCodePage(const std::string& text)
{
    // When some character has no CP1251 place, the conversion yields nothing and the UTF-8 bytes
    // go out unchanged.
    if (auto converted = Utf8ToCp1251(text)) return *converted;
    return text;
}

void Check(ComResult result)
{
    // Negative codes are failures; zero and positive codes pass.
    if (result < 0) throw Error(msg::ComponentResultText(result));
}

/// Writes the file beside the GeoTIFF, or into the fallback folder when
/// that fails; returns where it went.
fs::path WriteCalibrationFile(const fs::path& tiffPath, const std::string& text, const CalibrationFallback& fallback)
{
    const fs::path besideTiff = CalibrationFileName(tiffPath);
    try {
        WriteWholeFile(besideTiff, text);
        return besideTiff;
    } catch (const Error& e) {
        // With no fallback folder, the first write's error propagates unchanged.
        if (fallback.folder.empty()) throw;
        // A second try in the same folder would fail alike.
        const fs::path tiffFolder = besideTiff.has_parent_path() ? besideTiff.parent_path() : fs::path(".");
        std::error_code ec;
        // With an error code, equivalent answers false when either path cannot be examined, so the
        // fallback is still tried then.
        if (fs::equivalent(fallback.folder, tiffFolder, ec)) throw;
        const fs::path elsewhere = fallback.folder / besideTiff.filename();
        WriteWholeFile(elsewhere, text);
        // The notice carries the first failure's text. If the second write throws, that error
        // propagates and announce is not called.
        if (fallback.announce) fallback.announce(msg::CalibrationWrittenElsewhere(e.what(), elsewhere.string()));
        return elsewhere;
    }
}

/// Degrees the file can show: finite, and small enough for whole degrees
/// to be a number.
bool Usable(const CalibrationCorner& corner)
{
    // The 1e9 bound also rules out infinities and keeps the trunc-and-cast in Degrees within long
    // long.
    return std::fabs(corner.lon) <= 1e9 && std::fabs(corner.lat) <= 1e9; // false for NaN
}

/// Calls Close on the component when the export leaves early.
class CloseGuard {
public:
    explicit CloseGuard(ICQVEGeoTIFF& component) : m_component(component) {}
    ~CloseGuard()
    {
        // Close's result is ignored here because an exception is already leaving.
        if (m_armed) m_component.Close();
    }
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;
    void Disarm() { m_armed = false; }

private:
    ICQVEGeoTIFF& m_component;
    bool m_armed = true;
};

} // namespace

// Latitude comes before longitude, each as whole degrees, decimal minutes and a hemisphere letter,
// and zero counts as N or E. The "Point0" prefix gives two digits only for k up to 9. Example: k 1
// at (256, 0) with lat 55.75 starts "Point01,xy,    256,    0,in, deg,  55, 45.00000,N".
std::string CalibrationPointLine(int k, const CalibrationCorner& corner)
{
    std::string line = "Point0" + std::to_string(k) + ",xy,    " + std::to_string(corner.x) + ",    " +
                       std::to_string(corner.y) + ",in, deg,  ";
    line += Degrees(corner.lat) + ", " + Minutes(corner.lat) + "," + (corner.lat >= 0 ? "N" : "S");
    line += ",  ";
    line += Degrees(corner.lon) + ",      " + Minutes(corner.lon) + "," + (corner.lon >= 0 ? "E" : "W");
    line += ", grid,   ,           ,           ,N";
    return line;
}

std::string CalibrationText(const GeoTiffCalibration& c)
{
    std::string text;
    auto add = [&text](const std::string& line) {
        text += line;
        text += kLineEnd;
    };
    const std::string w = std::to_string(c.width);
    const std::string h = std::to_string(c.height);
    add("OziExplorer Map Data File Version 2.2");
    add(c.imageName);
    add(c.imagePath);
    add("1 ,Map Code,");
    // The datum line names Pulkovo 1942 only when the corners' degrees were computed on Krassovsky
    // 1940.
    add(c.pulkovo ? "Pulkovo 1942 (2),WGS 84,   0.0000,   0.0000,WGS 84" : "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84");
    add("Reserved 1");
    add("Reserved 2");
    add("Magnetic Variation,,,E");
    add("Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No");
    for (int k = 1; k <= 4; ++k) add(CalibrationPointLine(k, c.corners[static_cast<std::size_t>(k - 1)]));
    // Points 5 to 30 carry no position. Those up to 9 keep the letters N, W and N, and later ones
    // leave them empty.
    for (int k = 5; k <= 30; ++k) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "Point%02d,xy,     ,     ,in, deg,    ,        ,%s,    ,        ,%s, grid,   ,"
                      "           ,           ,%s",
                      k, k <= 9 ? "N" : "", k <= 9 ? "W" : "", k <= 9 ? "N" : "");
        add(line);
    }
    add("Projection Setup,,,,,,,,,,");
    add("Map Feature = MF ; Map Comment = MC     These follow if they exist");
    add("Track File = TF      These follow if they exist ");
    add("Moving Map Parameters = MM?    These follow if they exist ");
    add("MM0,Yes ");
    add("MMPNUM,4 ");
    add("MMPXY,1,0,0  ");
    add("MMPXY,2," + w + ",0");
    add("MMPXY,3," + w + "," + h);
    add("MMPXY,4,0," + h);
    // Same corner order as the MMPXY lines, but longitude comes first here, with six decimals.
    for (int k = 1; k <= 4; ++k) {
        const CalibrationCorner& corner = c.corners[static_cast<std::size_t>(k - 1)];
        add("MMPLL," + std::to_string(k) + ",  " + FormatFixed(corner.lon, 6) + ",  " + FormatFixed(corner.lat, 6));
    }
    add("MM1B,6.360068 ");
    add("MOP,Map Open Position,0,0  ");
    add("IWH,Map Image Width/Height," + w + "," + h + " ");
    return text;
}

fs::path CalibrationFileName(const fs::path& tiffPath)
{
    std::string name = tiffPath.filename().string();
    const std::size_t dot = name.rfind('.');
    // rfind takes the last dot, so "a.b.tif" becomes "a.b_QV.MAP" and ".tif" becomes "_QV.MAP".
    if (dot != std::string::npos) name.erase(dot);
    return tiffPath.parent_path() / (name + "_QV.MAP");
}

void WebMercatorXYToLatLon(double x, double y, double& lon, double& lat)
{
    // Longitude is x / R in radians, and latitude is 2 atan(e^(y/R)) - pi/2. For example, y = 0
    // gives 2 * atan(1) - pi/2 = 0.
    lon = x / kWebMercatorRadius * 180 / kPi;
    lat = (2 * std::atan(std::exp(y / kWebMercatorRadius)) - kPi / 2) * 180 / kPi;
}

ComponentFactory LibraryComponentFactory(fs::path library)
{
    // The path is moved into the lambda, so each call loads from the same path and returns a fresh
    // component.
    return [library = std::move(library)] { return CreateGeoTiffComponent(library); };
}

fs::path ExportGeoTiffCalibration(const fs::path& tiffPath, const ComponentFactory& create,
                                  const CalibrationFallback& fallback)
{
    const std::unique_ptr<ICQVEGeoTIFF> component = create();
    bool opened = false;
    Check(component->OpenTIFF(tiffPath.string(), opened));
    // The guard is built only after this point, so Close is not called when the open failed.
    if (!opened) throw Error(std::string(msg::kCantOpenTiff));

    CloseGuard guard(*component);
    bool compatible = false;
    Check(component->isOrvaneCompatible(compatible));
    if (!compatible) throw Error(std::string(msg::kTiffWrongProjection));
    bool pulkovo = false;
    Check(component->isPulkovo1942(pulkovo));
    bool web = false;
    Check(component->isWebMercator(web));
    if (web) pulkovo = false; // the web Mercator's degrees are WGS 84
    GeoTiffCalibration calibration;
    calibration.pulkovo = pulkovo;
    Check(component->getSize(calibration.width, calibration.height));

    const std::int32_t w = calibration.width;
    const std::int32_t h = calibration.height;
    // The corners run clockwise from the upper left. Positions are pixel edges, so (w, h) is the
    // far edge of the last pixel.
    const std::array<std::array<std::int32_t, 2>, 4> positions{{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    for (std::size_t k = 0; k < positions.size(); ++k) {
        CalibrationCorner& corner = calibration.corners[k];
        corner.x = positions[k][0];
        corner.y = positions[k][1];
        // getProjectedXY converts in place, so the pixel position is copied into the two doubles
        // first.
        double easting = corner.x, northing = corner.y;
        Check(component->getProjectedXY(easting, northing));
        if (web) WebMercatorXYToLatLon(easting, northing, corner.lon, corner.lat);
        else
            geo::MercatorXYToLatLon(easting, northing, pulkovo ? geo::kEllipsoidKrassovsky1940 : geo::kEllipsoidWgs84,
                                    corner.lon, corner.lat);
        // Throwing here writes nothing, since the file is written only after every corner passed.
        if (!Usable(corner)) throw Error(std::string(msg::kTiffCornersUnusable));
    }

    calibration.imageName = InCodePage(tiffPath.filename().string());
    std::error_code ec;
    const fs::path full = fs::absolute(tiffPath, ec);
    // When absolute fails, the path is written as given.
    calibration.imagePath = InCodePage((ec ? tiffPath : full).string());

    const fs::path mapPath = WriteCalibrationFile(tiffPath, CalibrationText(calibration), fallback);
    // The guard is disarmed before the explicit Close, so Close runs once and its failure surfaces
    // through Check. If the write throws, the guard closes instead.
    guard.Disarm();
    Check(component->Close());
    return mapPath;
}

fs::path ExportGeoTiffCalibration(const fs::path& tiffPath)
{
    return ExportGeoTiffCalibration(tiffPath, LibraryComponentFactory());
}

std::function<fs::path(const fs::path&)> DefaultGeoTiffExporter(CalibrationFallback fallback)
{
    // The fallback is moved into the lambda, and each call makes and releases its own component.
    return [fallback = std::move(fallback)](const fs::path& tiffPath) {
        return ExportGeoTiffCalibration(tiffPath, LibraryComponentFactory(), fallback);
    };
}

} // namespace orvane::geotiff
