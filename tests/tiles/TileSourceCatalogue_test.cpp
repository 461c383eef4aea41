/*
 * Tests the tile source catalogue: the nine built-in entries and the way ParseMapsIni turns
 * maps.ini text into entries with per-host policy defaults. They also cover how ReadMapCatalogue,
 * LoadTileSourceCatalogue and ResolveMapsIniPath find a file, and when they fall back to the
 * built-in entries or refuse. Further tests cover the look-ups that choose an entry, address,
 * host, agent or connection limit for a map type, and BuildTileUrl and ExpandUrlTemplate. Most
 * groups are tables: each row of a const array becomes one parameterized test named by its name
 * field.
 */
#include "tiles/TileSourceCatalogue.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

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
    // Position in the catalogue is the selector index, so the order checked here is part of the
    // contract.
    ASSERT_EQ(c.size(), 9u);
    const MapType expected[] = {kVirtualEarthSurface, kVirtualEarthMap, kGoogleSurface, kGoogleMap, kOsmMapnik,
                                kOsmOsmrender,        kGurtamMap,       kCustomMap1,    kCustomMap2};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(c[i].MT, expected[i]) << i;
    EXPECT_EQ(c[3].Name, "Google Map");
    EXPECT_EQ(c[7].CachePath, "MP\\SUR\\");
    EXPECT_EQ(c[8].URL, "");
    // The OpenStreetMap servers' tile usage policy: an agent that says who
    // we are and where to find us, two connections, no bulk downloads, HTTPS.
    for (const std::size_t i : {4u, 5u}) {
        EXPECT_FALSE(c[i].Bulk);
        EXPECT_EQ(c[i].UserAgent, ProgramUserAgent());
        EXPECT_EQ(c[i].MaxConnections, 2);
    }
    const std::string agent = ProgramUserAgent();
    // The agent must be the program name and version followed by a bracketed address, which is
    // what the OpenStreetMap policy asks for.
    EXPECT_TRUE(agent.starts_with(std::string("OrvaneStudio/") + ORVANE_VERSION + " (+http")) << agent;
    EXPECT_TRUE(agent.ends_with(")")) << agent;
    EXPECT_EQ(c[4].URL, "https://tile.openstreetmap.org/");
    EXPECT_TRUE(c[2].Bulk);
    EXPECT_EQ(c[2].MaxConnections, 5);
    // Built-in entries outside OpenStreetMap use the shared kTileUserAgent, not the program's own
    // agent.
    EXPECT_EQ(UserAgentFor(c, kGoogleSurface), kTileUserAgent);
    // The Osmrender server is gone: the layer keeps its caption, its tiles say why.
    EXPECT_EQ(c[5].Name, "OpenStreetMap Osmrender");
    EXPECT_EQ(c[5].Unavailable, msg::OsmrenderServerGone("tah.openstreetmap.org"));
    // Of the nine entries, only entry 5 carries a reason for being unavailable.
    for (const std::size_t i : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u}) EXPECT_EQ(c[i].Unavailable, "") << i;
}

// ---- maps.ini text ----------------------------------------------------------

/// An entry as maps.ini gives it; the defaults of an entry that addresses
/// anything but the OpenStreetMap servers.
TileSource Entry(MapType mt, std::string cachePath, std::string url, std::string name, std::string agent = "",
                 bool bulk = true, int maxConnections = 5)
{
    // MaxConnections is set after the brace list, which fills the fields from MT to Bulk in order.
    TileSource entry{mt, std::move(cachePath), std::move(url), std::move(name), std::move(agent), bulk};
    entry.MaxConnections = maxConnections;
    return entry;
}

/// An entry without a URL: it addresses the OpenStreetMap Mapnik server and
/// takes its policy's defaults.
TileSource OsmEntry(MapType mt, std::string cachePath = "\\D_F\\MAP", std::string name = "Map Name")
{
    return Entry(mt, std::move(cachePath), "tile.openstreetmap.org/", std::move(name), ProgramUserAgent(), false, 2);
}

TileSource WithTemplate(TileSource entry, std::string urlTemplate, std::string subdomains)
{
    entry.Template = std::move(urlTemplate);
    entry.Subdomains = std::move(subdomains);
    return entry;
}

struct IniCase {
    const char* name;
    std::string text;
    std::vector<TileSource> entries; // empty: the text has no section
};

// How to read some rows. MT is kept as one byte: 261 reads 5, -1 reads 255, and a $ prefix reads
// hex, so $16 gives 22. MaxConnections keeps 1 and 4, but 0, 12 and a non-number fall back to 5.
// Bulk=1 turns bulk on, while junk such as yes leaves the host's default. The policy defaults
// follow the host in Template when there is one, else the host in URL, and a host that only begins
// with the OpenStreetMap name keeps the plain defaults.
const IniCase kIniCases[] = {
    {"AllKeys",
     "[a]\nName=My map\nMT=21\nCachePath=X\\Y\\\nURL=127.0.0.1:8080/t/\n",
     {Entry(21, "X\\Y\\", "127.0.0.1:8080/t/", "My map")}},
    {"AbsentKeysTakeDefaults", "[only]\n", {OsmEntry(0)}},
    {"SectionOrderKept", "[z]\nMT=2\n[a]\nMT=1\n", {OsmEntry(2), OsmEntry(1)}},
    {"UserAgentAndBulk",
     "[osm]\nMT=21\nUserAgent=Tester/1.0 (me@example.org)\nBulk=1\n",
     {Entry(21, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", "Tester/1.0 (me@example.org)", true, 2)}},
    {"OtherHostsKeepTheOldDefaults",
     "[a]\nURL=tiles.example.org/\n[b]\nURL=https://openstreetmap.org.example.com/\n",
     {Entry(0, "\\D_F\\MAP", "tiles.example.org/", "Map Name"),
      Entry(0, "\\D_F\\MAP", "https://openstreetmap.org.example.com/", "Map Name")}},
    {"OpenStreetMapHostWithScheme",
     "[a]\nURL=https://tile.openstreetmap.org/\nBulk=0\n",
     {Entry(0, "\\D_F\\MAP", "https://tile.openstreetmap.org/", "Map Name", ProgramUserAgent(), false, 2)}},
    {"MaxConnections",
     "[a]\nURL=x/\nMaxConnections=1\n[b]\nURL=x/\nMaxConnections=12\n[c]\nURL=x/\nMaxConnections=0\n"
     "[d]\nURL=x/\nMaxConnections=two\n[e]\nMaxConnections=4\n",
     {Entry(0, "\\D_F\\MAP", "x/", "Map Name", "", true, 1), Entry(0, "\\D_F\\MAP", "x/", "Map Name", "", true, 5),
      Entry(0, "\\D_F\\MAP", "x/", "Map Name", "", true, 5), Entry(0, "\\D_F\\MAP", "x/", "Map Name", "", true, 5),
      Entry(0, "\\D_F\\MAP", "tile.openstreetmap.org/", "Map Name", ProgramUserAgent(), false, 4)}},
    {"TemplateAndSubdomains",
     "[OpenTopoMap]\nMT=30\nCachePath=OTM\\\nTemplate=https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png\n"
     "Subdomains=abc\n",
     {WithTemplate(Entry(30, "OTM\\", "tile.openstreetmap.org/", "Map Name"),
                   "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png", "abc")}},
    // The template decides the host the policy defaults look at.
    {"TemplateOnTheOpenStreetMapServers",
     "[a]\nURL=tiles.example.org/\nTemplate=https://{s}.tile.openstreetmap.org/{z}/{x}/{y}.png\n",
     {WithTemplate(Entry(0, "\\D_F\\MAP", "tiles.example.org/", "Map Name", ProgramUserAgent(), false, 2),
                   "https://{s}.tile.openstreetmap.org/{z}/{x}/{y}.png", "")}},
    {"Attribution", "[osm]\nMT=21\nURL=local/\nAttribution=\xC2\xA9 Local tiles\n", {[] {
         // Entry has no parameter for Attribution, so this row sets it in a lambda; the bytes are
         // expected back exactly as given.
         TileSource e = Entry(21, "\\D_F\\MAP", "local/", "Map Name");
         e.Attribution = "\xC2\xA9 Local tiles";
         return e;
     }()}},
    {"BulkOneAndJunk",
     "[a]\nURL=x/\nBulk=1\n[b]\nURL=x/\nBulk=yes\n[c]\nBulk=yes\n",
     {Entry(0, "\\D_F\\MAP", "x/", "Map Name"), Entry(0, "\\D_F\\MAP", "x/", "Map Name"), OsmEntry(0)}},
    {"MtNotAnIntegerReadsZero", "[a]\nMT=five\n", {OsmEntry(0)}},
    {"MtStoredAsByte", "[a]\nMT=261\n[b]\nMT=-1\n[c]\nMT=$16\n", {OsmEntry(5), OsmEntry(255), OsmEntry(22)}},
    {"WindowsLinesCommentsBomBlanks",
     "\xEF\xBB\xBF; maps\r\n[ s ]\r\n  mt = 6 \r\n# note\r\nname=N=1\r\n",
     {OsmEntry(6, "\\D_F\\MAP", "N=1")}},
    {"KeysIgnoreCaseFirstWins", "[a]\nmt=1\nMT=2\n", {OsmEntry(1)}},
    // Section names carry no meaning: entry k comes from section k.
    {"RepeatedSectionNameStartsAnEntry",
     "[a]\nMT=1\n[b]\nMT=2\n[A]\nName=x\n",
     {OsmEntry(1), OsmEntry(2), OsmEntry(0, "\\D_F\\MAP", "x")}},
    {"TwoSectionsOfOneName",
     "[Map]\nMT=21\nURL=one/\n[Map]\nMT=2\nURL=two/\nCachePath=T\\\n",
     {Entry(21, "\\D_F\\MAP", "one/", "Map Name"), Entry(2, "T\\", "two/", "Map Name")}},
    {"CodePage1251Name",
     "[a]\nName=\xCA\xE0\xF0\xF2\xE0\n",
     {OsmEntry(0, "\\D_F\\MAP", "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0")}},
    {"LongValuesCut",
     "[a]\nCachePath=" + std::string(300, 'c') + "\nURL=" + std::string(300, 'u') +
         "\nTemplate=" + std::string(300, 't') + "\n",
     {WithTemplate(Entry(0, std::string(200, 'c'), std::string(250, 'u'), "Map Name"), std::string(250, 't'), "")}},
    {"KeysBeforeSectionIgnored", "MT=3\n", {}},
    {"Empty", "", {}},
};

class ParseMapsIniTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(ParseMapsIniTest, Entries)
{
    // Other rows pin the reader's syntax. A byte-order mark, lines starting with ; or #, CRLF
    // endings and blanks around names are skipped. A value runs from the first =. A repeated key
    // keeps its first value. Every header starts a new entry whatever its name. Keys before any
    // header are dropped. CachePath is cut to 200 characters, and URL and Template to 250.
    const IniCase& c = GetParam();
    const TileSourceCatalogue got = ParseMapsIni(c.text);
    // Sizes are compared first, so a row with no entries checks only that nothing was parsed.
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
        EXPECT_EQ(got[i].Template, c.entries[i].Template);
        EXPECT_EQ(got[i].Subdomains, c.entries[i].Subdomains);
        EXPECT_EQ(got[i].MaxConnections, c.entries[i].MaxConnections);
        // Parsed entries never carry an Unavailable reason; only the built-in entry 5 sets one.
        EXPECT_EQ(got[i].Unavailable, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseMapsIniTest, ::testing::ValuesIn(kIniCases), orvane::test::CaseName{});

TEST(ReadMapCatalogue, FallsBackToBuiltInWithoutSections)
{
    TempDir dir;
    // A missing file, a file without sections and a folder all give the nine built-in entries
    // instead of an error.
    EXPECT_EQ(ReadMapCatalogue(dir / "missing.ini").size(), 9u);
    orvane::test::WriteFile(dir / "comments.ini", "; nothing here\n");
    EXPECT_EQ(ReadMapCatalogue(dir / "comments.ini").size(), 9u);
    EXPECT_EQ(ReadMapCatalogue(dir.Path()).size(), 9u);  // a folder, not a file
    // The call returns only because reading stops short of the end, and the zero bytes it reads
    // hold no section.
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

// A file named through the environment must be readable: a missing file or a folder is refused. A
// missing file under the config folder quietly gives the built-in nine. A readable file with no
// sections gives nine on either path.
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
    // home points at a folder that is never created, so falling back to the home config finds
    // nothing.
    in.home = (dir / "home").string();
    if (c.throughEnvironment) {
        in.envOverride = (dir / c.file).string();
    } else if (std::string_view(c.file) == "orvane/maps.ini") {
        in.xdgConfigHome = dir.Path().string();
    } else {
        in.xdgConfigHome = (dir / "elsewhere").string();
    }
    // A refusal must be an Error whose text starts with the unreadable-file message and names the
    // path from the environment.
    if (c.entries == 0) {
        try {
            (void)LoadTileSourceCatalogue(in);
            // Reached only when LoadTileSourceCatalogue returns instead of throwing.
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
    // one.ini's single section has MT=2. A fallback returns the built-in catalogue, whose first
    // entry is the surface layer at index 0.
    EXPECT_EQ(catalogue[0].MT, c.entries == 1 ? kGoogleMap : kVirtualEarthSurface);
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadTileSourceCatalogueTest, ::testing::ValuesIn(kLoadCases), orvane::test::CaseName{});

// ---- where maps.ini is -------------------------------------------------------

struct PathCase {
    const char* name;
    MapsIniInputs in;
    const char* expected;
};

// Inputs in field order: environment override, program folder, a flag for maps.ini beside the
// program, config home, home. Precedence is override, then the program folder when the flag is
// set, then an absolute config home, then .config under home. A relative config home is skipped.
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
}

TEST(CatalogueLookup, AMapTypeMaps_iniDoesNotNameKeepsItsBuiltInAddress)
{
    // The README's one-section maps.ini: the level-1 world tile (Google
    // Surface) and every other built-in layer are still reached.
    const TileSourceCatalogue c = ParseMapsIni("[Loopback tiles]\nMT=21\nCachePath=OS\\SUR\\\nURL=127.0.0.1:8080/\n");
    // At level 1 the letter key is only the t.
    EXPECT_EQ(BuildTileUrl(c, kGoogleSurface, 0, 0, 1), "http://khm.google.com/kh?v=99&n=404&t=t");
    EXPECT_EQ(BuildTileUrl(c, kGoogleMap, 5, 9, 5), "http://mt.google.com/mt?n=404&v=w2.76&x=5&y=9&zoom=13");
    // The ini's URL replaces the built-in host, and z is 5 - 1 = 4.
    EXPECT_EQ(BuildTileUrl(c, kOsmMapnik, 5, 9, 5), "http://127.0.0.1:8080/4/5/9.png");
    // The loopback host is not an OpenStreetMap server, so the entry gets the generic agent and 5
    // connections, and its host is counted without the port.
    EXPECT_EQ(UserAgentFor(c, kOsmMapnik), kTileUserAgent);
    EXPECT_EQ(MaxConnectionsFor(c, kOsmMapnik), 5);
    EXPECT_EQ(ConnectionHost(c, kOsmMapnik), "127.0.0.1");
    // The politeness of the built-in entry comes with its address.
    EXPECT_EQ(UserAgentFor(c, kGurtamMap), kTileUserAgent);
    EXPECT_FALSE(BulkAllowed(c, kOsmOsmrender));
    EXPECT_EQ(UnavailableReason(c, kOsmOsmrender), msg::OsmrenderServerGone("tah.openstreetmap.org"));
    EXPECT_EQ(BuildTileUrl(c, kOsmOsmrender, 5, 9, 5), "");
    // Only the address falls back: the cache folder stays the catalogue's rule.
    EXPECT_EQ(FindCacheFolder(c, kGoogleMap), "Unk\\");
    EXPECT_EQ(FindUrlPrefix(c, kGoogleMap), "");
    // A map type no table names has no address at all.
    EXPECT_EQ(AddressEntry(c, kGurtamSurface), nullptr);
    EXPECT_EQ(BuildTileUrl(c, kGurtamSurface, 5, 9, 5), "");
    EXPECT_EQ(ConnectionHost(c, kGurtamSurface), "");
}

TEST(CatalogueLookup, ConnectionsCountPerHost)
{
    const TileSourceCatalogue c =
        ParseMapsIni("[a]\nMT=30\nTemplate=https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png\nMaxConnections=2\n"
                     "[b]\nMT=29\nURL=https://User@Tiles.Example.org:8443/t/\n");
    // The host keeps the {s} placeholder, so all subdomains share one connection limit.
    EXPECT_EQ(ConnectionHost(c, 30), "{s}.tile.opentopomap.org"); // every subdomain counts as one host
    EXPECT_EQ(MaxConnectionsFor(c, 30), 2);
    // The user part and the port are dropped and the host is lowercased. The limit is 5, the
    // default for hosts outside OpenStreetMap.
    EXPECT_EQ(ConnectionHost(c, 29), "tiles.example.org");
    EXPECT_EQ(MaxConnectionsFor(c, 29), 5);
    EXPECT_EQ(ConnectionHost(BuiltInCatalogue(), kVirtualEarthMap), "ortho.tiles.virtualearth.net");
    EXPECT_EQ(MaxConnectionsFor(BuiltInCatalogue(), kOsmMapnik), 2);
}

TEST(CatalogueLookup, SelectorIndexBeyondShorterCatalogueUsesBuiltIn)
{
    const TileSourceCatalogue c = ParseMapsIni("[a]\nMT=2\n[b]\nMT=1\n");
    // The parsed catalogue has only indexes 0 and 1, and index 1 is section b with MT=1.
    ASSERT_NE(SelectorEntry(c, 1), nullptr);
    EXPECT_EQ(SelectorEntry(c, 1)->MT, kGoogleSurface);
    ASSERT_NE(SelectorEntry(c, 5), nullptr);
    // Index 5 lies beyond the two parsed entries, so the built-in entry at index 5 answers.
    EXPECT_EQ(SelectorEntry(c, 5)->MT, kOsmOsmrender);
    // 9 and -1 lie outside the built-in range of 0 to 8 as well, so both give null.
    EXPECT_EQ(SelectorEntry(c, 9), nullptr);
    EXPECT_EQ(SelectorEntry(c, -1), nullptr);
    EXPECT_EQ(SelectorEntry(BuiltInCatalogue(), 3)->MT, kGoogleMap);
}

TEST(CatalogueLookup, BulkAndSourceName)
{
    const TileSourceCatalogue c = ParseMapsIni("[a]\nMT=21\nBulk=0\nName=Local OSM\n");
    EXPECT_FALSE(BulkAllowed(c, kOsmMapnik));
    EXPECT_TRUE(BulkAllowed(c, kGoogleMap));     // the built-in entry's rule
    EXPECT_FALSE(BulkAllowed(c, kOsmOsmrender)); // the same
    EXPECT_TRUE(BulkAllowed(c, kGurtamSurface)); // no entry at all
    EXPECT_EQ(SourceName(c, kOsmMapnik), "Local OSM");
    EXPECT_EQ(SourceName(c, kVirtualEarthMap), "VirtualEarth Map");
    // With no entry in either table, the name falls back to the map type's number.
    EXPECT_EQ(SourceName(c, kNoSourceTwelve), "map type 13");
}

// ---- download addresses ------------------------------------------------------

struct UrlCase {
    const char* name;
    MapType mt;
    std::int32_t x, y, level;
    const char* url;
};

// Worked numbers. Type 2's zoom parameter is 18 - level: level 5 gives 13, level 1 gives 17 and
// level 18 gives 0. The Mapnik z is level - 1. The digit key adds one digit per level below 1,
// each being the x bit plus twice the y bit. At level 3, x=3, y=0 gives 11, and x=0, y=3 gives 22.
// Level 1 has no digits, so it has no server and gets an empty URL.
const UrlCase kUrlCases[] = {
    {"GoogleMap", kGoogleMap, 5, 9, 5, "http://mt.google.com/mt?n=404&v=w2.76&x=5&y=9&zoom=13"},
    {"GoogleMapZoomAtLevel1", kGoogleMap, 0, 0, 1, "http://mt.google.com/mt?n=404&v=w2.76&x=0&y=0&zoom=17"},
    {"GoogleMapZoomAtLevel18", kGoogleMap, 3, 4, 18, "http://mt.google.com/mt?n=404&v=w2.76&x=3&y=4&zoom=0"},
    {"GoogleSurfaceByLetterKey", kGoogleSurface, 2, 3, 3, "http://khm.google.com/kh?v=99&n=404&t=tst"},
    {"OsmMapnikOverHttps", kOsmMapnik, 5, 9, 5, "https://tile.openstreetmap.org/4/5/9.png"},
    {"OsmOsmrenderServerGone", kOsmOsmrender, 5, 9, 5, ""},
    {"VirtualEarthMapDigitKey", kVirtualEarthMap, 3, 0, 3, "http://r1.ortho.tiles.virtualearth.net/tiles/r11.png?g=1"},
    {"VirtualEarthSurface", kVirtualEarthSurface, 0, 3, 3, "http://h2.ortho.tiles.virtualearth.net/tiles/h22.jpg?g=1"},
    {"VirtualEarthLevel1HasNoServer", kVirtualEarthSurface, 0, 0, 1, ""},
    {"GurtamMap", kGurtamMap, 5, 9, 5, "http://maps.gurtam.com/map_gmaps?n=404&x=5&y=9&zoom=13"},
    {"GurtamSurfaceWithoutEntry", kGurtamSurface, 5, 9, 5, ""},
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

// ---- Template= addresses ---------------------------------------------------------

struct TemplateCase {
    const char* name;
    const char* urlTemplate;
    const char* subdomains;
    std::int32_t x, y, level;
    const char* url;
};

// Worked numbers. Subdomains: 3+3=6 gives a, 7 gives b, and 8 gives c. The list is split at commas
// with blanks trimmed, so 2+3=5 mod 4 picks mt1. An empty list means abc, and 1+0 picks b. The
// south-counted row at level 5 is 16 - 1 - 9 = 6. A level-18 key for x=131071, which is 2^17 - 1,
// is seventeen 1s. A template without a scheme gets http, but an OpenStreetMap host gets https.
const TemplateCase kTemplateCases[] = {
    {"ZoomIsLevelLessOne", "https://tiles.example.org/{z}/{x}/{y}.png", "", 5, 9, 5,
     "https://tiles.example.org/4/5/9.png"},
    {"WorldTile", "https://tiles.example.org/{z}/{x}/{y}.png", "", 0, 0, 1, "https://tiles.example.org/0/0/0.png"},
    // (x + y) mod 3 picks the subdomain.
    {"SubdomainA", "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png", "abc", 3, 3, 4,
     "https://a.tile.opentopomap.org/3/3/3.png"},
    {"SubdomainB", "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png", "abc", 3, 4, 4,
     "https://b.tile.opentopomap.org/3/3/4.png"},
    {"SubdomainC", "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png", "abc", 4, 4, 4,
     "https://c.tile.opentopomap.org/3/4/4.png"},
    {"SubdomainsCommaSeparated", "http://{s}.google.example/vt?x={x}&y={y}&z={z}", "mt0, mt1,mt2,mt3", 2, 3, 3,
     "http://mt1.google.example/vt?x=2&y=3&z=2"},
    {"SubdomainsDefaultAbc", "http://{s}.t.example/{z}/{x}/{y}.png", "", 1, 0, 2, "http://b.t.example/1/1/0.png"},
    // The row counted from the south: 2^(level-1) - 1 - y.
    {"TmsRow", "http://tms.example/{z}/{x}/{-y}.png", "", 5, 9, 5, "http://tms.example/4/5/6.png"},
    {"TmsRowLevelOne", "http://tms.example/{z}/{x}/{-y}.png", "", 0, 0, 1, "http://tms.example/0/0/0.png"},
    {"QuadKey", "http://ecn.example/tiles/a{q}.jpeg?g=1", "", 3, 0, 3, "http://ecn.example/tiles/a11.jpeg?g=1"},
    {"QuadKeyAtLevel18", "http://q.example/{q}", "", 131071, 0, 18, "http://q.example/11111111111111111"},
    {"EveryPlaceholderTwice", "http://h/{z}{z}/{x}{x}/{y}{y}", "", 5, 9, 5, "http://h/44/55/99"},
    {"UnknownPlaceholdersStay", "http://h/{z}/{x}/{y}.png?key={key}&r={r", "", 1, 2, 3,
     "http://h/2/1/2.png?key={key}&r={r"},
    {"WithoutSchemeHttp", "tiles.example.org/{z}/{x}/{y}.png", "", 1, 1, 2, "http://tiles.example.org/1/1/1.png"},
    {"WithoutSchemeOpenStreetMapHttps", "{s}.tile.openstreetmap.org/{z}/{x}/{y}.png", "abc", 1, 1, 2,
     "https://c.tile.openstreetmap.org/1/1/1.png"},
};

class UrlTemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(UrlTemplateTest, FillsThePlaceholders)
{
    const TemplateCase& c = GetParam();
    EXPECT_EQ(ExpandUrlTemplate(c.urlTemplate, c.subdomains, c.x, c.y, c.level), c.url);
    // The same through a maps.ini entry of a map type no built-in rule knows.
    const TileSourceCatalogue catalogue =
        ParseMapsIni(std::string("[t]\nMT=29\nTemplate=") + c.urlTemplate + "\nSubdomains=" + c.subdomains + "\n");
    EXPECT_EQ(BuildTileUrl(catalogue, 29, c.x, c.y, c.level), c.url);
}

INSTANTIATE_TEST_SUITE_P(Rows, UrlTemplateTest, ::testing::ValuesIn(kTemplateCases), orvane::test::CaseName{});

TEST(UrlTemplate, ReplacesTheBuiltInRuleOfAKnownSourceButNotAKindWithoutTiles)
{
    const TileSourceCatalogue c =
        ParseMapsIni("[a]\nMT=2\nTemplate=http://t/{z}/{x}/{y}.png\n[b]\nMT=9\nTemplate=http://t/{q}\n"
                     "[c]\nMT=31\nTemplate=http://t/{q}\n");
    // The template replaces type 2's built-in rule, giving z = 5 - 1 = 4 instead of the zoom
    // parameter 13.
    EXPECT_EQ(BuildTileUrl(c, kGoogleMap, 5, 9, 5), "http://t/4/5/9.png");
    EXPECT_EQ(BuildTileUrl(c, kCustomMap1, 5, 9, 5), ""); // custom layers are never downloaded
    EXPECT_EQ(BuildTileUrl(c, 31, 5, 9, 5), "");          // kind 3 has no tiles
}

} // namespace
} // namespace orvane::tiles
