/*
 * Builds small georeferenced TIFFs for the tests and supplies the forward Mercator formulas that
 * place their corners. WriteGeoTiff paints the image and sets 8-bit RGB baseline tags. Unless the
 * sheet asks for a plain TIFF, it adds a tiepoint, a pixel scale and the keys SetKeys writes. It
 * then writes the rows one scanline at a time. The Mercator functions turn degrees into the
 * projected metres a test puts into a sheet's origin and scale.
 */
#include "geotiff/GeoTiffFixture.hpp"

#include "conversion/MapFixture.hpp"

#include <geotiffio.h>
#include <geovalues.h>
#include <xtiffio.h>

#include <cmath>
#include <stdexcept>

namespace orvane::test {

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetKeys(GTIF* g, const GeoKeys& k)
{
    // Model and raster type are always written; every other key only when its field asks for it.
    GTIFKeySet(g, GTModelTypeGeoKey, TYPE_SHORT, 1, k.model);
    GTIFKeySet(g, GTRasterTypeGeoKey, TYPE_SHORT, 1, k.rasterType);
    if (k.pcs != 0) GTIFKeySet(g, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, k.pcs);
    if (k.gcs != 0) GTIFKeySet(g, GeographicTypeGeoKey, TYPE_SHORT, 1, k.gcs);
    // A positive sphere writes user-defined geographic, datum and ellipsoid keys whose two
    // semi-axes both equal that radius.
    if (k.sphere > 0) {
        GTIFKeySet(g, GeographicTypeGeoKey, TYPE_SHORT, 1, KvUserDefined);
        GTIFKeySet(g, GeogGeodeticDatumGeoKey, TYPE_SHORT, 1, KvUserDefined);
        GTIFKeySet(g, GeogEllipsoidGeoKey, TYPE_SHORT, 1, KvUserDefined);
        GTIFKeySet(g, GeogSemiMajorAxisGeoKey, TYPE_DOUBLE, 1, k.sphere);
        GTIFKeySet(g, GeogSemiMinorAxisGeoKey, TYPE_DOUBLE, 1, k.sphere);
    }
    if (k.coordTrans != 0) {
        GTIFKeySet(g, ProjectionGeoKey, TYPE_SHORT, 1, KvUserDefined);
        GTIFKeySet(g, ProjCoordTransGeoKey, TYPE_SHORT, 1, k.coordTrans);
        GTIFKeySet(g, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, k.linearUnit);
        // The natural origin's latitude is always 0, so only the central meridian shifts the
        // projection sideways.
        GTIFKeySet(g, ProjNatOriginLatGeoKey, TYPE_DOUBLE, 1, 0.0);
        GTIFKeySet(g, ProjNatOriginLongGeoKey, TYPE_DOUBLE, 1, k.centralMeridian);
        GTIFKeySet(g, ProjScaleAtNatOriginGeoKey, TYPE_DOUBLE, 1, k.scale);
        GTIFKeySet(g, ProjFalseEastingGeoKey, TYPE_DOUBLE, 1, k.falseEasting);
        GTIFKeySet(g, ProjFalseNorthingGeoKey, TYPE_DOUBLE, 1, k.falseNorthing);
    }
}

} // namespace

GeoKeys UserMercator(int gcs)
{
    GeoKeys k;
    // Central meridian, scale, false origin and unit keep their defaults: 0, 1, 0 and metres.
    k.pcs = KvUserDefined;
    k.gcs = gcs;
    k.coordTrans = CT_Mercator;
    return k;
}

void WriteGeoTiff(const std::filesystem::path& path, const GeoTiffSheet& sheet)
{
    image::RgbImage img(sheet.width, sheet.height);
    if (sheet.paint) sheet.paint(img);
    else PaintPattern(img);
    TIFF* t = XTIFFOpen(path.c_str(), "w");
    if (t == nullptr) throw std::runtime_error("cannot create " + path.string());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(sheet.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(sheet.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    if (sheet.writeKeys) {
        // Raster point (0,0) ties to model point (originX, originY), the image's upper-left
        // corner.
        double tiepoint[6] = {0, 0, 0, sheet.originX, sheet.originY, 0};
        double scale[3] = {sheet.scaleX, sheet.scaleY, 0};
        TIFFSetField(t, TIFFTAG_GEOTIEPOINTS, 6, tiepoint);
        TIFFSetField(t, TIFFTAG_GEOPIXELSCALE, 3, scale);
        GTIF* g = GTIFNew(t);
        SetKeys(g, sheet.keys);
        GTIFWriteKeys(g);
        GTIFFree(g);
    }
    for (std::int32_t y = 0; y < sheet.height; ++y)
        if (TIFFWriteScanline(t, img.Row(y), static_cast<std::uint32_t>(y), 0) < 0) {
            XTIFFClose(t);
            throw std::runtime_error("cannot write " + path.string());
        }
    XTIFFClose(t);
}

double MercatorEasting(double lon, double a)
{
    // Arc length along the equator: 1 degree on WGS 84 gives 6378137 × 0.0174533, about 111319 m.
    return a * lon * kPi / 180;
}

double MercatorNorthing(double lat, double a, double b)
{
    // First eccentricity; with b equal to a it is 0, and the formula below becomes the spherical
    // one.
    const double e = std::sqrt(a * a - b * b) / a;
    const double phi = lat * kPi / 180;
    const double s = e * std::sin(phi);
    return a * std::log(std::tan(kPi / 4 + phi / 2) * std::pow((1 - s) / (1 + s), e / 2));
}

double WebMercatorNorthing(double lat)
{
    // lat·π/360 is half the latitude in radians, so this equals MercatorNorthing with both axes
    // set to kWgs84A.
    return kWgs84A * std::log(std::tan(kPi / 4 + lat * kPi / 360));
}

} // namespace orvane::test
