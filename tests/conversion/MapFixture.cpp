/*
 * Builds the synthetic OziExplorer maps the conversion tests use. FrameOf derives a Mercator frame
 * from a sheet's size, centre and pixels per degree; MapText writes the .map calibration, placing
 * its four corner points from that frame; WriteMap paints the image (with the sheet's paint or
 * PaintPattern), encodes it as JPEG or PNG by name and writes both files. Tests call MapFrame's
 * row and column conversions to locate pixels in the same frame the calibration states.
 */
#include "conversion/MapFixture.hpp"

#include "image/ImageCodecs.hpp"
#include "support/TempDir.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

namespace orvane::test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Mercator ordinate, ln tan(pi/4 + lat/2), of a latitude in degrees; latitude 0 gives 0.
double Merc(double lat)
{
    return std::log(std::tan(kPi / 4 + lat * kPi / 360));
}
// Inverse of Merc, returning degrees.
double InvMerc(double m)
{
    return (2 * std::atan(std::exp(m)) - kPi / 2) * 180 / kPi;
}

// Writes point k as pixel x,y and latitude/longitude as whole degrees plus decimal minutes, with
// hemisphere letters from the sign: 55.75 becomes 55, 45.0000000, N.
std::string PointLine(int k, int x, int y, double lat, double lon)
{
    auto dm = [](double v, int& d, double& m) {
        const double a = std::fabs(v);
        d = static_cast<int>(a);
        m = (a - d) * 60;
    };
    int ld = 0, od = 0;
    double lm = 0, om = 0;
    dm(lat, ld, lm);
    dm(lon, od, om);
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "Point%02d,xy,    %d,    %d,in, deg,  %d, %.7f,%s,  %d,      %.7f,%s, grid,   ,           ,"
                  "           ,N",
                  k, x, y, ld, lm, lat >= 0 ? "N" : "S", od, om, lon >= 0 ? "E" : "W");
    return buf;
}

} // namespace

double MapFrame::LatOfRow(double row) const
{
    // Each pixel row moves pi/180/ppd in the Mercator ordinate, so rows are evenly spaced in
    // Mercator, not in latitude.
    return InvMerc(mercTop - row * kPi / 180 / ppd);
}

double MapFrame::LonOfColumn(double column) const
{
    // Longitude is linear in the column.
    return west + column / ppd;
}

MapFrame FrameOf(const MapSheet& sheet)
{
    MapFrame f;
    f.ppd = sheet.ppd;
    // Centre ordinate plus half the height in ordinate units: 900 rows at 7000 px/deg add 450 *
    // pi/180/7000, about 0.001122.
    f.mercTop = Merc(sheet.centreLat) + sheet.height / 2.0 * kPi / 180 / sheet.ppd;
    // Half the width in degrees on each side: 1200 px at 7000 px/deg gives 0.0857 degrees.
    f.west = sheet.centreLon - sheet.width / 2.0 / sheet.ppd;
    f.east = sheet.centreLon + sheet.width / 2.0 / sheet.ppd;
    f.north = f.LatOfRow(0);
    f.south = f.LatOfRow(sheet.height);
    return f;
}

std::string MapText(const MapSheet& sheet)
{
    const MapFrame f = FrameOf(sheet);
    std::vector<std::string> lines = {"OziExplorer Map Data File Version 2.2",
                                      sheet.imageName,
                                      sheet.imageName,
                                      "1 ,Map Code,",
                                      sheet.datumLine,
                                      "Reserved 1",
                                      "Reserved 2",
                                      "Magnetic Variation,,,E",
                                      sheet.projectionLine};
    const int northRow = sheet.northPointsRow;
    // Row 0 gives the sheet's north edge; another row moves points 1 and 2 to that row's latitude,
    // while points 3 and 4 stay on the bottom corners.
    const double northLat = northRow == 0 ? f.north : f.LatOfRow(northRow);
    lines.push_back(PointLine(1, 0, northRow, northLat, f.west));
    lines.push_back(PointLine(2, sheet.width, northRow, northLat, f.east));
    lines.push_back(PointLine(3, sheet.width, sheet.height, f.south, f.east));
    lines.push_back(PointLine(4, 0, sheet.height, f.south, f.west));
    // Points 5 to 30 are written empty.
    for (int k = 5; k <= 30; ++k) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "Point%02d,xy,     ,     ,in, deg,    ,        ,N,    ,        ,W, grid,   ,           ,"
                      "           ,N",
                      k);
        lines.push_back(buf);
    }
    lines.push_back("Projection Setup,,,,,,,,,,");
    lines.push_back("Map Feature = MF ; Map Comment = MC     These follow if they exist");
    // The IWH line gives the image's width and height.
    lines.push_back("IWH,Map Image Width/Height," + std::to_string(sheet.width) + "," + std::to_string(sheet.height));
    std::string text;
    // Lines end in CRLF.
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

void PaintPattern(image::RgbImage& img)
{
    for (std::int32_t y = 0; y < img.Height(); ++y) {
        std::uint8_t* row = img.Row(y);
        for (std::int32_t x = 0; x < img.Width(); ++x) {
            // Channels 0 and 1 stay in 40..239 and channel 2 in 40..167, so the pattern is never
            // black and only painted-over areas make blank tiles.
            row[3 * x + 0] = static_cast<std::uint8_t>(40 + (x * 7 + y * 3) % 200);
            row[3 * x + 1] = static_cast<std::uint8_t>(40 + (x / 3 + y * 5) % 200);
            row[3 * x + 2] = static_cast<std::uint8_t>(40 + ((x ^ y) & 0x7F));
        }
    }
}

MapSheet OtherSheet()
{
    MapSheet other;
    other.imageName = "other.png";
    other.centreLon = 37.65;
    // Keeps the pattern but sets channel 0 to 255 - x % 200, so this sheet's pixels differ from
    // the default sheet's.
    other.paint = [](image::RgbImage& img) {
        PaintPattern(img);
        for (std::int32_t y = 0; y < img.Height(); ++y)
            for (std::int32_t x = 0; x < img.Width(); ++x) img.Row(y)[3 * x] = static_cast<std::uint8_t>(255 - x % 200);
    };
    return other;
}

std::filesystem::path WriteMap(const std::filesystem::path& dir, const std::string& stem, const MapSheet& sheet)
{
    image::RgbImage img(sheet.width, sheet.height);
    if (sheet.paint) sheet.paint(img);
    else PaintPattern(img);
    // Only a name ending exactly in ".jpg" is encoded as JPEG (quality 90); every other name gets
    // PNG bytes.
    const bool jpeg = sheet.imageName.size() > 4 && sheet.imageName.substr(sheet.imageName.size() - 4) == ".jpg";
    const std::vector<std::uint8_t> bytes = jpeg ? image::EncodeJpeg(img.Data(), img.Width(), img.Height(), 90)
                                                 : image::EncodePng(img.Data(), img.Width(), img.Height());
    WriteFile(dir / sheet.imageName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const auto mapPath = dir / (stem + ".map");
    WriteFile(mapPath, MapText(sheet));
    return mapPath;
}

} // namespace orvane::test
