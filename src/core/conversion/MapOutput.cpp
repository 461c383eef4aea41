/*
 * Maps an output name to the kind of file a job writes and opens the matching writer.
 * ChooseMapOutput settles the kind from the extension or the kind asked for. Files lists what that
 * kind leaves on disk, and AnyFileExists checks those files before a job so that OutputNotWritten
 * can say whether earlier ones still stand. OpenMapWriter hands the map description to an MBTiles
 * or a package writer.
 */
#include "conversion/MapOutput.hpp"

#include "conversion/MBTiles.hpp"
#include "conversion/MBTilesWriter.hpp"
#include "conversion/MapPackage.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"
#include "util/TextCodec.hpp"

#include <algorithm>
#include <system_error>

namespace orvane::conversion {

namespace fs = std::filesystem;

namespace {

// There are only two kinds, so anything that is not MBTiles is named a package.
std::string_view KindName(MapFileKind kind)
{
    return kind == MapFileKind::MBTiles ? msg::kMBTilesKindName : msg::kPackageKindName;
}

} // namespace

std::optional<MapFileKind> MapFileKindByName(std::string_view name)
{
    // Lowercasing first lets "QVM" or "MBTiles" match; these names are written without the dot
    // that extensions carry.
    const std::string lower = AsciiLowerCase(name);
    if (lower == "qvm" || lower == "qvo" || lower == "package") return MapFileKind::Package;
    if (lower == "mbtiles") return MapFileKind::MBTiles;
    return std::nullopt;
}

std::optional<MapFileKind> MapFileKindByExtension(const fs::path& file)
{
    const std::string ext = AsciiLowerCase(file.extension().string());
    if (ext == ".qvm" || ext == ".qvo") return MapFileKind::Package;
    if (ext == ".mbtiles") return MapFileKind::MBTiles;
    return std::nullopt;
}

std::vector<fs::path> MapOutput::Files() const
{
    // For example, "maps/alps.png" gives "maps/alps.mbtiles", and a name without an extension has
    // one appended.
    if (kind == MapFileKind::MBTiles) return {fs::path(name).replace_extension(".mbtiles")};
    return {fs::path(name).replace_extension(".qvm"), fs::path(name).replace_extension(".qvo")};
}

bool MapOutput::AnyFileExists() const
{
    for (const fs::path& file : Files()) {
        std::error_code ec;
        // symlink_status does not follow a link, so a dangling link counts as existing; a file
        // whose status cannot be read counts as absent.
        if (fs::exists(fs::symlink_status(file, ec))) return true;
    }
    return false;
}

MapOutput ChooseMapOutput(const fs::path& name, std::optional<MapFileKind> asked)
{
    const std::optional<MapFileKind> byExtension = MapFileKindByExtension(name);
    // For example, "out.mbtiles" asked as a package throws, while "out.dat" asked as MBTiles gives
    // MBTiles.
    if (byExtension && asked && *byExtension != *asked)
        throw Error(msg::OutputKindConflict(name.string(), KindName(*byExtension), KindName(*asked)));
    return {byExtension.value_or(asked.value_or(MapFileKind::Package)), name};
}

std::unique_ptr<MapWriter> OpenMapWriter(const MapOutput& output, const MapDescription& description,
                                         std::uint32_t tileCount)
{
    if (output.kind == MapFileKind::MBTiles)
        return std::make_unique<MBTilesWriter>(output.name, description, tileCount);
    // Of the description, only the centre and the start level reach the package header.
    PackageHeaderInfo header;
    header.centreLat = description.centreLat;
    header.centreLon = description.centreLon;
    header.startLevel = description.startLevel;
    return std::make_unique<MapPackageWriter>(output.name, header, tileCount);
}

std::string OutputNotWritten(const std::string& cause, const MapOutput& output, bool earlierFilesExisted)
{
    const std::vector<fs::path> files = output.Files();
    // The indexing holds because Files gives one path for MBTiles and two for a package.
    if (output.kind == MapFileKind::MBTiles)
        return msg::MBTilesNotWritten(cause, files[0].string(), earlierFilesExisted);
    return msg::PackageNotWritten(cause, files[0].string(), files[1].string(), earlierFilesExisted);
}

std::string JoinAttributions(std::span<const std::string> texts)
{
    std::vector<std::string_view> distinct;
    std::string all;
    for (const std::string& text : texts) {
        // The views point into texts, which outlives the loop; {"A","","B","A"} gives "A; B".
        if (text.empty() || std::find(distinct.begin(), distinct.end(), text) != distinct.end()) continue;
        distinct.push_back(text);
        if (!all.empty()) all += "; ";
        all += text;
    }
    return all;
}

} // namespace orvane::conversion
