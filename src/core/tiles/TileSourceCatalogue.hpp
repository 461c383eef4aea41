#pragma once

// The tile sources: the one-byte map type code, the catalogue of sources
// (from maps.ini or the built-in table) and the download address of a tile.
//
// There is no program-wide catalogue: whoever runs (the window, a command, a
// test) loads one with LoadTileSourceCatalogue and hands it on, usually in a
// TileContext. Everything here except that loading and ReadMapCatalogue is
// a function over values.

#include "util/HttpClient.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::tiles {

/// A layer of tiles as one byte: its source code (upper six bits) plus its
/// kind (lower two bits). Stored in plan files and named by maps.ini, so it
/// stays a plain byte; SourceOf, KindOf and MapTypeOf take it apart and put
/// it together.
using MapType = std::uint8_t;

/// The source part of a map type. maps.ini may name codes beyond these.
enum class SourceCode : std::uint8_t {
    Google = 0,
    VirtualEarth = 4,
    Custom = 8,
    OpenStreetMap = 20,
    Gurtam = 24,
};

/// The kind part of a map type: the source's first or second tile set.
/// Only these two have tiles; a map type of kind 0 or 3 has none.
enum class TileKind : std::uint8_t {
    Surface = 1,
    Map = 2,
};

constexpr MapType MapTypeOf(SourceCode source, TileKind kind)
{
    return static_cast<MapType>(static_cast<std::uint8_t>(source) + static_cast<std::uint8_t>(kind));
}
constexpr SourceCode SourceOf(MapType mt)
{
    return static_cast<SourceCode>(mt & 0xFC);
}
constexpr TileKind KindOf(MapType mt)
{
    return static_cast<TileKind>(mt & 3);
}
/// Whether tiles of this kind exist (Surface or Map).
constexpr bool HasTiles(TileKind kind)
{
    return kind == TileKind::Surface || kind == TileKind::Map;
}

/// The map types of the built-in sources.
inline constexpr MapType kVirtualEarthSurface = MapTypeOf(SourceCode::VirtualEarth, TileKind::Surface); // 5
inline constexpr MapType kVirtualEarthMap = MapTypeOf(SourceCode::VirtualEarth, TileKind::Map);         // 6
inline constexpr MapType kGoogleSurface = MapTypeOf(SourceCode::Google, TileKind::Surface);             // 1
inline constexpr MapType kGoogleMap = MapTypeOf(SourceCode::Google, TileKind::Map);                     // 2
inline constexpr MapType kOsmMapnik = MapTypeOf(SourceCode::OpenStreetMap, TileKind::Surface);          // 21
inline constexpr MapType kOsmOsmrender = MapTypeOf(SourceCode::OpenStreetMap, TileKind::Map);           // 22
inline constexpr MapType kGurtamSurface = MapTypeOf(SourceCode::Gurtam, TileKind::Surface);             // 25
inline constexpr MapType kGurtamMap = MapTypeOf(SourceCode::Gurtam, TileKind::Map);                     // 26
inline constexpr MapType kCustomMap1 = MapTypeOf(SourceCode::Custom, TileKind::Surface);                // 9
inline constexpr MapType kCustomMap2 = MapTypeOf(SourceCode::Custom, TileKind::Map);                    // 10

/// The two layers of the tile cache that imports fill ("Custom Map 1" and
/// "Custom Map 2"); None where tiles go elsewhere. The numbers are those of
/// the command line's --layer.
enum class CustomLayer : std::int32_t {
    None = 0,
    First = 1,
    Second = 2,
};

/// kCustomMap1 or kCustomMap2 for First or Second; 0 (a map type without
/// tiles) for None.
constexpr MapType MapTypeOf(CustomLayer layer)
{
    return layer == CustomLayer::First ? kCustomMap1 : layer == CustomLayer::Second ? kCustomMap2 : MapType{0};
}

inline constexpr std::size_t kMaxCachePathLength = 200;
inline constexpr std::size_t kMaxUrlLength = 250;
inline constexpr std::size_t kMaxNameLength = 250;

/// The User-Agent every tile request carries unless its source names its own.
inline constexpr std::string_view kTileUserAgent = kBrowserUserAgent;

/// Downloads that may run at once for one host unless its source says
/// otherwise, and for the OpenStreetMap servers, whose tile usage policy
/// asks for at most two.
inline constexpr int kDefaultMaxConnections = 5;
inline constexpr int kOpenStreetMapMaxConnections = 2;

/// One catalogue entry. Strings are UTF-8 and cut to their maximum length
/// in characters.
struct TileSource {
    MapType MT = 0;
    /// Cache folder relative to the cache root, "\"-separated, e.g. "VE\SUR\".
    std::string CachePath;
    /// URL prefix: host, path and the query up to the first variable part.
    /// Without a scheme it is reached by http://, or by https:// when the
    /// host is one of the OpenStreetMap servers; "https://" or "http://" in
    /// front chooses.
    std::string URL;
    std::string Name;
    /// Our additions for the tile servers' rules: a User-Agent sent instead
    /// of kTileUserAgent (empty: the fixed one), and whether a region compile
    /// may download from this source. An entry addressing the OpenStreetMap
    /// servers gets ProgramUserAgent() and no bulk downloads unless it says
    /// otherwise.
    std::string UserAgent;
    bool Bulk = true;
    /// Credit the map view draws while this source's tiles show (maps.ini
    /// "Attribution="); empty: the built-in credit of the source, if any.
    std::string Attribution = {};
    /// maps.ini "Template=": the whole download address with placeholders
    /// {z} (level - 1), {x}, {y}, {-y} (the row counted from the south, as
    /// TMS servers do), {q} (the quad key, QuadKeyDigits) and {s} (one of
    /// Subdomains). Set, it replaces the built-in address rules of the map
    /// type, so any map type of kind 1 or 2 can be given a server.
    std::string Template = {};
    /// The values {s} takes: comma-separated, or one per character
    /// ("abc"); tile (x, y) gets value (x + y) mod their count.
    std::string Subdomains = {};
    /// Downloads that may run at once for this source's host (all of a
    /// template's subdomains count as one host); at most
    /// kMaxRunningDownloads run in all. maps.ini "MaxConnections=".
    int MaxConnections = kDefaultMaxConnections;
    /// Why no tile of this source can be downloaded (its server is gone);
    /// empty when they can. Such tiles show the text instead of asking.
    std::string Unavailable = {};
};

using TileSourceCatalogue = std::vector<TileSource>;

/// Number of items of the view's map type selector.
inline constexpr int kSelectorItems = 9;

/// The nine built-in sources, in selector order.
const TileSourceCatalogue& BuiltInCatalogue();

/// The User-Agent of the entries that address the OpenStreetMap servers: the
/// program, its version and where to find its makers, as their tile usage
/// policy asks ("OrvaneStudio/0.1.0 (+http://orvane.example)").
std::string ProgramUserAgent();

/// Whether `host` is one of the OpenStreetMap servers (openstreetmap.org or a
/// name below it), whose tile usage policy sets the defaults above.
bool IsOpenStreetMapHost(std::string_view host);

/// Reads maps.ini text: one entry per section in file order, absent keys
/// taking their defaults (Name "Map Name", MT 0, CachePath "\D_F\MAP", URL
/// the OpenStreetMap Mapnik host + "/", Template and Subdomains none;
/// UserAgent none, Bulk 1 and MaxConnections 5, or for an entry addressing
/// the OpenStreetMap servers ProgramUserAgent(), Bulk 0 and MaxConnections
/// 2; a MaxConnections that is not a whole number from 1 on keeps the
/// default, one above kDefaultMaxConnections reads as that). Text that is
/// not UTF-8 is read as code page 1251. Keys are matched without regard to
/// case; ';' and '#' start comment lines. Every section header starts a new
/// entry, whatever its name: section names carry no meaning, only their order
/// does. Returns an empty array when the text has no section.
TileSourceCatalogue ParseMapsIni(std::string_view text);

/// Where maps.ini is looked for, gathered by the caller.
struct MapsIniInputs {
    std::string envOverride;          // $ORVANE_MAPS_INI, or empty
    std::filesystem::path programDir; // folder of the running program
    bool programIniExists = false;    // <programDir>/maps.ini exists
    std::string xdgConfigHome;        // $XDG_CONFIG_HOME, or empty
    std::string home;                 // $HOME, or empty
};

/// $ORVANE_MAPS_INI when set; else maps.ini beside the program when it is
/// there; else $XDG_CONFIG_HOME/orvane/maps.ini (~/.config/orvane/maps.ini
/// when unset or relative).
std::filesystem::path ResolveMapsIniPath(const MapsIniInputs& inputs);

/// Largest maps.ini read; a real one is a few kilobytes.
inline constexpr std::uint64_t kMaxMapsIniBytes = 4u << 20;

/// The catalogue from a maps.ini file: the built-in table when the file is
/// missing, unreadable, not a regular file, larger than kMaxMapsIniBytes or
/// without a section. Never throws for a bad file.
TileSourceCatalogue ReadMapCatalogue(const std::filesystem::path& mapsIni);

/// The environment's values for ResolveMapsIniPath.
MapsIniInputs MapsIniInputsFromEnvironment();

/// Loads the catalogue from the maps.ini that ResolveMapsIniPath names, as
/// ReadMapCatalogue reads it. A file named by $ORVANE_MAPS_INI
/// (inputs.envOverride) that cannot be read throws Error
/// (msg::MapsIniUnreadable): the user asked for that file. A readable one
/// without a section still gives the built-in table.
TileSourceCatalogue LoadTileSourceCatalogue(const MapsIniInputs& inputs);
/// The same with the environment's values.
TileSourceCatalogue LoadTileSourceCatalogue();

/// CachePath of the first entry with that map type; "Unk\" when none.
std::string FindCacheFolder(const TileSourceCatalogue& catalogue, MapType mt);
/// URL of the first entry with that map type; empty when none.
std::string FindUrlPrefix(const TileSourceCatalogue& catalogue, MapType mt);
/// The first entry with that map type, if any.
const TileSource* FindEntry(const TileSourceCatalogue& catalogue, MapType mt);

/// The entry that says where tiles of that map type are downloaded from:
/// the catalogue's first entry of that map type, else the built-in entry of
/// that map type (a maps.ini that names only some sources keeps the built-in
/// addresses of the others); null when neither has one.
const TileSource* AddressEntry(const TileSourceCatalogue& catalogue, MapType mt);

/// User-Agent for requests of that map type: the address entry's own, else
/// kTileUserAgent.
std::string UserAgentFor(const TileSourceCatalogue& catalogue, MapType mt);
/// Whether a region compile may download tiles of that map type (the
/// address entry's Bulk; true when there is none).
bool BulkAllowed(const TileSourceCatalogue& catalogue, MapType mt);
/// The address entry's MaxConnections (kDefaultMaxConnections without one).
int MaxConnectionsFor(const TileSourceCatalogue& catalogue, MapType mt);
/// The host whose connections the downloads of that map type count
/// against: the host of the address entry's Template or URL, in lower case
/// ("{s}.tile.example.org" for a template with subdomains). Empty without
/// an address entry.
std::string ConnectionHost(const TileSourceCatalogue& catalogue, MapType mt);
/// Why tiles of that map type cannot be downloaded (the address entry's
/// Unavailable); empty when they can be asked for.
std::string UnavailableReason(const TileSourceCatalogue& catalogue, MapType mt);
/// Display name of the source of that map type: the entry's Name, else the
/// built-in entry's, else "map type N".
std::string SourceName(const TileSourceCatalogue& catalogue, MapType mt);

/// Entry of the view's selector item `index`: the catalogue's entry, or the
/// built-in entry of that index when the catalogue is shorter. Null when
/// the index is negative or beyond both.
const TileSource* SelectorEntry(const TileSourceCatalogue& catalogue, int index);

/// Download URL of tile (x, y) at `level` of map type `mt`, from its address
/// entry (its Template when it has one, else the built-in rule of its
/// source); empty for the custom layers, map types without an address entry,
/// unknown sources without a template, kinds other than 1 and 2, a source
/// whose server is gone, and the VirtualEarth tile of level 1 (it has no
/// server digit).
std::string BuildTileUrl(const TileSourceCatalogue& catalogue, MapType mt, std::int32_t x, std::int32_t y,
                         std::int32_t level);

/// A Template= address filled in for tile (x, y) at `level` (the rules at
/// TileSource::Template); placeholders it does not know stay as written.
/// Without "://" the address is reached as a URL prefix is.
std::string ExpandUrlTemplate(std::string_view urlTemplate, std::string_view subdomains, std::int32_t x, std::int32_t y,
                              std::int32_t level);

} // namespace orvane::tiles
