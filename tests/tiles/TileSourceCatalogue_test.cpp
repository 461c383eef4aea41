#include "tiles/TileSourceCatalogue.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane::tiles {
namespace {

using orvane::test::TempDir;

// Codes that name no tile layer: source codes 12 and 16, kinds 0 and 3.
constexpr MapType kNoSourceTwelve = MapTypeOf(SourceCode{12}, TileKind::Surface);
constexpr MapType kNoSourceSixteen = MapTypeOf(SourceCode{16}, TileKind::Map);
constexpr MapType kOsmKindZero = MapTypeOf(SourceCode::OpenStreetMap, TileKind{0});
constexpr MapType kGoogleKindThree = MapTypeOf(SourceCode::Google, TileKind{3});

TEST(BuiltInCatalogue, NineEntriesInSelectorOrder)
{
    const TileSourceCatalogue& c = BuiltInCatalogue();
    ASSERT_EQ(c.size(), 9u);
    const MapType expected[] = {kVirtualEarthSurface, kVirtualEarthMap, kGoogleSurface, kGoogleMap, kOsmMapnik,
                                kOsmOsmrender,        kGurtamMap,       kCustomMap1,    kCustomMap2};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(c[i].MT, expected[i]) << i;
    EXPECT_EQ(c[3].Name, "Google Map");
    EXPECT_EQ(c[7].CachePath, "MP\\SUR\\");
    EXPECT_EQ(c[8].URL, "");
    // The OpenStreetMap servers forbid bulk downloads and browser-faking agents.
    for (const std::size_t i : {4u, 5u}) {
        EXPECT_FALSE(c[i].Bulk);
        EXPECT_EQ(c[i].UserAgent, ProgramUserAgent());
    }
    EXPECT_EQ(ProgramUserAgent(), std::string("OrvaneStudio/") + ORVANE_VERSION);
    EXPECT_TRUE(c[2].Bulk);
    EXPECT_EQ(UserAgentFor(c, kGoogleSurface), kTileUserAgent);
}

// ---- maps.ini text ----------------------------------------------------------

struct IniCase {
    const char* name;
    std::string text;
    std::vector<TileSource> entries; // empty: the text has no section
};

const IniCase kIniCases[] = {
    {"AllKeys",
     "[a]\nName=My map\nMT=21\nCachePath=X\\Y\\\nURL=127.0.0.1:8080/t/\n",
     {{21, "X\\Y\\", "127.0.0.1:8080/t/", "My map", "", true}}},
    {"AbsentKeysTakeDefaults", "[only]\n", {{0, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true}}},
    {"SectionOrderKept",
     "[z]\nMT=2\n[a]\nMT=1\n",
     {{2, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true},
      {1, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true}}},
    {"UserAgentAndBulk",
     "[osm]\nMT=21\nUserAgent=Tester/1.0 (me@example.org)\nBulk=0\n",
     {{21, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "Tester/1.0 (me@example.org)", false}}},
    {"Attribution",
     "[osm]\nMT=21\nAttribution=\xC2\xA9 Local tiles\n",
     {{21, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true, "\xC2\xA9 Local tiles"}}},
    {"BulkOneAndJunk",
     "[a]\nBulk=1\n[b]\nBulk=yes\n",
     {{0, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true},
      {0, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true}}},
    {"MtNotAnIntegerReadsZero", "[a]\nMT=five\n", {{0, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true}}},
    {"MtStoredAsByte",
     "[a]\nMT=261\n[b]\nMT=-1\n[c]\nMT=$16\n",
     {{5, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true},
      {255, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true},
      {22, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true}}},
    {"WindowsLinesCommentsBomBlanks",
     "\xEF\xBB\xBF; maps\r\n[ s ]\r\n  mt = 6 \r\n# note\r\nname=N=1\r\n",
     {{6, "\\D_F\\MAP", "tile.openstreetmap.org/", "N=1", "", true}}},
    {"KeysIgnoreCaseFirstWins",
     "[a]\nmt=1\nMT=2\n",
     {{1, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true}}},
    // Section names carry no meaning: entry k comes from section k.
    {"RepeatedSectionNameStartsAnEntry",
     "[a]\nMT=1\n[b]\nMT=2\n[A]\nName=x\n",
     {{1, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true},
      {2, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "", true},
      {0, "\\D_F\\MAP", "tile.openstreetmap.org/", "x", "", true}}},
    {"TwoSectionsOfOneName",
     "[Map]\nMT=21\nURL=one/\n[Map]\nMT=2\nURL=two/\nCachePath=T\\\n",
     {{21, "\\D_F\\MAP", "one/", "Map Name", "", true}, {2, "T\\", "two/", "Map Name", "", true}}},
    {"CodePage1251Name",
     "[a]\nName=\xCA\xE0\xF0\xF2\xE0\n",
     {{0, "\\D_F\\MAP", "tile.openstreetmap.org/", "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", "", true}}},
    {"LongValuesCut",
     "[a]\nCachePath=" + std::string(300, 'c') + "\nURL=" + std::string(300, 'u') + "\n",
     {{0, std::string(200, 'c'), std::string(250, 'u'), "Map Name", "", true}}},
    {"KeysBeforeSectionIgnored", "MT=3\n", {}},
    {"Empty", "", {}},
};

class ParseMapsIniTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(ParseMapsIniTest, Entries)
{
    const IniCase& c = GetParam();
    const TileSourceCatalogue got = ParseMapsIni(c.text);
    ASSERT_EQ(got.size(), c.entries.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].MT, c.entries[i].MT);
        EXPECT_EQ(got[i].CachePath, c.entries[i].CachePath);
        EXPECT_EQ(got[i].URL, c.entries[i].URL);
        EXPECT_EQ(got[i].Name, c.entries[i].Name);
        EXPECT_EQ(got[i].UserAgent, c.entries[i].UserAgent);
        EXPECT_EQ(got[i].Bulk, c.entries[i].Bulk);
        EXPECT_EQ(got[i].Attribution, c.entries[i].Attribution);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseMapsIniTest, ::testing::ValuesIn(kIniCases), orvane::test::CaseName{});

TEST(ReadMapCatalogue, FallsBackToBuiltInWithoutSections)
{
    TempDir dir;
    EXPECT_EQ(ReadMapCatalogue(dir / "missing.ini").size(), 9u);
    orvane::test::WriteFile(dir / "comments.ini", "; nothing here\n");
    EXPECT_EQ(ReadMapCatalogue(dir / "comments.ini").size(), 9u);
    EXPECT_EQ(ReadMapCatalogue(dir.Path()).size(), 9u);  // a folder, not a file
    EXPECT_EQ(ReadMapCatalogue("/dev/zero").size(), 9u); // never read to its end
    orvane::test::WriteFile(dir / "one.ini", "[a]\nMT=2\n");
    const auto one = ReadMapCatalogue(dir / "one.ini");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].MT, kGoogleMap);
}

// ---- loading by the rules ------------------------------------------------------

struct LoadCase {
    const char* name;
    bool throughEnvironment; // named by $ORVANE_MAPS_INI, else found in $XDG_CONFIG_HOME
    const char* file;        // below the test folder; "" names the folder itself
    std::size_t entries;     // 0: refused
};

const LoadCase kLoadCases[] = {
    {"EnvironmentFile", true, "one.ini", 1},
    {"EnvironmentFileWithoutSections", true, "empty.ini", 9},
    {"EnvironmentFileMissing", true, "missing.ini", 0},
    {"EnvironmentNamesAFolder", true, "", 0},
    {"ConfigFile", false, "orvane/maps.ini", 1},
    {"ConfigFileMissing", false, "orvane/missing.ini", 9},
};

class LoadTileSourceCatalogueTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTileSourceCatalogueTest, FileOrBuiltInOrRefusal)
{
    const LoadCase& c = GetParam();
    TempDir dir;
    orvane::test::WriteFile(dir / "one.ini", "[a]\nMT=2\n");
    orvane::test::WriteFile(dir / "empty.ini", "");
    orvane::test::WriteFile(dir / "orvane/maps.ini", "[a]\nMT=2\n");
    MapsIniInputs in;
    in.home = (dir / "home").string();
    if (c.throughEnvironment) {
        in.envOverride = (dir / c.file).string();
    } else if (std::string_view(c.file) == "orvane/maps.ini") {
        in.xdgConfigHome = dir.Path().string();
    } else {
        in.xdgConfigHome = (dir / "elsewhere").string();
    }
    if (c.entries == 0) {
        try {
            (void)LoadTileSourceCatalogue(in);
            FAIL() << "no refusal";
        } catch (const Error& e) {
            const std::string text = e.what();
            EXPECT_TRUE(text.starts_with(msg::MapsIniUnreadable(""))) << text;
            EXPECT_NE(text.find(in.envOverride), std::string::npos) << text;
        }
        return;
    }
    const TileSourceCatalogue catalogue = LoadTileSourceCatalogue(in);
    ASSERT_EQ(catalogue.size(), c.entries);
    EXPECT_EQ(catalogue[0].MT, c.entries == 1 ? kGoogleMap : kVirtualEarthSurface);
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadTileSourceCatalogueTest, ::testing::ValuesIn(kLoadCases), orvane::test::CaseName{});

// ---- where maps.ini is -------------------------------------------------------

struct PathCase {
    const char* name;
    MapsIniInputs in;
    const char* expected;
};

const PathCase kPathCases[] = {
    {"EnvironmentOverrides", {"/etc/m.ini", "/opt/o", true, "/x", "/home/u"}, "/etc/m.ini"},
    {"BesideTheProgram", {"", "/opt/o", true, "/x", "/home/u"}, "/opt/o/maps.ini"},
    {"XdgConfigHome", {"", "/opt/o", false, "/x", "/home/u"}, "/x/orvane/maps.ini"},
    {"RelativeXdgIgnored", {"", "/opt/o", false, "rel", "/home/u"}, "/home/u/.config/orvane/maps.ini"},
    {"HomeConfig", {"", "/opt/o", false, "", "/home/u"}, "/home/u/.config/orvane/maps.ini"},
};

class MapsIniPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(MapsIniPathTest, Resolves)
{
    EXPECT_EQ(ResolveMapsIniPath(GetParam().in), std::filesystem::path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, MapsIniPathTest, ::testing::ValuesIn(kPathCases), orvane::test::CaseName{});

// ---- look-ups ---------------------------------------------------------------

TEST(CatalogueLookup, FirstEntryOfAMapTypeWins)
{
    const TileSourceCatalogue c = ParseMapsIni("[a]\nMT=1\nCachePath=A\\\nURL=a/\n[b]\nMT=1\nCachePath=B\\\nURL=b/\n");
    EXPECT_EQ(FindCacheFolder(c, kGoogleSurface), "A\\");
    EXPECT_EQ(FindUrlPrefix(c, kGoogleSurface), "a/");
    EXPECT_EQ(BuildTileUrl(c, kGoogleSurface, 0, 0, 2), "http://a/tq");
    EXPECT_EQ(FindCacheFolder(c, kGoogleMap), "Unk\\");
    EXPECT_EQ(FindUrlPrefix(c, kGoogleMap), "");
    EXPECT_EQ(BuildTileUrl(c, kGoogleMap, 5, 9, 5), "http://5&y=9&zoom=13");
}

TEST(CatalogueLookup, SelectorIndexBeyondShorterCatalogueUsesBuiltIn)
{
    const TileSourceCatalogue c = ParseMapsIni("[a]\nMT=2\n[b]\nMT=1\n");
    ASSERT_NE(SelectorEntry(c, 1), nullptr);
    EXPECT_EQ(SelectorEntry(c, 1)->MT, kGoogleSurface);
    ASSERT_NE(SelectorEntry(c, 5), nullptr);
    EXPECT_EQ(SelectorEntry(c, 5)->MT, kOsmOsmrender);
    EXPECT_EQ(SelectorEntry(c, 9), nullptr);
    EXPECT_EQ(SelectorEntry(c, -1), nullptr);
    EXPECT_EQ(SelectorEntry(BuiltInCatalogue(), 3)->MT, kGoogleMap);
}

TEST(CatalogueLookup, RenamedSelectorItems)
{
    // The first section renames item 0, the second keeps item 1's built-in
    // name, the third has none of its own ("Map Name"); items beyond the
    // file and beyond the selector keep the built-in captions.
    const TileSourceCatalogue c =
        ParseMapsIni("[a]\nMT=5\nName=Loopback tiles\n[b]\nMT=6\nName=VirtualEarth Map\n[c]\nMT=1\n");
    const struct {
        int index;
        std::optional<std::string> caption;
    } cases[] = {
        {0, "Loopback tiles"}, {1, std::nullopt}, {2, "Map Name"},    {3, std::nullopt},
        {8, std::nullopt},     {9, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto& item : cases) EXPECT_EQ(RenamedSelectorItem(c, item.index), item.caption) << item.index;
    for (int i = 0; i < kSelectorItems; ++i) EXPECT_EQ(RenamedSelectorItem(BuiltInCatalogue(), i), std::nullopt);
}

TEST(CatalogueLookup, BulkAndSourceName)
{
    const TileSourceCatalogue c = ParseMapsIni("[a]\nMT=21\nBulk=0\nName=Local OSM\n");
    EXPECT_FALSE(BulkAllowed(c, kOsmMapnik));
    EXPECT_TRUE(BulkAllowed(c, kOsmOsmrender));
    EXPECT_FALSE(BulkAllowed(BuiltInCatalogue(), kOsmOsmrender));
    EXPECT_EQ(SourceName(c, kOsmMapnik), "Local OSM");
    EXPECT_EQ(SourceName(c, kVirtualEarthMap), "VirtualEarth Map");
    EXPECT_EQ(SourceName(c, kNoSourceTwelve), "map type 13");
}

// ---- download addresses ------------------------------------------------------

struct UrlCase {
    const char* name;
    MapType mt;
    std::int32_t x, y, level;
    const char* url;
};

const UrlCase kUrlCases[] = {
    {"GoogleMap", kGoogleMap, 5, 9, 5, "http://mt.google.com/mt?n=404&v=w2.76&x=5&y=9&zoom=13"},
    {"GoogleMapZoomAtLevel1", kGoogleMap, 0, 0, 1, "http://mt.google.com/mt?n=404&v=w2.76&x=0&y=0&zoom=17"},
    {"GoogleMapZoomAtLevel18", kGoogleMap, 3, 4, 18, "http://mt.google.com/mt?n=404&v=w2.76&x=3&y=4&zoom=0"},
    {"GoogleSurfaceByLetterKey", kGoogleSurface, 2, 3, 3, "http://khm.google.com/kh?v=99&n=404&t=tst"},
    {"OsmMapnik", kOsmMapnik, 5, 9, 5, "http://tile.openstreetmap.org/4/5/9.png"},
    {"OsmOsmrender", kOsmOsmrender, 5, 9, 5, "http://tah.openstreetmap.org/Tiles/tile/4/5/9.png"},
    {"VirtualEarthMapDigitKey", kVirtualEarthMap, 3, 0, 3, "http://r1.ortho.tiles.virtualearth.net/tiles/r11.png?g=1"},
    {"VirtualEarthSurface", kVirtualEarthSurface, 0, 3, 3, "http://h2.ortho.tiles.virtualearth.net/tiles/h22.jpg?g=1"},
    {"VirtualEarthLevel1HasNoServer", kVirtualEarthSurface, 0, 0, 1, ""},
    {"GurtamMap", kGurtamMap, 5, 9, 5, "http://maps.gurtam.com/map_gmaps?n=404&x=5&y=9&zoom=13"},
    {"GurtamSurfaceWithoutEntry", kGurtamSurface, 5, 9, 5, "http://5&y=9&z=4"},
    {"CustomNever", kCustomMap1, 5, 9, 5, ""},
    {"SourceTwelveNone", kNoSourceTwelve, 5, 9, 5, ""},
    {"SourceSixteenNone", kNoSourceSixteen, 5, 9, 5, ""},
    {"KindZeroNone", kOsmKindZero, 5, 9, 5, ""},
    {"KindThreeNone", kGoogleKindThree, 5, 9, 5, ""},
};

class BuildTileUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(BuildTileUrlTest, BuiltInCatalogue)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(BuildTileUrl(BuiltInCatalogue(), c.mt, c.x, c.y, c.level), c.url);
}

INSTANTIATE_TEST_SUITE_P(Rows, BuildTileUrlTest, ::testing::ValuesIn(kUrlCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::tiles
