/*
 * Builds the list of tile sources that downloads use. A maps.ini is located through the
 * environment, the program folder or the user config folder, then decoded, split into sections and
 * turned into one entry per section. A fixed built-in table is the fallback when the file yields
 * nothing. Lookups by map type search the given catalogue first; for addresses and download limits
 * they then search the built-in one. BuildTileUrl turns an entry and tile coordinates into an
 * address, either by expanding the entry's template placeholders or by a fixed pattern per source.
 * Hosts under openstreetmap.org get their own user agent, connection cap and bulk default.
 */
#include "tiles/TileSourceCatalogue.hpp"

#include "geo/TileGrid.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"
#include "util/ProxyEnvironment.hpp"
#include "util/TextCodec.hpp"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace orvane::tiles {

namespace fs = std::filesystem;

namespace {

// Hosts of the built-in sources. The VirtualEarth prefix is the host without
// its first label: the URL rule puts "h"/"r", the server digit and a dot in
// front of it.
constexpr std::string_view kVirtualEarthHost = "ortho.tiles.virtualearth.net";
constexpr std::string_view kGoogleSatelliteHost = "khm.google.com";
constexpr std::string_view kGoogleMapHost = "mt.google.com";
constexpr std::string_view kOsmMapnikHost = "tile.openstreetmap.org";
constexpr std::string_view kOsmOsmrenderHost = "tah.openstreetmap.org"; // shut down; see MakeBuiltIn
constexpr std::string_view kGurtamHost = "maps.gurtam.com";

std::string Cat(std::string_view a, std::string_view b)
{
    return std::string(a) + std::string(b);
}

TileSourceCatalogue MakeBuiltIn()
{
    const std::string osmAgent = ProgramUserAgent();
    TileSourceCatalogue table = {
        {5, "VE\\SUR\\", Cat(kVirtualEarthHost, "/tiles/h"), "VirtualEarth Surface", {}, true},
        {6, "VE\\MAP\\", Cat(kVirtualEarthHost, "/tiles/r"), "VirtualEarth Map", {}, true},
        {1, "GL\\SUR\\", Cat(kGoogleSatelliteHost, "/kh?v=99&n=404&t="), "Google Surface", {}, true},
        {2, "GL\\MAP\\", Cat(kGoogleMapHost, "/mt?n=404&v=w2.76&x="), "Google Map", {}, true},
        {21, "OS\\SUR\\", "https://" + Cat(kOsmMapnikHost, "/"), "OpenStreetMap Mapnik", osmAgent, false},
        {22, "OS\\MAP\\", Cat(kOsmOsmrenderHost, "/Tiles/tile/"), "OpenStreetMap Osmrender", osmAgent, false},
        {26, "GU\\MAP\\", Cat(kGurtamHost, "/map_gmaps?n=404&x="), "Gurtam", {}, true},
        {9, "MP\\SUR\\", "", "Custom Map 1", {}, true},
        {10, "MP\\MAP\\", "", "Custom Map 2", {}, true},
    };
    // The cap is chosen by the source of each row's map type, not by its address.
    for (TileSource& entry : table)
        if (SourceOf(entry.MT) == SourceCode::OpenStreetMap) entry.MaxConnections = kOpenStreetMapMaxConnections;
    // The Osmrender layer (Tiles@home) lost its server long ago: the layer
    // keeps its place and its cached tiles, and missing ones say why.
    table[5].Unavailable = msg::OsmrenderServerGone(kOsmOsmrenderHost);
    return table;
}

/// The address an entry downloads from: its template, else its URL prefix.
std::string_view AddressOf(const TileSource& entry)
{
    return entry.Template.empty() ? std::string_view(entry.URL) : std::string_view(entry.Template);
}

/// An address's scheme and the rest after "://": the one it names, else
/// https for the OpenStreetMap servers and http for every other host.
std::pair<std::string, std::string_view> SplitScheme(std::string_view address)
{
    const auto sep = address.find("://");
    if (sep != std::string_view::npos && address.substr(0, sep).find('/') == std::string_view::npos)
        return {std::string(address.substr(0, sep)), address.substr(sep + 3)};
    return {IsOpenStreetMapHost(SplitUrl(address).host) ? "https" : "http", address};
}

/// The values {s} takes.
std::vector<std::string_view> SubdomainList(std::string_view subdomains)
{
    // An empty list falls back to "abc". Without commas each character is one subdomain, so "123"
    // gives 1, 2 and 3.
    if (subdomains.empty()) subdomains = "abc";
    std::vector<std::string_view> list;
    if (subdomains.find(',') == std::string_view::npos) {
        for (std::size_t i = 0; i < subdomains.size(); ++i) list.push_back(subdomains.substr(i, 1));
        return list;
    }
    while (true) {
        const auto comma = subdomains.find(',');
        const std::string_view item = TrimBlanks(subdomains.substr(0, comma));
        if (!item.empty()) list.push_back(item);
        if (comma == std::string_view::npos) break;
        subdomains.remove_prefix(comma + 1);
    }
    // When every comma-separated item is blank, the list still gets one empty item, so the modulo
    // in ExpandUrlTemplate never divides by zero.
    if (list.empty()) list.push_back({});
    return list;
}

/// `text` cut to at most `maxChars` UTF-8 characters.
std::string CutToChars(std::string_view text, std::size_t maxChars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        // Only lead bytes (any byte not of the form 10xxxxxx) are counted, so a multi-byte
        // character is kept or cut whole. For "aéb" with maxChars 2, the cut comes at the lead
        // byte of b, giving "aé".
        if ((u & 0xC0) != 0x80) {
            if (chars == maxChars) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

char Lower(char c)
{
    // Lowers ASCII letters only, without regard to locale; bytes of UTF-8 sequences pass through
    // unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

/// Integer value of an INI entry as the settings reader reads it: decimal
/// with an optional sign, or hexadecimal after "$" or "0x"; nullopt when
/// the text is anything else.
std::optional<std::int64_t> IniInteger(std::string_view text)
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // A limit of 15 digits keeps the value inside int64, because 15 hex digits need 60 bits and 15
    // decimal digits stay below 10^15. A lone sign or prefix leaves nothing, and the parse fails.
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f') digit = Lower(c) - 'a' + 10;
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
    }
    // For example, "-$1F" gives -31 and "0x" alone gives nullopt.
    return negative ? -value : value;
}

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;

    const std::string* Find(std::string_view key) const
    {
        // Keys are matched without regard to ASCII case, so "url" finds "URL".
        for (const auto& [k, v] : entries)
            if (EqualsNoCase(k, key)) return &v;
        return nullptr;
    }
};

std::vector<IniSection> ParseIniSections(std::string_view text)
{
    std::vector<IniSection> sections;
    IniSection* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Because lines split on either \r or \n, a CRLF pair produces an empty line between its
        // two characters, and the blank-line check drops it.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = TrimBlanks(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            // A header without ']' takes the rest of the line as its name. A repeated section name
            // starts a separate section; the two are not merged.
            if (const auto close = name.find(']'); close != std::string_view::npos) name = name.substr(0, close);
            sections.push_back({std::string(TrimBlanks(name)), {}});
            current = &sections.back();
            continue;
        }
        const auto eq = line.find('=');
        // Key lines before the first header, and lines without '=', are ignored.
        if (current == nullptr || eq == std::string_view::npos) continue;
        const std::string_view key = TrimBlanks(line.substr(0, eq));
        // The first occurrence of a key wins.
        if (key.empty() || current->Find(key) != nullptr) continue;
        current->entries.emplace_back(std::string(key), std::string(TrimBlanks(line.substr(eq + 1))));
    }
    return sections;
}

std::string Decimal(std::int64_t v)
{
    return std::to_string(v);
}

} // namespace

const TileSourceCatalogue& BuiltInCatalogue()
{
    // Built on the first call and kept for the life of the process, so pointers into it stay
    // valid.
    static const TileSourceCatalogue table = MakeBuiltIn();
    return table;
}

std::string ProgramUserAgent()
{
    return std::string("OrvaneStudio/") + ORVANE_VERSION + " (+" + ORVANE_PROJECT_ADDRESS + ")";
}

bool IsOpenStreetMapHost(std::string_view host)
{
    constexpr std::string_view kDomain = "openstreetmap.org";
    // The host must be the domain itself or end in "." plus the domain: "tile.openstreetmap.org"
    // matches, but "xopenstreetmap.org" does not.
    return host == kDomain ||
           (host.size() > kDomain.size() && host.ends_with(kDomain) && host[host.size() - kDomain.size() - 1] == '.');
}

TileSourceCatalogue ParseMapsIni(std::string_view text)
{
    std::string utf8;
    // A UTF-8 byte order mark is dropped. Text that is not valid UTF-8 is read as Windows-1251,
    // and if that conversion fails the result is empty, which the loaders treat as no catalogue.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (IsValidUtf8(text)) {
        utf8.assign(text);
    } else if (auto converted = Cp1251ToUtf8(text)) {
        utf8 = std::move(*converted);
    } else {
        return {};
    }

    TileSourceCatalogue catalogue;
    // Each section becomes one entry in file order, whatever its header says; missing keys take
    // the fallbacks given here.
    for (const IniSection& section : ParseIniSections(utf8)) {
        TileSource entry;
        auto value = [&](std::string_view key, std::string_view fallback) {
            const std::string* v = section.Find(key);
            return v != nullptr ? *v : std::string(fallback);
        };
        entry.Name = CutToChars(value("Name", "Map Name"), kMaxNameLength);
        const auto mt = IniInteger(value("MT", "0"));
        // Only the low byte of the number is kept: MT=257 becomes 1, MT=-1 becomes 255, and
        // unparsable text becomes 0.
        entry.MT = static_cast<MapType>(static_cast<std::uint64_t>(mt.value_or(0)) & 0xFF);
        entry.CachePath = CutToChars(value("CachePath", "\\D_F\\MAP"), kMaxCachePathLength);
        entry.URL = CutToChars(value("URL", Cat(kOsmMapnikHost, "/")), kMaxUrlLength);
        entry.Template = CutToChars(value("Template", ""), kMaxUrlLength);
        entry.Subdomains = CutToChars(value("Subdomains", ""), kMaxNameLength);
        // The OpenStreetMap servers' tile usage policy sets the defaults of
        // an entry that addresses them.
        const bool osm = IsOpenStreetMapHost(SplitUrl(AddressOf(entry)).host);
        entry.UserAgent = CutToChars(value("UserAgent", osm ? ProgramUserAgent() : ""), kMaxNameLength);
        // Bulk is on unless the value parses to 0. For an OpenStreetMap entry, both a missing key
        // and unparsable text give 0.
        entry.Bulk = IniInteger(value("Bulk", osm ? "0" : "1")).value_or(osm ? 0 : 1) != 0;
        entry.MaxConnections = osm ? kOpenStreetMapMaxConnections : kDefaultMaxConnections;
        // A value below 1, or one that does not parse, keeps the default; larger values are capped
        // at kDefaultMaxConnections.
        if (const auto n = IniInteger(value("MaxConnections", "")); n && *n >= 1)
            entry.MaxConnections = static_cast<int>(std::min<std::int64_t>(*n, kDefaultMaxConnections));
        entry.Attribution = CutToChars(value("Attribution", ""), kMaxNameLength);
        catalogue.push_back(std::move(entry));
    }
    return catalogue;
}

fs::path ResolveMapsIniPath(const MapsIniInputs& in)
{
    // The order of precedence is: the environment override, then maps.ini beside the executable if
    // it exists, then an absolute XDG_CONFIG_HOME, then HOME (or the current directory when HOME
    // is empty) under .config/orvane. A relative XDG_CONFIG_HOME is skipped.
    if (!in.envOverride.empty()) return in.envOverride;
    if (in.programIniExists && !in.programDir.empty()) return in.programDir / "maps.ini";
    if (!in.xdgConfigHome.empty() && fs::path(in.xdgConfigHome).is_absolute())
        return fs::path(in.xdgConfigHome) / "orvane" / "maps.ini";
    const fs::path home = in.home.empty() ? fs::path(".") : fs::path(in.home);
    return home / ".config" / "orvane" / "maps.ini";
}

TileSourceCatalogue ReadMapCatalogue(const fs::path& mapsIni)
{
    // Any exception from reading, and a file that parses to no entries, both yield the built-in
    // catalogue, so this call does not throw.
    try {
        TileSourceCatalogue catalogue = ParseMapsIni(ReadRegularFile(mapsIni, kMaxMapsIniBytes));
        if (catalogue.empty()) return BuiltInCatalogue();
        return catalogue;
    } catch (const std::exception&) {
        return BuiltInCatalogue();
    }
}

MapsIniInputs MapsIniInputsFromEnvironment()
{
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr ? std::string(v) : std::string();
    };
    MapsIniInputs in;
    in.envOverride = env("ORVANE_MAPS_INI");
    std::error_code ec;
    // Reads the executable's own path from the Linux /proc link. If that fails, programDir stays
    // empty and programIniExists is false.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) in.programDir = self.parent_path();
    in.programIniExists = !in.programDir.empty() && fs::is_regular_file(in.programDir / "maps.ini", ec);
    in.xdgConfigHome = env("XDG_CONFIG_HOME");
    in.home = env("HOME");
    return in;
}

TileSourceCatalogue LoadTileSourceCatalogue(const MapsIniInputs& inputs)
{
    const fs::path mapsIni = ResolveMapsIniPath(inputs);
    // Without an override, failures fall back silently. With one, an Error from reading is
    // rethrown wrapped in the maps.ini message, while a file that parses to nothing still falls
    // back.
    if (inputs.envOverride.empty()) return ReadMapCatalogue(mapsIni);
    std::string text;
    try {
        text = ReadRegularFile(mapsIni, kMaxMapsIniBytes);
    } catch (const Error& e) {
        throw Error(msg::MapsIniUnreadable(e.what()));
    }
    TileSourceCatalogue catalogue = ParseMapsIni(text);
    if (catalogue.empty()) return BuiltInCatalogue();
    return catalogue;
}

TileSourceCatalogue LoadTileSourceCatalogue()
{
    return LoadTileSourceCatalogue(MapsIniInputsFromEnvironment());
}

const TileSource* FindEntry(const TileSourceCatalogue& catalogue, MapType mt)
{
    for (const auto& entry : catalogue)
        if (entry.MT == mt) return &entry;
    return nullptr;
}

std::string FindCacheFolder(const TileSourceCatalogue& catalogue, MapType mt)
{
    const TileSource* entry = FindEntry(catalogue, mt);
    // Unlike AddressEntry, this does not fall back to the built-in table. An unknown type gets the
    // "Unk\" folder here, and an empty prefix from FindUrlPrefix.
    return entry != nullptr ? entry->CachePath : std::string("Unk\\");
}

std::string FindUrlPrefix(const TileSourceCatalogue& catalogue, MapType mt)
{
    const TileSource* entry = FindEntry(catalogue, mt);
    return entry != nullptr ? entry->URL : std::string();
}

const TileSource* AddressEntry(const TileSourceCatalogue& catalogue, MapType mt)
{
    // Falling back to the built-in row of the same type means a maps.ini that omits a built-in
    // source still gets that source's host, agent, bulk flag, limit and unavailability.
    if (const TileSource* entry = FindEntry(catalogue, mt)) return entry;
    return FindEntry(BuiltInCatalogue(), mt);
}

std::string UserAgentFor(const TileSourceCatalogue& catalogue, MapType mt)
{
    const TileSource* entry = AddressEntry(catalogue, mt);
    // An entry with an empty agent uses kTileUserAgent.
    return entry != nullptr && !entry->UserAgent.empty() ? entry->UserAgent : std::string(kTileUserAgent);
}

bool BulkAllowed(const TileSourceCatalogue& catalogue, MapType mt)
{
    const TileSource* entry = AddressEntry(catalogue, mt);
    // With no entry in either catalogue, bulk downloads are allowed.
    return entry == nullptr || entry->Bulk;
}

int MaxConnectionsFor(const TileSourceCatalogue& catalogue, MapType mt)
{
    const TileSource* entry = AddressEntry(catalogue, mt);
    // The stored value is clamped again to 1..kDefaultMaxConnections, which also covers entries
    // not built by ParseMapsIni.
    return entry != nullptr ? std::clamp(entry->MaxConnections, 1, kDefaultMaxConnections) : kDefaultMaxConnections;
}

std::string ConnectionHost(const TileSourceCatalogue& catalogue, MapType mt)
{
    const TileSource* entry = AddressEntry(catalogue, mt);
    return entry != nullptr ? SplitUrl(AddressOf(*entry)).host : std::string();
}

std::string UnavailableReason(const TileSourceCatalogue& catalogue, MapType mt)
{
    const TileSource* entry = AddressEntry(catalogue, mt);
    return entry != nullptr ? entry->Unavailable : std::string();
}

std::string SourceName(const TileSourceCatalogue& catalogue, MapType mt)
{
    if (const TileSource* entry = FindEntry(catalogue, mt)) return entry->Name;
    if (const TileSource* entry = FindEntry(BuiltInCatalogue(), mt)) return entry->Name;
    // When neither catalogue has the type, the name is built from the number, for example "map
    // type 7".
    return "map type " + std::to_string(mt);
}

const TileSource* SelectorEntry(const TileSourceCatalogue& catalogue, int index)
{
    // An index past the end of the given catalogue falls through to the built-in row at the same
    // index, so a short maps.ini still offers the built-in rows beyond its length.
    if (index < 0) return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (i < catalogue.size()) return &catalogue[i];
    if (i < BuiltInCatalogue().size()) return &BuiltInCatalogue()[i];
    return nullptr;
}

std::string BuildTileUrl(const TileSourceCatalogue& catalogue, MapType mt, std::int32_t x, std::int32_t y,
                         std::int32_t level)
{
    const TileKind kind = KindOf(mt);
    // No address is built for a kind without tiles, for custom sources, for a type found in
    // neither catalogue, or for an entry marked unavailable such as Osmrender; each of these
    // returns an empty string.
    if (!HasTiles(kind)) return {};
    if (SourceOf(mt) == SourceCode::Custom) return {};
    const TileSource* entry = AddressEntry(catalogue, mt);
    if (entry == nullptr || !entry->Unavailable.empty()) return {};
    // A template, when present, takes precedence over the per-source patterns below.
    if (!entry->Template.empty()) return ExpandUrlTemplate(entry->Template, entry->Subdomains, x, y, level);

    const bool surface = kind == TileKind::Surface;
    const auto [scheme, prefix] = SplitScheme(entry->URL);
    const std::string start = scheme + "://";
    const std::string xs = Decimal(x);
    const std::string ys = Decimal(y);
    switch (SourceOf(mt)) {
    case SourceCode::Google:
        if (surface) return start + std::string(prefix) + geo::TileKey(x, y, level);
        // Google map zoom counts down from 18, so level 5 gives zoom=13.
        return start + std::string(prefix) + xs + "&y=" + ys + "&zoom=" + Decimal(18 - std::int64_t{level});
    case SourceCode::VirtualEarth: {
        const std::string digits = geo::QuadKeyDigits(x, y, level);
        // Empty digits give no address. Otherwise the first digit picks the server: for a surface
        // tile with digits starting "0", the host starts with "h0." in front of the prefix.
        if (digits.empty()) return {};
        const std::string host = (surface ? "h" : "r") + digits.substr(0, 1) + ".";
        return start + host + std::string(prefix) + digits + (surface ? ".jpg?g=1" : ".png?g=1");
    }
    case SourceCode::OpenStreetMap:
        // The level is reduced by one here, so level 3, x 2, y 1 gives the prefix followed by
        // "2/2/1.png".
        return start + std::string(prefix) + Decimal(std::int64_t{level} - 1) + "/" + xs + "/" + ys + ".png";
    case SourceCode::Gurtam:
        // Gurtam surface tiles use z = level - 1, while its map uses the Google-style zoom = 18 -
        // level.
        if (surface) return start + std::string(prefix) + xs + "&y=" + ys + "&z=" + Decimal(std::int64_t{level} - 1);
        return start + std::string(prefix) + xs + "&y=" + ys + "&zoom=" + Decimal(18 - std::int64_t{level});
    default: return {};
    }
}

std::string ExpandUrlTemplate(std::string_view urlTemplate, std::string_view subdomains, std::int32_t x, std::int32_t y,
                              std::int32_t level)
{
    const auto [scheme, rest] = SplitScheme(urlTemplate);
    std::string url = scheme + "://";
    std::size_t pos = 0;
    while (pos < rest.size()) {
        const auto open = rest.find('{', pos);
        const auto close = open == std::string_view::npos ? open : rest.find('}', open);
        // A '{' with no later '}' ends expansion, and the rest is copied unchanged.
        if (close == std::string_view::npos) {
            url += rest.substr(pos);
            break;
        }
        url += rest.substr(pos, open - pos);
        const std::string_view name = rest.substr(open + 1, close - open - 1);
        // {z} is level - 1. {-y} flips y within 2^(level-1) rows: level 3 and y 1 give 4 - 1 - 1 =
        // 2. The shift is clamped to 0..62 so it stays inside int64.
        if (name == "z") url += Decimal(std::int64_t{level} - 1);
        else if (name == "x") url += Decimal(x);
        else if (name == "y") url += Decimal(y);
        else if (name == "-y") url += Decimal((std::int64_t{1} << std::clamp(level - 1, 0, 62)) - 1 - y);
        else if (name == "q") url += geo::QuadKeyDigits(x, y, level);
        else if (name == "s") {
            const auto list = SubdomainList(subdomains);
            // The subdomain is picked by (x + y) modulo the list length: x 5 and y 3 with the
            // default "abc" give 8 % 3 = 2, which selects "c".
            const auto sum = static_cast<std::uint64_t>(std::int64_t{x} + std::int64_t{y});
            url += list[static_cast<std::size_t>(sum % list.size())];
        } else url += rest.substr(open, close - open + 1);
        pos = close + 1;
    }
    return url;
}

} // namespace orvane::tiles
