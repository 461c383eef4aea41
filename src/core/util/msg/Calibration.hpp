/*
 * Builds the error texts and captions used when reading an OziExplorer .map calibration. They
 * cover an unsupported projection or datum, a missing image, malformed lines and numbers,
 * calibration points too few or too alike to fit, and points outside the world or the Mercator
 * tile grid. Each function only joins its arguments into fixed text and keeps no state; numbers
 * are printed with std::to_string.
 */
#pragma once

// Texts of OziExplorer calibration reading. Texts taken from a .map file are
// passed in already converted to UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

// ---- projection, datum, image -------------------------------------------
inline std::string WrongProjection(const std::string& projection)
{
    // English first, then Russian, with CRLF line breaks and a blank line between the two; the
    // projection name appears unchanged in both halves.
    return "Wrong map projection:" + projection + "\r\n" + " Must be Mercator!\r\n\r\n" +
           "Карта недоспустимой проекции:" + projection + "\r\n" + " Должна быть проекции Меркатора!";
}

inline std::string UnknownDatum(const std::string& datum)
{
    // Same two-language layout as WrongProjection; the datum is repeated in each half.
    return "Unknown datum: " + datum + "\r\n" + "Must be WGS 84 or Pulkovo 1942 (2)!" + "\r\n\r\n" +
           "Неизвестная система координат: " + datum + "\r\n" + "Должна быть WGS 84 или Pulkovo 1942 (2)!";
}

inline std::string CannotFindMapImage(const std::string& imageLine, const std::string& bareName)
{
    // Gives both forms joined by "or": the image line as written and the bare name.
    return "Can' find map image: " + imageLine + " or " + bareName;
}
/// The image's name leads to something that is no file; `kind` says what
/// (see DescribeFileKind).
inline std::string MapImageNotAFile(const std::string& path, const std::string& kind)
{
    // `kind` is inserted as it is, so it must read as a noun phrase after "is", e.g. "a folder".
    return "The map image " + path + " is " + kind + ", not an image file";
}

/// Shown beside "Used datum:" on the progress page.
inline constexpr std::string_view kDatumCaptionPulkovo = "Pulkovo 1942";
inline constexpr std::string_view kDatumCaptionWgs84 = "WGS84";

// ---- malformed files ----------------------------------------------------
inline std::string CalibrationTooShort(const std::string& file, std::size_t lineCount)
{
    // Only the count comes from the argument; the minimum of 40 is fixed text and is not checked
    // here.
    return "The map file " + file + " has " + std::to_string(lineCount) +
           " lines; an OziExplorer map file has at least 40 (header, datum, projection and "
           "30 calibration point lines).";
}

inline std::string PointLineTooShort(const std::string& file, std::size_t lineNumber, std::size_t fieldCount)
{
    // The line number and field count are printed as given; whether lines count from 0 or 1 is up
    // to the caller.
    return "Calibration point line " + std::to_string(lineNumber) + " of " + file + " has " +
           std::to_string(fieldCount) + " fields; a calibration point needs at least 12.";
}

inline std::string NotAFloatValue(const std::string& text, const std::string& file, std::size_t lineNumber)
{
    // The bad text goes inside single quotes without escaping, so a quote inside it appears as it
    // is.
    return "'" + text + "' is not a valid floating point value (line " + std::to_string(lineNumber) + " of " + file +
           ")";
}

inline std::string NotAnIntegerValue(const std::string& text, const std::string& file, std::size_t lineNumber)
{
    return "'" + text + "' is not a valid integer value (line " + std::to_string(lineNumber) + " of " + file + ")";
}

// ---- calibration model --------------------------------------------------
inline std::string NoLongitudeSpread(const std::string& file)
{
    return "The calibration of " + file +
           " needs at least two calibration points with different longitudes and different image columns.";
}

inline std::string NoLatitudeSpread(const std::string& file)
{
    return "The calibration of " + file +
           " needs at least two calibration points with different latitudes and different image rows.";
}

inline std::string NoCalibrationPoints(const std::string& file)
{
    return "The calibration of " + file + " has no usable calibration point near the image.";
}

inline std::string NoRowSpread(const std::string& file)
{
    return "The calibration of " + file +
           " needs at least two calibration points on different image rows (the lower one on a row greater than 0).";
}

inline std::string RowsShareWorldRow(const std::string& file, std::int32_t level, std::int32_t lowRow,
                                     std::int32_t highRow)
{
    // Prints highRow before lowRow, the reverse of the parameter order: lowRow 10, highRow 250,
    // level 12 gives "image rows 250 and 10 fall on the same row of level 12".
    return "The calibration points of " + file + " on image rows " + std::to_string(highRow) + " and " +
           std::to_string(lowRow) + " fall on the same row of level " + std::to_string(level) +
           "; they need different latitudes to fit the image rows.";
}

// ---- points outside the world or the tile grid ----------------------------
/// `point` is the point's name as written (Point01 …); the coordinates come
/// formatted, in decimal degrees.
inline std::string PointOutsideWorld(const std::string& point, const std::string& file, std::size_t lineNumber,
                                     const std::string& lat, const std::string& lon)
{
    // The latitude and longitude arrive already formatted, so their precision and sign are set by
    // the caller.
    return "Calibration point " + point + " (line " + std::to_string(lineNumber) + " of " + file +
           ") lies outside the world: latitude " + lat + ", longitude " + lon +
           ". Latitudes run from -90 to 90 degrees, longitudes from -180 to 180.";
}

inline std::string PointBeyondTileGrid(const std::string& point, const std::string& file, std::size_t lineNumber,
                                       const std::string& lat, const std::string& gridEdge)
{
    // gridEdge is printed once after a minus sign and once bare: "85.05" gives "from -85.05 to
    // 85.05 degrees". A value that already has a sign would print a double minus.
    return "Calibration point " + point + " (line " + std::to_string(lineNumber) + " of " + file +
           ") lies at latitude " + lat + ", beyond the Mercator tile grid, which covers latitudes from -" + gridEdge +
           " to " + gridEdge + " degrees.";
}

} // namespace orvane::msg
