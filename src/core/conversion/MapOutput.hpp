#pragma once

// The kinds of file a conversion, a region compile or an assembly writes,
// and the one place that says which kind an output name means and opens
// its writer. A window's save dialog, the automation server and the command
// line all go through ChooseMapOutput and OpenMapWriter.

#include "conversion/MapWriter.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::conversion {

enum class MapFileKind {
    Package, // the internal map .qvm and the external map .qvo
    MBTiles, // one .mbtiles file
};

/// "qvm" (or "qvo", "package") and "mbtiles", any letter case, as the
/// command line's --format names them.
std::optional<MapFileKind> MapFileKindByName(std::string_view name);
/// The kind a file's extension names: ".qvm" and ".qvo" a package,
/// ".mbtiles" an MBTiles file (any letter case); nothing for other names.
std::optional<MapFileKind> MapFileKindByExtension(const std::filesystem::path& file);

/// An output: its kind and the name chosen (whose extension is replaced).
struct MapOutput {
    MapFileKind kind = MapFileKind::Package;
    std::filesystem::path name;

    /// The files a finished job leaves: the .qvm and the .qvo, or the .mbtiles.
    std::vector<std::filesystem::path> Files() const;
    /// Whether any of them exists now (a link or a folder counts).
    bool AnyFileExists() const;
};

/// The kind of output `name` means: the kind its extension names, else
/// `asked`, else a package. Throws Error (msg::OutputKindConflict) when the
/// extension names one kind and `asked` the other.
MapOutput ChooseMapOutput(const std::filesystem::path& name, std::optional<MapFileKind> asked = {});

/// Opens the writer of `output` for `tileCount` tiles (MapPackageWriter or
/// MBTilesWriter). Throws Error as those do.
std::unique_ptr<MapWriter> OpenMapWriter(const MapOutput& output, const MapDescription& description,
                                         std::uint32_t tileCount);

/// The text of a job whose output was not written because of `cause`:
/// the files named, and whether the earlier ones (`earlierFilesExisted`,
/// from AnyFileExists before the job wrote) stand unchanged.
std::string OutputNotWritten(const std::string& cause, const MapOutput& output, bool earlierFilesExisted);

/// The credits of a map's sources for its MBTiles "attribution": each
/// non-empty text once, in the order given, joined by "; ".
std::string JoinAttributions(std::span<const std::string> texts);

} // namespace orvane::conversion
