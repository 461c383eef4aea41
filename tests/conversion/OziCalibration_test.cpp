/*
 * Tests the reader of map calibration files: how it splits text into lines and comma-separated
 * fields, loads from text or from a file, checks projection and datum, turns point lines into
 * calibration points, and derives scales, a reference point, a vertical row fit and the image
 * path. Most cases start from one fixture text and replace lines in it by 0-based index (MapWith)
 * or replace its point lines (MapWithPoints). They then compare results or the exact error message
 * that ErrorOf catches. Calls follow the converter's order: load, then CheckProjection and
 * CheckDatum, then queries, with SetImageSize before ReferencePoint or plan building.
 */
#include "conversion/OziCalibration.hpp"

#include "conversion/MakeMap.hpp"
#include "conversion/TilePlan.hpp"
#include "geo/DatumShift.hpp"
#include "geo/TileGrid.hpp"
#include "util/Error.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::conversion {

// Readable failure output.
void PrintTo(const CalibrationPoint& p, std::ostream* os)
{
    *os << "{Lat " << p.Lat << ", Lon " << p.Lon << ", X " << p.X << ", Y " << p.Y << "}";
}

namespace {

// Lets Google Test print any case row that has a `name` member by that name, not as raw bytes.
// Google Test finds it through argument-dependent lookup because the rows live in this namespace.
// The requires clause limits it to such rows, so CalibrationPoint keeps its own overload.
template <class Row>
    requires requires(const Row& row)
    {
        row.name;
    }
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

namespace fs = std::filesystem;

// A three-point Mercator map on WGS 84 as OziExplorer writes it, 1024 x 768
// pixels: Point01 at the centre, Point02 at the top-left corner, Point03 at
// the bottom-right corner. Line 9 is Point01, line 39 "Projection Setup".
constexpr const char* kWellFormed = R"(OziExplorer Map Data File Version 2.2
Moscow test sheet
C:\Maps\moscow.jpg
1 ,Map Code,
WGS 84,WGS 84,   0.0000,   0.0000,WGS 84
Reserved 1
Reserved 2
Magnetic Variation,,,E
Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No
Point01,xy,  512,  384,in, deg,  55, 45.5000,N,  37, 36.5000,E, grid,   ,           ,           ,N
Point02,xy,    0,    0,in, deg,  56,  0.0000,N,  37,  0.0000,E, grid,   ,           ,           ,N
Point03,xy, 1024,  768,in, deg,  55, 30.0000,N,  38, 12.0000,E, grid,   ,           ,           ,N
Point04,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point05,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point06,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point07,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point08,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point09,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point10,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point11,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point12,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point13,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point14,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point15,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point16,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point17,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point18,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point19,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point20,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point21,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point22,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point23,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point24,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point25,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point26,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point27,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point28,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point29,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Point30,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N
Projection Setup,,,,,,,,,,
Map Feature = MF ; Map Comment = MC     These follow if they exist
Track File = TF      These follow if they exist
Moving Map Parameters = MM?    These follow if they exist
MM0,Yes
MMPNUM,3
MMPXY,1,512,384
MMPXY,2,0,0
MMPXY,3,1024,768
MMPLL,1,  37.608333,  55.758333
MMPLL,2,  37.000000,  56.000000
MMPLL,3,  38.200000,  55.500000
MOP,Map Open Position,0,0
IWH,Map Image Width/Height,1024,768)";

// Source name given to LoadFromText; every expected message below names the map as "test.map"
// because of it.
constexpr const char* kSource = "test.map";

// Splits the fixture at '\n' only. The raw string has no final newline, so the last line is pushed
// after the loop. Indices used below: 2 is the image path, 4 the datum line, 8 the projection
// line, 9 to 38 Point01 to Point30, and 39 "Projection Setup".
std::vector<std::string> FixtureLines()
{
    std::vector<std::string> lines;
    std::string text = kWellFormed;
    std::size_t start = 0;
    // Each pass takes the text up to the next newline and moves `start` just past it.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Appends `eol` after every line, the last one included, so joined text always ends with a line
// end; the default gives CR LF files.
std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\r\n")
{
    std::string out;
    for (const auto& line : lines) out += line + eol;
    return out;
}

/// The fixture with some lines replaced (by 0-based index), CR LF line ends.
std::string MapWith(const std::map<std::size_t, std::string>& replaced)
{
    // at() throws std::out_of_range for an index past the fixture, so a bad index in a case fails
    // the test instead of writing out of bounds.
    auto lines = FixtureLines();
    for (const auto& [index, text] : replaced) lines.at(index) = text;
    return Join(lines);
}

// A calibration point given in signed decimal degrees, plus its pixel column `x` and row `y`, for
// generating point lines.
struct Pt {
    double lat;
    double lon;
    int x;
    int y;
};

/// A point line as OziExplorer writes it: whole degrees and minutes.
std::string PointLine(int k, const Pt& p)
{
    // Returns the minutes and writes the whole degrees of |v| by truncation; the sign is carried
    // by the hemisphere letter instead. For example, -55.5 gives deg 55, minutes 30 and 'S'.
    auto dm = [](double v, int& deg) {
        const double a = std::fabs(v);
        deg = static_cast<int>(a);
        return (a - deg) * 60;
    };
    int latDeg = 0;
    int lonDeg = 0;
    const double latMin = dm(p.lat, latDeg);
    const double lonMin = dm(p.lon, lonDeg);
    char buf[200];
    // Widths follow the fixture's column layout. Minutes are printed with four decimals, so values
    // are rounded to 0.0001 minute: 89 + 59.99/60 prints as 89 and 59.9900, and 85.05 prints as 85
    // and 3.0000.
    std::snprintf(buf, sizeof buf,
                  "Point%02d,xy, %4d, %4d,in, deg, %3d, %7.4f,%c, %3d, %7.4f,%c, grid,   ,           ,           ,N", k,
                  p.x, p.y, latDeg, latMin, p.lat < 0 ? 'S' : 'N', lonDeg, lonMin, p.lon < 0 ? 'W' : 'E');
    return buf;
}

/// The fixture with its three points replaced by `points` (at most 30).
std::string MapWithPoints(const std::vector<Pt>& points)
{
    // The fixture points are removed first, so only `points` remain usable; rows past them stay
    // blank and are not counted.
    auto lines = FixtureLines();
    // The blank rows copied over Point01 to Point03 keep the name Point04; the reader skips blank
    // rows whatever their name.
    const std::string unused = lines[12]; // Point04, blank
    for (int k = 0; k < 3; ++k) lines[static_cast<std::size_t>(9 + k)] = unused;
    for (std::size_t i = 0; i < points.size(); ++i) lines[9 + i] = PointLine(static_cast<int>(i + 1), points[i]);
    return Join(lines);
}

/// The documented projection and datum refusals.
std::string WrongProjection(const std::string& f)
{
    // English and Russian halves are joined by CR LF with a blank line between them; `f` is the
    // projection field as the reader quotes it.
    return "Wrong map projection:" + f + "\r\n Must be Mercator!\r\n\r\nКарта недоспустимой проекции:" + f +
           "\r\n Должна быть проекции Меркатора!";
}
std::string UnknownDatum(const std::string& f)
{
    // Same two-language layout as the projection refusal; `f` is the datum as quoted in the
    // message.
    return "Unknown datum: " + f +
           "\r\nMust be WGS 84 or Pulkovo 1942 (2)!\r\n\r\nНеизвестная система координат: " + f +
           "\r\nДолжна быть WGS 84 или Pulkovo 1942 (2)!";
}

// Returns what() of an Error thrown by `action`, or an empty string when nothing is thrown. An
// empty expected error therefore means "no throw". Exceptions of other types are not caught and
// fail the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// ---- field splitting --------------------------------------------------------

struct SplitCase {
    // Row name, the input line and the fields SplitFields must return for it.
    const char* name;
    std::string line;
    std::vector<std::string> fields;
};

// The rows show the splitting rules. Blanks outside quotes separate fields as commas do ("Map
// Projection" gives two fields), and a run of blanks around a comma counts as one separator. A
// final comma adds an empty field, but a comma followed only by blanks adds nothing. Leading
// blanks and tabs are skipped. Quotes group text that holds blanks and commas, a doubled quote is
// one literal quote, and an unclosed quote runs to the end. A NUL character ends the text. Empty
// or blank input gives no fields.
const SplitCase kSplitCases[] = {
    {"projection_line",
     "Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No",
     {"Map", "Projection", "Mercator", "PolyCal", "No", "AutoCalOnly", "No", "BSBUseWPX", "No"}},
    {"datum_wgs84",
     "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84",
     {"WGS", "84", "WGS", "84", "0.0000", "0.0000", "WGS", "84"}},
    {"datum_pulkovo",
     "Pulkovo 1942 (2),WGS 84,   0.0000,   0.0000,WGS 84",
     {"Pulkovo", "1942", "(2)", "WGS", "84", "0.0000", "0.0000", "WGS", "84"}},
    {"point_line_17_fields",
     "Point01,xy,  512,  384,in, deg,  55, 45.5000,N,  37, 36.5000,E, grid,   ,           ,           ,N",
     {"Point01", "xy", "512", "384", "in", "deg", "55", "45.5000", "N", "37", "36.5000", "E", "grid", "", "", "", "N"}},
    {"blank_point_line",
     "Point03,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N",
     {"Point03", "xy", "", "", "in", "deg", "", "", "N", "", "", "E", "grid", "", "", "", "N"}},
    {"final_comma_adds_empty_field",
     "Point02,xy,    0,    0,in, deg, -3579, -8.3648,N, -3579,",
     {"Point02", "xy", "0", "0", "in", "deg", "-3579", "-8.3648", "N", "-3579", ""}},
    {"comma_then_blank_at_end_adds_nothing", "a, ", {"a"}},
    {"leading_blanks_and_tabs_skipped", " \t a,b", {"a", "b"}},
    {"only_commas", ",,", {"", "", ""}},
    {"quoted_field_keeps_blanks_and_commas", R"("C:\My Maps\a, b.jpg",x)", {R"(C:\My Maps\a, b.jpg)", "x"}},
    {"doubled_quote_is_one_quote", R"("say ""hi""" , next)", {R"(say "hi")", "next"}},
    {"unclosed_quote_runs_to_end", R"("open, end)", {"open, end"}},
    {"nul_ends_the_text", std::string("a,b\0,c", 7), {"a", "b"}},
    {"empty_line", "", {}},
    {"blank_line", "   ", {}},
};

// Stateless fixture; each instance takes one row through GetParam().
class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, Splits)
{
    // Compares the whole vector, so both extra and missing fields fail the test.
    EXPECT_EQ(SplitFields(GetParam().line), GetParam().fields);
}

// test::CaseName is the name generator that names each instance from its row.
INSTANTIATE_TEST_SUITE_P(Rows, SplitFieldsTest, ::testing::ValuesIn(kSplitCases), test::CaseName{});

// Row name, raw text and the lines SplitLines must produce.
struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

// CR LF, a lone LF and a lone CR each end a line. LF followed by CR counts as two ends, so an
// empty line appears between them. A final line end adds no empty line, empty lines in between are
// kept, and empty text gives no lines.
const LinesCase kLinesCases[] = {
    {"crlf", "a\r\nb\r\n", {"a", "b"}},
    {"lf", "a\nb", {"a", "b"}},
    {"cr", "a\rb\r", {"a", "b"}},
    {"lf_cr_is_two_ends", "a\n\rb", {"a", "", "b"}},
    {"empty_lines_kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"empty_text", "", {}},
};

class SplitLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SplitLinesTest, Splits)
{
    EXPECT_EQ(SplitLines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Rows, SplitLinesTest, ::testing::ValuesIn(kLinesCases), test::CaseName{});

// ---- the well-formed file ---------------------------------------------------

TEST(OziCalibration, ReadsWellFormedMap)
{
    // The fixture as given must pass both checks and yield exactly its three points with the
    // values it states.
    OziCalibration c;
    c.LoadFromText(MapWith({}), kSource);
    c.CheckProjection();
    c.CheckDatum();
    // The caption spells the datum without a blank, unlike the datum field.
    EXPECT_EQ(c.DatumCaption(), "WGS84");
    EXPECT_EQ(c.ImagePath(), R"(C:\Maps\moscow.jpg)");
    // The bare name is the part after the last backslash of the Windows-style path.
    EXPECT_EQ(c.ImageBareName(), "moscow.jpg");
    ASSERT_EQ(c.PointCount(), 3u);
    // Latitude and longitude are whole degrees plus minutes/60: 55 degrees 45.5 minutes gives
    // 55.758333...
    EXPECT_EQ(c.GetPoint(0), (CalibrationPoint{55.0 + 45.5 / 60, 37.0 + 36.5 / 60, 512, 384}));
    EXPECT_EQ(c.GetPoint(1), (CalibrationPoint{56.0, 37.0, 0, 0}));
    EXPECT_EQ(c.GetPoint(2), (CalibrationPoint{55.5, 38.0 + 12.0 / 60, 1024, 768}));
    // Indices are bounds-checked with std::out_of_range, not Error, so ErrorOf would not catch
    // this.
    EXPECT_THROW(c.GetPoint(3), std::out_of_range);
    // Widest longitude pair: Point02/Point03, 1024 px over 1.2 degrees;
    // widest latitude pair: the same points, 768 px over 0.5 degrees.
    EXPECT_DOUBLE_EQ(c.LonScale(), 1024 / (38.0 + 12.0 / 60 - 37.0));
    EXPECT_DOUBLE_EQ(c.LatScale(), 768 / 0.5);
    // The centre of 1024 x 768 is (512, 384), exactly Point01's pixel, so Point01 is the reference
    // point.
    c.SetImageSize(1024, 768);
    EXPECT_EQ(c.ReferencePoint(), c.GetPoint(0));
}

// Whole map text and the expected failure from loading plus both checks.
struct LoadCase {
    const char* name;
    std::string text;
    std::string error; // empty: loads with the fixture's three points
};

// Built at run time from the fixture lines. The 40-line cut ends at "Projection Setup", which is
// the minimum length accepted; 39 lines is refused, and the message reports the line count
// actually found.
std::vector<LoadCase> LoadCases()
{
    auto lines = FixtureLines();
    const std::vector<std::string> first40(lines.begin(), lines.begin() + 40);
    const std::vector<std::string> first39(lines.begin(), lines.begin() + 39);
    return {
        {"crlf", Join(lines), ""},
        {"lf", Join(lines, "\n"), ""},
        {"cr", Join(lines, "\r"), ""},
        {"exactly_40_lines", Join(first40), ""},
        {"39_lines", Join(first39),
         "The map file test.map has 39 lines; an OziExplorer map file has at least 40 (header, datum, projection and "
         "30 calibration point lines)."},
        {"empty", "",
         "The map file test.map has 0 lines; an OziExplorer map file has at least 40 (header, datum, projection and "
         "30 calibration point lines)."},
    };
}

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, LoadsOrRefuses)
{
    const auto& row = GetParam();
    OziCalibration c;
    // For the short inputs the message comes from LoadFromText itself, before either check runs.
    const std::string error = ErrorOf([&] {
        c.LoadFromText(row.text, kSource);
        c.CheckProjection();
        c.CheckDatum();
    });
    EXPECT_EQ(error, row.error);
    if (row.error.empty()) {
        ASSERT_EQ(c.PointCount(), 3u);
        // The third point's column of 1024 shows the last point line was read under each kind of
        // line end.
        EXPECT_EQ(c.GetPoint(2).X, 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadTest, ::testing::ValuesIn(LoadCases()), test::CaseName{});

// ---- projection and datum ---------------------------------------------------

struct CheckCase {
    // Datum line and projection line replace fixture indices 4 and 8. `error` is empty when both
    // checks pass, and `caption` is then the expected DatumCaption.
    const char* name;
    std::string datumLine;
    std::string projectionLine;
    std::string error;   // empty: accepted
    std::string caption; // when accepted
};

const std::string kMercator = "Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No";
const std::string kWgs84 = "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84";

// Both Pulkovo variants give the caption "Pulkovo 1942", and WGS 72 is accepted as "WGS84". A
// refused datum is quoted by the first blank-separated word of the datum field ("NAD27" from
// "NAD27 Central"), or empty for an empty line. The projection name is compared with letter case,
// and a refused one is quoted by its first word ("Transverse"). The last row shows that the
// projection refusal wins because CheckProjection runs, and throws, first.
const CheckCase kCheckCases[] = {
    {"wgs84", kWgs84, kMercator, "", "WGS84"},
    {"pulkovo_1942_2", "Pulkovo 1942 (2),WGS 84,   0.0000,   0.0000,WGS 84", kMercator, "", "Pulkovo 1942"},
    {"pulkovo_1942_1", "Pulkovo 1942 (1),WGS 84,   0.0000,   0.0000,WGS 84", kMercator, "", "Pulkovo 1942"},
    {"wgs72_taken_as_wgs84", "WGS 72,WGS 72,   0.0000,   0.0000,WGS 72", kMercator, "", "WGS84"},
    {"tokyo_refused", "Tokyo,Bessel 1841,   0.0000,   0.0000,WGS 84", kMercator,
     "Unknown datum: Tokyo\r\nMust be WGS 84 or Pulkovo 1942 (2)!\r\n\r\nНеизвестная система координат: Tokyo\r\n"
     "Должна быть WGS 84 или Pulkovo 1942 (2)!",
     ""},
    {"nad27_refused", "NAD27 Central,WGS 84,   0.0000,   0.0000,WGS 84", kMercator, UnknownDatum("NAD27"), ""},
    {"empty_datum_line_refused", "", kMercator, UnknownDatum(""), ""},
    {"transverse_mercator_refused", kWgs84, "Map Projection,Transverse Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No",
     "Wrong map projection:Transverse\r\n Must be Mercator!\r\n\r\nКарта недоспустимой проекции:Transverse\r\n"
     " Должна быть проекции Меркатора!",
     ""},
    {"letter_case_counts", kWgs84, "Map Projection,MERCATOR,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No",
     WrongProjection("MERCATOR"), ""},
    {"projection_checked_before_datum", "Tokyo,Bessel 1841,   0.0000,   0.0000,WGS 84",
     "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No", WrongProjection("Latitude/Longitude"),
     ""},
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, AcceptsOrRefuses)
{
    const auto& row = GetParam();
    OziCalibration c;
    // Index 4 is the datum line and index 8 the projection line.
    c.LoadFromText(MapWith({{4, row.datumLine}, {8, row.projectionLine}}), kSource);
    const std::string error = ErrorOf([&] {
        c.CheckProjection();
        c.CheckDatum();
    });
    EXPECT_EQ(error, row.error);
    if (row.error.empty()) {
        EXPECT_EQ(c.DatumCaption(), row.caption);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckTest, ::testing::ValuesIn(kCheckCases), test::CaseName{});

// With a Pulkovo datum, every point is moved to WGS 84 before the scales are computed from it.
TEST(OziCalibration, PulkovoPointsAreShiftedBeforeScales)
{
    OziCalibration c;
    c.LoadFromText(MapWith({{4, "Pulkovo 1942 (2),WGS 84,   0.0000,   0.0000,WGS 84"}}), kSource);
    c.CheckProjection();
    c.CheckDatum();
    EXPECT_TRUE(c.PulkovoDatum());
    ASSERT_EQ(c.PointCount(), 3u);
    // Both coordinates are computed from the Pulkovo values.
    const std::vector<Pt> pulkovo = {
        {55.0 + 45.5 / 60, 37.0 + 36.5 / 60, 512, 384}, {56, 37, 0, 0}, {55.5, 38.0 + 12.0 / 60, 1024, 768}};
    std::vector<CalibrationPoint> wgs;
    // Both shifted coordinates are computed from the original Pulkovo latitude and longitude, at
    // height 0, not from an already shifted value.
    for (const auto& p : pulkovo)
        wgs.push_back({geo::PulkovoToWgsLat(p.lat, p.lon, 0), geo::PulkovoToWgsLon(p.lat, p.lon, 0), p.x, p.y});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(c.GetPoint(i), wgs[i]) << "point " << i;
    // The shift is real, so the scales below can tell shifted from unshifted points.
    EXPECT_GT(std::fabs(wgs[1].Lon - 37.0), 1e-4);
    // The widest pair is still Point02 and Point03, now taken with their shifted coordinates.
    EXPECT_DOUBLE_EQ(c.LonScale(), 1024 / std::fabs(wgs[1].Lon - wgs[2].Lon));
    EXPECT_DOUBLE_EQ(c.LatScale(), 768 / std::fabs(wgs[1].Lat - wgs[2].Lat));
}

// ---- point lines ------------------------------------------------------------

struct PointLinesCase {
    // Fixture lines replaced by 0-based index, the points expected to be usable in order, and the
    // expected failure when there is one.
    const char* name;
    std::map<std::size_t, std::string> lines; // replaced, by 0-based index
    std::vector<CalibrationPoint> points;     // expected usable points
    std::string error;                        // or the failure
};

// The fixture's three points as decimal degrees, shared by the rows below.
const CalibrationPoint kP1{55.0 + 45.5 / 60, 37.0 + 36.5 / 60, 512, 384};
const CalibrationPoint kP2{56.0, 37.0, 0, 0};
const CalibrationPoint kP3{55.5, 38.0 + 12.0 / 60, 1024, 768};

const PointLinesCase kPointLinesCases[] = {
    {"blank_row_not_counted",
     {{10, "Point02,xy,    0,     ,in, deg,  56,  0.0000,N,  37,  0.0000,E, grid,   ,           ,           ,N"}},
     {kP1, kP3},
     ""},
    {"not_in_not_counted",
     {{10, "Point02,xy,    0,    0,ex, deg,  56,  0.0000,N,  37,  0.0000,E, grid,   ,           ,           ,N"}},
     {kP1, kP3},
     ""},
    {"minutes_added_to_degrees",
     {{9, "Point01,xy,  512,  384,in, deg,  55, 30.0000,N,  37, 36.5000,E, grid,   ,           ,           ,N"}},
     {{55.5, kP1.Lon, 512, 384}, kP2, kP3},
     ""},
    {"lower_case_s_negates",
     {{9, "Point01,xy,  512,  384,in, deg,  55, 30.0000,s,  37, 36.5000,E, grid,   ,           ,           ,N"}},
     {{-55.5, kP1.Lon, 512, 384}, kP2, kP3},
     ""},
    {"lower_case_w_negates",
     {{9, "Point01,xy,  512,  384,in, deg,  55, 45.5000,N,  37, 36.5000,w, grid,   ,           ,           ,N"}},
     {{kP1.Lat, -kP1.Lon, 512, 384}, kP2, kP3},
     ""},
    {"line_39_is_read",
     {{39, "Point31,xy,  100,  200,in, deg,  55, 54.0000,N,  37, 12.0000,E, grid,   ,           ,           ,N"}},
     {kP1, kP2, kP3, {55.9, 37.2, 100, 200}},
     ""},
    {"line_40_is_not_read",
     {{40, "Point31,xy,  100,  200,in, deg,  55, 54.0000,N,  37, 12.0000,E, grid,   ,           ,           ,N"}},
     {kP1, kP2, kP3},
     ""},
    {"short_point_line",
     {{10, "Point02,xy,    0,    0,in, deg,  56,  0.0000,N"}},
     {},
     "Calibration point line 11 of test.map has 9 fields; a calibration point needs at least 12."},
    {"minutes_not_a_number",
     {{9, "Point01,xy,  512,  384,in, deg,  55, 45.5O00,N,  37, 36.5000,E, grid,   ,           ,           ,N"}},
     {},
     "'45.5O00' is not a valid floating point value (line 10 of test.map)"},
    {"column_not_an_integer",
     {{11, "Point03,xy, 1024.5,  768,in, deg,  55, 30.0000,N,  38, 12.0000,E, grid,   ,           ,           ,N"}},
     {},
     "'1024.5' is not a valid integer value (line 12 of test.map)"},
    {"blank_degrees_of_a_usable_point",
     {{10, "Point02,xy,    0,    0,in, deg,    ,  0.0000,N,  37,  0.0000,E, grid,   ,           ,           ,N"}},
     {},
     "'' is not a valid floating point value (line 11 of test.map)"},
};

class PointLinesTest : public ::testing::TestWithParam<PointLinesCase> {};

TEST_P(PointLinesTest, ReadsUsablePoints)
{
    const auto& row = GetParam();
    OziCalibration c;
    // CheckProjection is called outside ErrorOf; none of these rows change the projection line, so
    // it must not throw.
    c.LoadFromText(MapWith(row.lines), kSource);
    c.CheckProjection();
    std::vector<CalibrationPoint> points;
    // Point-line failures surface from CheckDatum or the point accessors, so both run inside
    // ErrorOf. `points` stays empty when the failure comes before the first GetPoint.
    const std::string error = ErrorOf([&] {
        c.CheckDatum();
        for (std::size_t i = 0; i < c.PointCount(); ++i) points.push_back(c.GetPoint(i));
    });
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(points, row.points);
    // A failure stays: every later use of the points reports it again.
    if (!row.error.empty()) {
        // LonScale is a different entry point, yet it repeats the same message, so the failure is
        // kept after the first report.
        EXPECT_EQ(ErrorOf([&] { c.LonScale(); }), row.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PointLinesTest, ::testing::ValuesIn(kPointLinesCases), test::CaseName{});

// ---- scales -----------------------------------------------------------------

struct ScaleCase {
    // Points given as Pt, and the expected scales in pixels per degree.
    const char* name;
    std::vector<Pt> points;
    double lonScale; // 0: refused
    double latScale; // 0: refused
};

// LonScale divides the column difference by the longitude difference of the pair with the widest
// longitude span, and LatScale does the same with rows and latitudes. In the tie row, the
// longitude pairs (0,1) and (1,2) both span 1 degree and the earlier pair's 100 px is kept. For
// latitude only pairs with Point03 span 1 degree, and (0,2) comes first with 200 px. A pair with
// equal columns is never used, even when its longitudes differ.
const ScaleCase kScaleCases[] = {
    // Longitudes 30, 31, 32: the pair (first, third) spans most.
    {"three_longitudes_first_and_third",
     {{55, 30, 0, 0}, {56, 31, 100, 300}, {57, 32, 250, 400}},
     250 / 2.0,
     400 / 2.0},
    // Equal spans: only a strictly wider pair replaces the first one.
    {"equal_spans_keep_first_pair", {{55, 30, 0, 0}, {55, 31, 100, 50}, {56, 30, 300, 200}}, 100 / 1.0, 200 / 1.0},
    {"single_point", {{55, 30, 0, 0}}, 0, 0},
    {"one_longitude", {{55, 30, 0, 0}, {56, 30, 100, 300}}, 0, 300 / 1.0},
    {"one_column", {{55, 30, 100, 0}, {56, 31, 100, 300}}, 0, 300 / 1.0},
    {"no_points", {}, 0, 0},
};

class ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, UsesWidestPair)
{
    const auto& row = GetParam();
    OziCalibration c;
    // MapWithPoints fills only the point lines; CheckDatum reads the points before the scales are
    // queried.
    c.LoadFromText(MapWithPoints(row.points), kSource);
    c.CheckDatum();
    if (row.lonScale > 0) {
        EXPECT_DOUBLE_EQ(c.LonScale(), row.lonScale);
    } else {
        EXPECT_EQ(ErrorOf([&] { c.LonScale(); }),
                  "The calibration of test.map needs at least two calibration points with different longitudes and "
                  "different image columns.");
    }
    if (row.latScale > 0) {
        EXPECT_DOUBLE_EQ(c.LatScale(), row.latScale);
    } else {
        EXPECT_EQ(ErrorOf([&] { c.LatScale(); }),
                  "The calibration of test.map needs at least two calibration points with different latitudes and "
                  "different image rows.");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ScaleTest, ::testing::ValuesIn(kScaleCases), test::CaseName{});

// ---- points outside the world or the tile grid -------------------------------

struct WorldCase {
    // Points written over the fixture's point lines, and the refusal CheckDatum must give, if any.
    const char* name;
    std::vector<Pt> points;
    std::string error; // empty: accepted, and every planned tile lies on the grid
};

// Coordinates are quoted with six decimals, as std::to_string prints a double; `line` is the
// 1-based file line.
std::string OutsideWorld(const std::string& point, int line, const std::string& lat, const std::string& lon)
{
    return "Calibration point " + point + " (line " + std::to_string(line) +
           " of test.map) lies outside the world: "
           "latitude " +
           lat + ", longitude " + lon +
           ". Latitudes run from -90 to 90 degrees, longitudes from -180 to "
           "180.";
}

std::string BeyondGrid(const std::string& point, int line, const std::string& lat)
{
    // The grid bound is quoted as plus or minus 85.051129 degrees; points between that bound and
    // the poles are refused with this message rather than OutsideWorld.
    return "Calibration point " + point + " (line " + std::to_string(line) + " of test.map) lies at latitude " + lat +
           ", beyond the Mercator tile grid, which covers latitudes from -85.051129 to 85.051129 degrees.";
}

// Each map is 1024 x 768 pixels: a corner, the centre, the other corner.
const WorldCase kWorldCases[] = {
    {"latitude_95_north",
     {{95, 37, 0, 0}, {55.75, 37.5, 512, 384}, {55.5, 38, 1024, 768}},
     OutsideWorld("Point01", 10, "95.000000", "37.000000")},
    {"latitude_95_south",
     {{-55.5, 37, 0, 0}, {-55.75, 37.5, 512, 384}, {-95, 38, 1024, 768}},
     OutsideWorld("Point03", 12, "-95.000000", "38.000000")},
    {"longitude_181_east",
     {{56, 180, 0, 0}, {55.75, 180.5, 512, 384}, {55.5, 181, 1024, 768}},
     OutsideWorld("Point02", 11, "55.750000", "180.500000")},
    {"longitude_just_past_180_west",
     {{56, -180 - 0.01 / 60, 0, 0}, {55.75, -179.5, 512, 384}, {55.5, -179, 1024, 768}},
     OutsideWorld("Point01", 10, "56.000000", "-180.000167")},
    // Inside the world, but the Mercator rows of the grid end at 85.0511 degrees.
    {"latitude_89_59_99_north",
     {{89 + 59.99 / 60, 37, 0, 0}, {89.9, 37.5, 512, 384}, {89.8, 38, 1024, 768}},
     BeyondGrid("Point01", 10, "89.999833")},
    {"north_pole",
     {{56, 37, 0, 0}, {55.75, 37.5, 512, 384}, {90, 38, 1024, 768}},
     BeyondGrid("Point03", 12, "90.000000")},
    {"latitude_85_04_south",
     {{-84.5, 37, 0, 0}, {-84.75, 37.5, 512, 384}, {-(85 + 4.0 / 60), 38, 1024, 768}},
     BeyondGrid("Point03", 12, "-85.066667")},
    // Edges that stay.
    {"latitude_85_03_north", {{85.05, 37, 0, 0}, {84.8, 37.5, 512, 384}, {84.55, 38, 1024, 768}}, ""},
    {"latitude_85_03_south", {{-84.55, 37, 0, 0}, {-84.8, 37.5, 512, 384}, {-85.05, 38, 1024, 768}}, ""},
    {"longitude_180_west", {{56, -180, 0, 0}, {55.75, -179.5, 512, 384}, {55.5, -179, 1024, 768}}, ""},
    {"longitude_180_east", {{56, 179, 0, 0}, {55.75, 179.5, 512, 384}, {55.5, 180, 1024, 768}}, ""},
};

class WorldTest : public ::testing::TestWithParam<WorldCase> {};

TEST_P(WorldTest, RefusesPointsOffTheGridAndPlansOnlyTilesOnIt)
{
    const auto& row = GetParam();
    OziCalibration c;
    c.LoadFromText(MapWithPoints(row.points), kSource);
    c.CheckProjection();
    // The range check runs when CheckDatum reads the points, after CheckProjection has passed on
    // the fixture's Mercator line.
    const std::string error = ErrorOf([&] { c.CheckDatum(); });
    ASSERT_EQ(error, row.error);
    if (!row.error.empty()) {
        // The refusal is kept: a later PointCount reports the same message.
        EXPECT_EQ(ErrorOf([&] { c.PointCount(); }), row.error);
        return;
    }
    // Plan building needs the image size; 1024 x 768 matches the corners given in every row.
    c.SetImageSize(1024, 768);
    PlanOptions options;
    options.ignoreBorder = false;
    const ConversionPlan plan = PlanConversion(GeometryOf(c), options);
    ASSERT_FALSE(plan.levels.empty());
    for (const LevelPlan& level : plan.levels) {
        SCOPED_TRACE("level " + std::to_string(level.level));
        // Tile rows must lie in [0, side) at each level, and columns in [0, side].
        const std::int64_t side = geo::TilesPerSide(level.level);
        EXPECT_GE(level.y0, 0);
        EXPECT_LE(level.y0, level.y1);
        EXPECT_LT(level.y1, side);
        EXPECT_GE(level.x0, 0);
        EXPECT_LE(level.x0, level.x1);
        EXPECT_LE(level.x1, side); // the east edge at 180 E is the first column past the grid
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WorldTest, ::testing::ValuesIn(kWorldCases), test::CaseName{});

// ---- reference point ----------------------------------------------------------

struct ReferenceCase {
    // Image width and height, the points, and the index expected from ReferencePoint, or -1 when
    // it must refuse.
    const char* name;
    int width;
    int height;
    std::vector<Pt> points;
    int expected; // index, or -1: refused
};

// ReferencePoint takes the usable point whose pixel lies nearest the image centre (width/2,
// height/2), and an earlier point keeps its place on a tie. In the first row the centre (500, 500)
// is 100 px from both points, so index 0 wins. In the second row (490, 510) is about 14 px away
// and wins. With no points the call refuses.
const ReferenceCase kReferenceCases[] = {
    {"equidistant_earlier_wins", 1000, 1000, {{55, 30, 400, 500}, {56, 31, 600, 500}, {57, 32, 0, 0}}, 0},
    {"strictly_nearer_later_wins", 1000, 1000, {{55, 30, 0, 0}, {56, 31, 490, 510}, {57, 32, 1000, 1000}}, 1},
    // The centre of 1001 x 1001 is (500.5, 500.5): both points are equally near.
    {"centre_is_fractional", 1001, 1001, {{55, 30, 501, 501}, {56, 31, 500, 500}}, 0},
    {"no_points", 1000, 1000, {}, -1},
};

class ReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceTest, NearestToCentre)
{
    const auto& row = GetParam();
    OziCalibration c;
    c.LoadFromText(MapWithPoints(row.points), kSource);
    c.CheckDatum();
    // The size must be set before ReferencePoint, which measures distances from its centre.
    c.SetImageSize(row.width, row.height);
    if (row.expected >= 0) {
        EXPECT_EQ(c.ReferencePoint(), c.GetPoint(static_cast<std::size_t>(row.expected)));
    } else {
        EXPECT_EQ(ErrorOf([&] { c.ReferencePoint(); }),
                  "The calibration of test.map has no usable calibration point near the image.");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReferenceTest, ::testing::ValuesIn(kReferenceCases), test::CaseName{});

// ---- vertical fit -------------------------------------------------------------

struct FitCase {
    // Points, zoom level and the expected fit s and o, or the expected failure.
    const char* name;
    std::vector<Pt> points;
    int level;
    double s;
    double o;
    std::string error;
};

// World rows (conversion variant, truncated): latitude 55.5 -> 80 at level 1,
// 41138 at level 10, 1316429 at level 15; 56.0 -> 79, 40814, 1306078;
// 55.6 -> 80 at level 1, 1314369 at level 15.
// s = (768 - 0) / (R(55.5) - R(56.0)), o = 768 - s * R(55.5).
const std::vector<Pt> kFixturePoints = {
    {55.0 + 45.5 / 60, 37.0 + 36.5 / 60, 512, 384}, {56, 37, 0, 0}, {55.5, 38.2, 1024, 768}};

// VerticalFit returns s and o so that image row = s * R + o for world pixel row R at the level. It
// uses the first point with the greatest image row above 0 and the point on the smallest row. With
// the fixture points, level 15 gives s = 768 / (1316429 - 1306078) = 768 / 10351. If the two
// points share a world row, the call is refused. If no point lies below row 0 on a distinct row,
// it is refused with the other message.
const FitCase kFitCases[] = {
    {"level_15", kFixturePoints, 15, 768.0 / 10351, 768 - 768.0 / 10351 * 1316429, ""},
    {"level_10", kFixturePoints, 10, 768.0 / 324, 768 - 768.0 / 324 * 41138, ""},
    {"level_1", kFixturePoints, 1, 768, 768 - 768.0 * 80, ""},
    // Two points on the lowest row: the first is taken.
    {"first_lowest_point_wins",
     {{56, 37, 0, 0}, {55.5, 38, 100, 768}, {55.4, 38, 200, 768}},
     15,
     768.0 / 10351,
     768 - 768.0 / 10351 * 1316429,
     ""},
    {"close_latitudes_apart_at_level_15",
     {{55.6, 37, 0, 0}, {55.5, 38, 100, 768}},
     15,
     768.0 / 2060,
     768 - 768.0 / 2060 * 1316429,
     ""},
    {"close_latitudes_share_a_row_at_level_1",
     {{55.6, 37, 0, 0}, {55.5, 38, 100, 768}},
     1,
     0,
     0,
     "The calibration points of test.map on image rows 0 and 768 fall on the same row of level 1; they need "
     "different latitudes to fit the image rows."},
    {"one_latitude",
     {{55.5, 37, 0, 10}, {55.5, 38, 100, 500}},
     15,
     0,
     0,
     "The calibration points of test.map on image rows 10 and 500 fall on the same row of level 15; they need "
     "different latitudes to fit the image rows."},
    {"one_row",
     {{56, 37, 0, 300}, {55.5, 38, 100, 300}},
     15,
     0,
     0,
     "The calibration of test.map needs at least two calibration points on different image rows (the lower one "
     "on a row greater than 0)."},
    // A point on row 0 or above is never the lowest.
    {"no_point_below_row_0",
     {{56, 37, 0, 0}, {56.5, 38, 100, -20}},
     15,
     0,
     0,
     "The calibration of test.map needs at least two calibration points on different image rows (the lower one "
     "on a row greater than 0)."},
};

class VerticalFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(VerticalFitTest, FitsLowestAndHighestPoint)
{
    const auto& row = GetParam();
    OziCalibration c;
    c.LoadFromText(MapWithPoints(row.points), kSource);
    c.CheckDatum();
    if (!row.error.empty()) {
        EXPECT_EQ(ErrorOf([&] { c.VerticalFit(row.level); }), row.error);
        return;
    }
    const RowFit fit = c.VerticalFit(row.level);
    // Tolerances are relative to the expected values because o reaches about -1e5 at level 15.
    EXPECT_NEAR(fit.s, row.s, 1e-12 * std::fabs(row.s));
    EXPECT_NEAR(fit.o, row.o, 1e-9 * std::fabs(row.o));
}

INSTANTIATE_TEST_SUITE_P(Rows, VerticalFitTest, ::testing::ValuesIn(kFitCases), test::CaseName{});

// ---- image lookup -------------------------------------------------------------

struct ImageCase {
    // Fields of one image-lookup row, with the placeholders described beside them.
    const char* name;
    std::string imageLine;          // "{dir}" stands for the temporary folder
    std::vector<std::string> files; // created below it; a final '/' makes a folder, "fifo:" a named
                                    // pipe, "NAME->TARGET" a link
    std::string searchDir;          // below it
    std::string found;              // expected path below it, or
    std::string error;              // the failure ("{dir}" as above)
    std::string bareName;
};

// "Карта" and "Карты" in windows-1251.
const std::string kKartaCp1251 = "\xCA\xE0\xF0\xF2\xE0";
// Raw single-byte text; the cases below expect it to be read and reported as the UTF-8 names.
const std::string kKartyCp1251 = "\xCA\xE0\xF0\xF2\xFB";

// FindImage tries the image line as a full path first, then relative to the search folder
// (backslashes read as separators), then the bare name in the search folder. When nothing is
// found, the message quotes the line and the bare name, both in UTF-8. A folder, FIFO or link to a
// device under the name is refused with its kind and full path. A folder at the relative path does
// not stop a regular file under the bare name from being found. A dangling link counts as missing.
const ImageCase kImageCases[] = {
    {"full_path_first", "{dir}/maps/a.jpg", {"maps/a.jpg", "work/a.jpg"}, "work", "maps/a.jpg", "", "a.jpg"},
    {"relative_path_from_search_dir", "sub/a.jpg", {"work/sub/a.jpg"}, "work", "work/sub/a.jpg", "", "a.jpg"},
    {"windows_path_falls_back_to_bare_name", R"(C:\Maps\a.jpg)", {"work/a.jpg"}, "work", "work/a.jpg", "", "a.jpg"},
    {"backslash_relative_path", R"(sub\a.jpg)", {"work/sub/a.jpg"}, "work", "work/sub/a.jpg", "", "a.jpg"},
    {"windows_1251_name",
     "D:\\" + kKartyCp1251 + "\\" + kKartaCp1251 + ".jpg",
     {"work/Карта.jpg"},
     "work",
     "work/Карта.jpg",
     "",
     "Карта.jpg"},
    {"utf8_name", "Карта.jpg", {"work/Карта.jpg"}, "work", "work/Карта.jpg", "", "Карта.jpg"},
    {"missing",
     R"(C:\Maps\none.jpg)",
     {"work/a.jpg"},
     "work",
     "",
     R"(Can' find map image: C:\Maps\none.jpg or none.jpg)",
     "none.jpg"},
    {"missing_windows_1251_shown_as_utf8",
     kKartaCp1251 + ".jpg",
     {},
     "work",
     "",
     "Can' find map image: Карта.jpg or Карта.jpg",
     "Карта.jpg"},
    {"empty_line", "", {"work/"}, "work", "", "Can' find map image:  or ", ""},
    // Something other than a file under the image's name is named for what it is.
    {"folder_is_not_an_image", "a.jpg", {"work/a.jpg/"}, "work", "",
     "The map image {dir}/work/a.jpg is a folder, not an image file", "a.jpg"},
    {"named_pipe_is_not_an_image", "a.jpg", {"fifo:work/a.jpg"}, "work", "",
     "The map image {dir}/work/a.jpg is a named pipe (FIFO), not an image file", "a.jpg"},
    {"link_to_dev_zero_is_not_an_image", "a.jpg", {"work/a.jpg->/dev/zero"}, "work", "",
     "The map image {dir}/work/a.jpg is a link to /dev/zero, which is a character device, not an image file",
     "a.jpg"},
    {"file_under_the_bare_name_wins_over_a_folder", "sub/a.jpg", {"work/sub/a.jpg/", "work/a.jpg"}, "work",
     "work/a.jpg", "", "a.jpg"},
    {"dangling_link_is_missing", "a.jpg", {"work/a.jpg->/nonexistent/a.jpg"}, "work", "",
     "Can' find map image: a.jpg or a.jpg", "a.jpg"},
};

class FindImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FindImageTest, LooksUpImage)
{
    const auto& row = GetParam();
    test::TempDir dir;
    std::string line = row.imageLine;
    // Only the first "{dir}" is replaced; rows use it once at most.
    if (const auto at = line.find("{dir}"); at != std::string::npos) line.replace(at, 5, dir.Path().string());
    for (const auto& f : row.files) {
        // Entry forms are checked in order: "NAME->TARGET" makes a symbolic link to TARGET as
        // written, "fifo:" makes a named pipe, a final '/' makes a folder, and anything else
        // becomes a small regular file. Parent folders are created first in each case.
        if (const auto arrow = f.find("->"); arrow != std::string::npos) {
            fs::create_directories((dir / f.substr(0, arrow)).parent_path());
            fs::create_symlink(f.substr(arrow + 2), dir / f.substr(0, arrow));
        } else if (f.rfind("fifo:", 0) == 0) {
            fs::create_directories((dir / f.substr(5)).parent_path());
            ASSERT_EQ(::mkfifo((dir / f.substr(5)).c_str(), 0600), 0);
        } else if (f.back() == '/') {
            fs::create_directories(dir / f);
        } else {
            test::WriteFile(dir / f, "image");
        }
    }
    std::string error = row.error;
    // Expected messages may name the temporary folder, so the placeholder is filled in the same
    // way as in the image line.
    if (const auto at = error.find("{dir}"); at != std::string::npos) error.replace(at, 5, dir.Path().string());
    OziCalibration c;
    // Index 2 is the image path line.
    c.LoadFromText(MapWith({{2, line}}), kSource);
    // The bare name is available right after loading, without any check or lookup.
    EXPECT_EQ(c.ImageBareName(), row.bareName);
    if (row.error.empty()) {
        EXPECT_EQ(c.FindImage(dir / row.searchDir), dir / row.found);
    } else {
        EXPECT_EQ(ErrorOf([&] { c.FindImage(dir / row.searchDir); }), error);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FindImageTest, ::testing::ValuesIn(kImageCases), test::CaseName{});

// ---- real-world files -----------------------------------------------------------

struct RealFileCase {
    // Data file name, then the expected texts described beside each field.
    const char* name;
    const char* file;
    std::string checked;   // outcome in the converter's order: "ok" or the failure
    std::string unchecked; // points and model without the checks: "<n> points" or the failure
    std::string image;     // image lookup beside the file (no images are kept)
};

// "{file}" stands for the file's path.
const RealFileCase kRealFiles[] = {
    {"utm21_nad83", "utm21-nad83.map", WrongProjection("(UTM)"), "9 points",
     "Can' find map image: utm21-nad83.jpg or utm21-nad83.jpg"},
    {"latlon_nad27", "latlon-nad27.map", WrongProjection("Latitude/Longitude"), "9 points",
     "Can' find map image: latlon-nad27.jpg or latlon-nad27.jpg"},
    {"badgcps1", "badgcps1.map", WrongProjection("Latitude/Longitude"),
     "'' is not a valid integer value (line 13 of {file})", "Can' find map image: ../mer.jpg or mer.jpg"},
    {"badgcps2", "badgcps2.map", WrongProjection("Latitude/Longitude"),
     "Calibration point line 15 of {file} has 11 fields; a calibration point needs at least 12.",
     "Can' find map image: ../mer.jpg or mer.jpg"},
    {"noheader", "noheader.map", UnknownDatum("NAD27"), "9 points", "Can' find map image: ../mer.jpg or mer.jpg"},
    {"noimagefile1", "noimagefile1.map", UnknownDatum("NAD27"), "9 points", "Can' find map image:  or "},
    {"nodatum1", "nodatum1.map", UnknownDatum(""), "9 points", "Can' find map image: ../mer.jpg or mer.jpg"},
    {"nogcps", "nogcps.map", UnknownDatum("NAD27"),
     "The calibration of {file} needs at least two calibration points with different longitudes and different "
     "image columns.",
     "Can' find map image: ../mer.jpg or mer.jpg"},
    {"our_generator", "synth_1200x900.map", "ok", "4 points",
     "Can' find map image: synth_1200x900.jpg or synth_1200x900.jpg"},
    {"missing_file", "missing.map", "Cannot open file \"{file}\": No such file or directory",
     "Cannot open file \"{file}\": No such file or directory", ""},
};

// Replaces every "{file}", starting each search again from the beginning of the text. The
// real-file rows below follow two paths. With the checks, a refused projection or datum is
// reported before the point and scale failures that the unchecked path reveals; badgcps1 shows
// this. A missing file fails the same way on both paths, and its image lookup is skipped.
std::string WithFile(std::string text, const std::string& file)
{
    for (std::size_t at; (at = text.find("{file}")) != std::string::npos;) text.replace(at, 6, file);
    return text;
}

class RealFileTest : public ::testing::TestWithParam<RealFileCase> {};

TEST_P(RealFileTest, GivesOutcomeOrClearError)
{
    const auto& row = GetParam();
    // ORVANE_TEST_DATA gives the test data folder; the files are read from its "maps" folder.
    const fs::path path = fs::path(ORVANE_TEST_DATA) / "maps" / row.file;
    const std::string file = path.string();

    // Stays "ok" when the whole checked sequence runs without an Error.
    std::string outcome = "ok";
    OziCalibration checked;
    const std::string checkedError = ErrorOf([&] {
        checked.LoadFromFile(path);
        checked.CheckProjection();
        checked.CheckDatum();
        checked.LonScale();
        checked.LatScale();
        // Every file is given a 1200 x 900 image so that ReferencePoint can run; VerticalFit is
        // then tried at level 15.
        checked.SetImageSize(1200, 900);
        checked.ReferencePoint();
        checked.VerticalFit(15);
    });
    EXPECT_EQ(checkedError.empty() ? outcome : checkedError, WithFile(row.checked, file));

    OziCalibration unchecked;
    std::string points;
    const std::string uncheckedError = ErrorOf([&] {
        unchecked.LoadFromFile(path);
        // The count is recorded before the scales are computed, so a later scale or fit failure
        // replaces it in the compared text.
        points = std::to_string(unchecked.PointCount()) + " points";
        unchecked.LonScale();
        unchecked.LatScale();
        unchecked.VerticalFit(15);
    });
    EXPECT_EQ(uncheckedError.empty() ? points : uncheckedError, WithFile(row.unchecked, file));

    if (!row.image.empty()) {
        // The image line stays available after a point or scale failure, so the lookup also runs
        // for files whose unchecked path failed.
        EXPECT_EQ(ErrorOf([&] { unchecked.FindImage(path.parent_path()); }), row.image);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RealFileTest, ::testing::ValuesIn(kRealFiles), test::CaseName{});

// ---- what is read as a .map file ---------------------------------------------------

/// The fixture padded with filler lines after its last line to exactly
/// `size` bytes.
std::string MapOfSize(std::size_t size)
{
    // Filler lines are 80 bytes (78 'x' plus CR LF) added after the fixture's last line. resize
    // then cuts the text to exactly `size` bytes, which may split the last filler line. Every call
    // here asks for at least 1 MiB, far above the fixture's size.
    std::string text = MapWith({});
    while (text.size() < size) text += std::string(78, 'x') + "\r\n";
    text.resize(size);
    return text;
}

// `make` builds the path to load inside the temporary folder and returns it.
struct FileReadCase {
    const char* name;
    std::function<fs::path(const test::TempDir&)> make;
    std::string error; // "{file}" stands for the path; empty: loads the fixture's three points
};

// 1048576 bytes, the limit quoted in the size refusal.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// A character device, a folder and a FIFO are refused as not regular files. Opening a FIFO for
// reading blocks until a writer appears, so the FIFO row also shows the kind is checked before any
// read. A file of exactly 1 MiB loads, one byte more is refused, and filler after the fixture does
// not affect the three points.
const FileReadCase kFileReadCases[] = {
    {"dev_zero", [](const test::TempDir&) { return fs::path("/dev/zero"); },
     "Cannot read file \"{file}\": not a regular file"},
    {"folder",
     [](const test::TempDir& dir) {
         fs::create_directory(dir / "folder.map");
         return dir / "folder.map";
     },
     "Cannot read file \"{file}\": not a regular file"},
    {"fifo",
     [](const test::TempDir& dir) {
         ::mkfifo((dir / "fifo.map").c_str(), 0600);
         return dir / "fifo.map";
     },
     "Cannot read file \"{file}\": not a regular file"},
    {"two_mib",
     [](const test::TempDir& dir) {
         test::WriteFile(dir / "big.map", MapOfSize(2 * kMiB));
         return dir / "big.map";
     },
     "Cannot read file \"{file}\": larger than 1048576 bytes"},
    {"one_byte_over_one_mib",
     [](const test::TempDir& dir) {
         test::WriteFile(dir / "over.map", MapOfSize(kMiB + 1));
         return dir / "over.map";
     },
     "Cannot read file \"{file}\": larger than 1048576 bytes"},
    {"exactly_one_mib",
     [](const test::TempDir& dir) {
         test::WriteFile(dir / "limit.map", MapOfSize(kMiB));
         return dir / "limit.map";
     },
     ""},
    {"plain_map",
     [](const test::TempDir& dir) {
         test::WriteFile(dir / "plain.map", MapWith({}));
         return dir / "plain.map";
     },
     ""},
};

class FileReadTest : public ::testing::TestWithParam<FileReadCase> {};

TEST_P(FileReadTest, ReadsOnlySmallRegularFiles)
{
    const auto& row = GetParam();
    test::TempDir dir;
    const fs::path path = row.make(dir);
    OziCalibration c;
    const std::string error = ErrorOf([&] {
        // Refusals come from LoadFromFile; the checks only run when the load succeeds.
        c.LoadFromFile(path);
        c.CheckProjection();
        c.CheckDatum();
    });
    EXPECT_EQ(error, WithFile(row.error, path.string()));
    if (row.error.empty()) {
        EXPECT_EQ(c.PointCount(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FileReadTest, ::testing::ValuesIn(kFileReadCases), test::CaseName{});

// Loads the data file synth_1200x900.map and checks its scales and corner point against the values
// written in it.
TEST(OziCalibration, GeneratorMapHasItsResolution)
{
    OziCalibration c;
    c.LoadFromFile(fs::path(ORVANE_TEST_DATA) / "maps" / "synth_1200x900.map");
    c.CheckProjection();
    c.CheckDatum();
    // 1200 px over 0.08 degrees of longitude; 900 px over 2.0261 minutes of latitude.
    EXPECT_NEAR(c.LonScale(), 15000.0, 1e-6);
    // 2.0261 minutes of latitude is 2.0261/60 degrees, so 900 px over that span is 900 * 60 /
    // 2.0261 px per degree.
    EXPECT_NEAR(c.LatScale(), 900 * 60 / 2.0261, 1e-6);
    // Index 2 is the point at pixel (1200, 900), the image's bottom-right corner.
    EXPECT_EQ(c.GetPoint(2), (CalibrationPoint{55 + 43.98673 / 60, 37 + 38.4 / 60, 1200, 900}));
}

} // namespace
} // namespace orvane::conversion
