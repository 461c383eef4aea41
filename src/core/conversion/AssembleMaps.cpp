#include "conversion/AssembleMaps.hpp"

#include "conversion/MBTiles.hpp"
#include "conversion/MapTileInput.hpp"
#include "conversion/RunFolder.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

namespace orvane::conversion {

namespace fs = std::filesystem;

namespace {

/// Inputs kept open from the first walk to the second; later ones are
/// opened again, so that a list of many files needs no more descriptors.
constexpr std::size_t kInputsKeptOpen = 64;

/// What makes two tiles the same tile.
struct TileIdentity {
    std::int32_t x;
    std::int32_t y;
    std::int32_t level;
    std::uint8_t kind;

    bool operator==(const TileIdentity&) const = default;
};

struct TileIdentityHash {
    std::size_t operator()(const TileIdentity& t) const noexcept
    {
        // splitmix64 over the packed fields: neighbouring tiles spread well.
        std::uint64_t v = (std::uint64_t{static_cast<std::uint32_t>(t.x)} << 32) ^ static_cast<std::uint32_t>(t.y);
        v ^= (std::uint64_t{static_cast<std::uint32_t>(t.level)} << 8 | t.kind) * 0x9E3779B97F4A7C15ull;
        v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
        v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(v ^ (v >> 31));
    }
};

/// Folds a tile's place into the digest of an input's walk, so that the
/// second walk can tell whether it met the tiles the first one did.
std::uint64_t WalkDigest(std::uint64_t digest, const InputTile& tile)
{
    const TileIdentity identity{tile.x, tile.y, tile.level, tile.kind};
    return (digest ^ TileIdentityHash{}(identity)) * 0x100000001B3ull + 1;
}

/// One input as the first walk left it.
struct ChosenInput {
    fs::path file;
    std::unique_ptr<MapTileInput> open; // null: to be opened again for the copy
    std::uint64_t tileCount = 0;
    /// Data that cannot be a tile of the output are checked again when copied.
    bool imagesOnly = false;
    /// Per tile in walk order: its data go into the output.
    std::vector<bool> kept;
    std::uint64_t digest = 0; // WalkDigest over every tile walked
};

void CheckCancel(const std::function<bool()>& cancelRequested)
{
    if (cancelRequested && cancelRequested()) throw Cancelled();
}

/// Copies the kept tiles of one input into the output, walking it as the
/// first walk did.
void CopyKeptTiles(ChosenInput& chosen, MapWriter& writer, const std::function<bool()>& cancelRequested,
                   std::vector<std::uint8_t>& data)
{
    std::unique_ptr<MapTileInput> input = std::move(chosen.open);
    if (input) {
        input->Rewind();
    } else {
        input = OpenMapTileInput(chosen.file);
        input->SetCancelCheck(cancelRequested);
    }
    const auto changed = [&] { return Error(msg::AssemblyInputChanged(chosen.file.string())); };
    if (input->TileCount() != chosen.tileCount) throw changed();
    std::size_t k = 0;
    std::uint64_t digest = 0;
    for (InputTile r; input->Next(r); ++k) {
        if (k >= chosen.kept.size()) throw changed();
        digest = WalkDigest(digest, r);
        if (!chosen.kept[k]) continue;
        CheckCancel(cancelRequested);
        if (!input->ReadData(data) || (chosen.imagesOnly && !IsImageTile(data))) throw changed();
        writer.AddTile(r.x, r.y, r.level, data);
    }
    if (k != chosen.kept.size() || digest != chosen.digest) throw changed();
}

} // namespace

AssembleResult AssembleMaps(const std::vector<fs::path>& files, const fs::path& outFile,
                            const std::function<bool()>& cancelRequested, std::optional<MapFileKind> outputKind)
{
    CheckPackageOutputName(outFile);
    const MapOutput output = ChooseMapOutput(outFile, outputKind);
    const bool packageOutput = output.kind == MapFileKind::Package;

    AssembleResult result;
    result.output = output;
    MapDescription description;
    std::int32_t smallestStartLevel = 1000;
    std::vector<std::string> attributions; // of the MBTiles inputs
    std::vector<ChosenInput> inputs;
    std::uint64_t keptBytes = 0;

    try {
        // Every input is opened and checked before any is walked.
        for (const fs::path& file : files) {
            std::unique_ptr<MapTileInput> input = OpenMapTileInput(file);
            if (!input) continue;
            ChosenInput& chosen = inputs.emplace_back();
            chosen.file = file;
            chosen.tileCount = input->TileCount();
            input->SetCancelCheck(cancelRequested);
            if (inputs.size() <= kInputsKeptOpen) chosen.open = std::move(input);
        }
        CheckCancel(cancelRequested);

        // The first walk chooses the tiles. A duplicate is known from its
        // place alone; data are read only where they must be an image.
        std::unordered_set<TileIdentity, TileIdentityHash> seen;
        std::vector<std::uint8_t> data;
        for (ChosenInput& chosen : inputs) {
            std::unique_ptr<MapTileInput> reopened;
            if (!chosen.open) {
                reopened = OpenMapTileInput(chosen.file);
                reopened->SetCancelCheck(cancelRequested);
            }
            MapTileInput& input = chosen.open ? *chosen.open : *reopened;
            const MapDescription d = input.Description();
            description.centreLat = d.centreLat;
            description.centreLon = d.centreLon;
            smallestStartLevel = std::min<std::int32_t>(smallestStartLevel, d.startLevel);
            attributions.push_back(d.attribution);
            ++result.inputsRead;
            // Data that cannot be a tile of the output (or, from an MBTiles
            // file, of any map) are left out, and do not hide a later copy.
            chosen.imagesOnly = !packageOutput || input.Kind() == MapFileKind::MBTiles;
            chosen.kept.reserve(static_cast<std::size_t>(chosen.tileCount));

            for (InputTile r; input.Next(r);) {
                CheckCancel(cancelRequested);
                chosen.digest = WalkDigest(chosen.digest, r);
                const TileIdentity identity{r.x, r.y, r.level, packageOutput ? r.kind : kPackageTileKind};
                bool keep = false;
                if (!seen.contains(identity)) {
                    if (chosen.imagesOnly) {
                        if (!input.ReadData(data) || !IsImageTile(data)) {
                            if (result.unusableTiles++ == 0) result.firstUnusable = chosen.file;
                            chosen.kept.push_back(false);
                            continue;
                        }
                        r.size = static_cast<std::uint32_t>(data.size());
                    }
                    seen.insert(identity);
                    keep = true;
                    keptBytes += r.size;
                    ++result.keptTiles;
                }
                chosen.kept.push_back(keep);
                ++result.totalTiles;
            }
        }
        if (result.inputsRead > 0) description.startLevel = smallestStartLevel;
        // A package the format cannot hold is refused before the output is begun.
        if (packageOutput) CheckPlannedSize(result.keptTiles, keptBytes);
    } catch (const Error& e) {
        throw Error(msg::AssemblyStopped(e.what()));
    }

    if (!packageOutput) {
        description.description = msg::AssembledDescription(result.inputsRead);
        description.attribution = JoinAttributions(attributions);
    }
    const bool earlierOutput = output.AnyFileExists();
    try {
        CreateOutputFolder(outFile);
        const std::unique_ptr<MapWriter> writer =
            OpenMapWriter(output, description, static_cast<std::uint32_t>(result.keptTiles));
        writer->SetCancelCheck(cancelRequested);
        std::vector<std::uint8_t> data;
        for (ChosenInput& chosen : inputs) CopyKeptTiles(chosen, *writer, cancelRequested, data);
        writer->Finish();
    } catch (const Error& e) {
        throw Error(OutputNotWritten(e.what(), output, earlierOutput));
    }

    PackageHeaderInfo header{description.centreLat, description.centreLon, description.startLevel};
    result.header = MakePackageHeader(header, static_cast<std::uint32_t>(result.keptTiles));
    if (packageOutput) {
        result.qvmFile = output.Files()[0];
        result.qvoFile = output.Files()[1];
    }
    return result;
}

} // namespace orvane::conversion
