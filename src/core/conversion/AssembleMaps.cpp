#include "conversion/AssembleMaps.hpp"

#include "conversion/MBTiles.hpp"
#include "conversion/MapTileInput.hpp"
#include "conversion/RunFolder.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <unistd.h>

namespace orvane::conversion {

namespace fs = std::filesystem;

namespace {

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

struct CheckedInputs {
    std::vector<fs::path> files; // the assembly's inputs, in list order
    std::uint64_t tileCount = 0; // over all of them
};

/// Opens every input the list names and checks it, so that a missing or
/// malformed one stops the run before anything is written.
CheckedInputs CheckInputs(const std::vector<fs::path>& files, const std::function<bool()>& cancelRequested)
{
    CheckedInputs inputs;
    for (const fs::path& file : files) {
        const std::unique_ptr<MapTileInput> check = OpenMapTileInput(file);
        if (!check) continue;
        check->SetCancelCheck(cancelRequested);
        inputs.files.push_back(file);
        inputs.tileCount += check->TileCount();
    }
    return inputs;
}

/// Deletes a temporary file; only files are removed, never a folder that
/// happens to stand in the way.
void RemoveTempFile(const std::string& path)
{
    ::unlink(path.c_str());
}

/// Deletes the temporary files and folder of a run that did not finish.
/// Only the files this run wrote go (those already used are gone, which
/// does no harm); anything else in the folder stays.
class TempFileCleanup {
public:
    TempFileCleanup(const TileInfoArray& tiles, const std::size_t& written, const fs::path& folder)
        : m_tiles(tiles), m_written(written), m_folder(folder)
    {}
    ~TempFileCleanup()
    {
        if (m_done) return;
        for (std::size_t i = 0; i < m_written && i < m_tiles.size(); ++i)
            if (!m_tiles[i].duplicate) RemoveTempFile(m_tiles[i].tempFile);
        RemoveRunFolderIfEmpty(m_folder);
    }
    TempFileCleanup(const TempFileCleanup&) = delete;
    TempFileCleanup& operator=(const TempFileCleanup&) = delete;
    void Done() { m_done = true; }

private:
    const TileInfoArray& m_tiles;
    const std::size_t& m_written; // entries whose temporary file this run made
    const fs::path& m_folder;
    bool m_done = false;
};

void CheckCancel(const std::function<bool()>& cancelRequested)
{
    if (cancelRequested && cancelRequested()) throw Cancelled();
}

} // namespace

std::string AssemblyTempName(std::uint64_t counter)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06llu", static_cast<unsigned long long>(counter));
    return buf;
}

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
    TileInfoArray tiles;
    std::size_t written = 0; // entries up to here have their temporary file
    fs::path tmpFolder;
    TempFileCleanup cleanup(tiles, written, tmpFolder);
    std::uint64_t keptBytes = 0;

    try {
        const auto inputs = CheckInputs(files, cancelRequested);
        CheckCancel(cancelRequested);
        tmpFolder = CreateRunFolder(outFile);

        // Read every input into the temporary files. A duplicate is known as
        // soon as it is read, so its data, which would never be used, are
        // not copied.
        tiles.reserve(static_cast<std::size_t>(inputs.tileCount));
        std::unordered_set<TileIdentity, TileIdentityHash> seen;
        seen.reserve(static_cast<std::size_t>(inputs.tileCount));
        std::uint64_t counter = 0;
        std::vector<std::uint8_t> data; // one tile at a time
        for (const fs::path& file : inputs.files) {
            const std::unique_ptr<MapTileInput> input = OpenMapTileInput(file);
            input->SetCancelCheck(cancelRequested);
            const MapDescription d = input->Description();
            description.centreLat = d.centreLat;
            description.centreLon = d.centreLon;
            smallestStartLevel = std::min<std::int32_t>(smallestStartLevel, d.startLevel);
            attributions.push_back(d.attribution);
            ++result.inputsRead;
            // Data that cannot be a tile of the output (or, from an MBTiles
            // file, of any map) are left out, and do not hide a later copy.
            const bool imagesOnly = !packageOutput || input->Kind() == MapFileKind::MBTiles;

            for (InputTile r; input->Next(r);) {
                CheckCancel(cancelRequested);
                const TileIdentity identity{r.x, r.y, r.level, packageOutput ? r.kind : kPackageTileKind};
                const bool duplicate = seen.contains(identity);
                if (!duplicate) {
                    const bool usable = input->ReadData(data) && (!imagesOnly || IsImageTile(data));
                    if (!usable) {
                        if (result.unusableTiles++ == 0) result.firstUnusable = file;
                        continue;
                    }
                    r.size = static_cast<std::uint32_t>(data.size());
                    seen.insert(identity);
                }
                TileInfo& t = tiles.emplace_back();
                t.x = r.x;
                t.y = r.y;
                t.level = r.level;
                t.kind = r.kind;
                t.size = r.size;
                t.offset = r.offset;
                t.dataStart = r.dataStart;
                t.tempFile = (tmpFolder / AssemblyTempName(counter++)).string();
                t.duplicate = duplicate;
                if (!t.duplicate) {
                    WriteNewFile(t.tempFile, data);
                    keptBytes += r.size;
                    ++result.keptTiles;
                }
                written = tiles.size();
            }
        }
        if (result.inputsRead > 0) description.startLevel = smallestStartLevel;
        result.totalTiles = tiles.size();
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
        const std::unique_ptr<MapWriter> writer =
            OpenMapWriter(output, description, static_cast<std::uint32_t>(result.keptTiles));
        writer->SetCancelCheck(cancelRequested);
        for (const TileInfo& t : tiles) {
            if (t.duplicate) continue;
            CheckCancel(cancelRequested);
            writer->AddTileFromFile(t.x, t.y, t.level, t.tempFile);
            RemoveTempFile(t.tempFile);
        }
        writer->Finish();
    } catch (const Error& e) {
        throw Error(OutputNotWritten(e.what(), output, earlierOutput));
    }
    RemoveRunFolderIfEmpty(tmpFolder);
    cleanup.Done();

    PackageHeaderInfo header{description.centreLat, description.centreLon, description.startLevel};
    result.header = MakePackageHeader(header, static_cast<std::uint32_t>(result.keptTiles));
    if (packageOutput) {
        result.qvmFile = output.Files()[0];
        result.qvoFile = output.Files()[1];
    }
    return result;
}

} // namespace orvane::conversion
