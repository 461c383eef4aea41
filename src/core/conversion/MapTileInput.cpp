/*
 * Adapts map packages of either layout and MBTiles files to the MapTileInput interface the
 * assembly walks. OpenMapTileInput picks the adapter by the file's extension. The package adapter
 * opens a MapPackageReader, which checks every record against the file's length, then rejects any
 * tile outside its level's grid before the input is returned. Next moves a cursor and remembers
 * the tile it gave, so ReadData reads that tile; Rewind resets the cursor for the second pass.
 */
#include "conversion/MapTileInput.hpp"

#include "conversion/MBTilesReader.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <limits>
#include <optional>

namespace orvane::conversion {

namespace fs = std::filesystem;

namespace {

/// A tile outside the grid of its level would be carried into the output
/// as a tile the viewer cannot place.
void CheckTilesInGrid(const MapPackageReader& reader)
{
    // The message names what the layout stores: internal maps have tile records, external maps
    // index entries; the number counts from 1 (i + 1).
    const std::string_view what = reader.Layout() == PackageLayout::Internal ? "tile record" : "index entry";
    const auto& tiles = reader.Tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const PackageTile& t = tiles[i];
        if (!IsTileInGrid(t.x, t.y, t.level))
            throw Error(
                msg::MalformedPackage(reader.File().string(), msg::RecordOutsideGrid(what, i + 1, t.x, t.y, t.level)));
    }
}

class PackageTileInput final : public MapTileInput {
public:
    PackageTileInput(const fs::path& file, PackageLayout layout) : m_reader(file, layout)
    {
        CheckTilesInGrid(m_reader);
    }

    const fs::path& File() const override { return m_reader.File(); }
    MapFileKind Kind() const override { return MapFileKind::Package; }
    MapDescription Description() const override
    {
        const PackageHeader& h = m_reader.Header();
        MapDescription d;
        d.centreLat = h.CentreLat();
        d.centreLon = h.CentreLon();
        d.startLevel = h.startLevel;
        return d;
    }
    std::uint64_t TileCount() const override { return m_reader.Tiles().size(); }

    bool Next(InputTile& tile) override
    {
        if (m_next >= m_reader.Tiles().size()) return false;
        // m_next already points past this tile, so m_current keeps the one ReadData must read.
        m_current = m_next++;
        const PackageTile& r = m_reader.Tiles()[m_current];
        // offset and dataStart stay 0 for an internal map; only the external layout fills them
        // below.
        tile = InputTile{r.x, r.y, r.level, r.kind, r.size, 0, 0};
        if (m_reader.Layout() == PackageLayout::External) {
            tile.offset = r.offset;
            tile.dataStart = m_reader.DataBlockStart();
        }
        return true;
    }

    void Rewind() override { m_next = 0; }

    bool ReadData(std::vector<std::uint8_t>& out) override
    {
        m_reader.ReadTileData(m_current, out);
        // The package reader throws Error instead of returning false, so a lost tile fails the
        // assembly.
        return true;
    }

private:
    MapPackageReader m_reader;
    std::size_t m_next = 0;
    std::size_t m_current = 0;
};

class MBTilesTileInput final : public MapTileInput {
public:
    explicit MBTilesTileInput(const fs::path& file) : m_reader(file) { m_reader.Rewind(); }

    const fs::path& File() const override { return m_reader.File(); }
    MapFileKind Kind() const override { return MapFileKind::MBTiles; }
    MapDescription Description() const override { return m_reader.Description(); }
    std::uint64_t TileCount() const override { return m_reader.TileCount(); }

    bool Next(InputTile& tile) override
    {
        if (!m_reader.Next(m_current)) return false;
        // Size stays 0 here because an MBTiles tile's length is known only once ReadData has read
        // it.
        tile = InputTile{m_current.x, m_current.y, m_current.level, kPackageTileKind, 0, 0, 0};
        return true;
    }

    void Rewind() override { m_reader.Rewind(); }

    bool ReadData(std::vector<std::uint8_t>& out) override { return m_reader.ReadTileData(m_current, out); }

    void SetCancelCheck(std::function<bool()> cancelRequested) override
    {
        m_reader.SetCancelCheck(std::move(cancelRequested));
    }

private:
    MBTilesReader m_reader;
    MBTilesTile m_current;
};

} // namespace

bool IsAssemblyInput(const fs::path& file)
{
    return MapFileKindByExtension(file).has_value();
}

std::unique_ptr<MapTileInput> OpenMapTileInput(const fs::path& file)
{
    const std::optional<MapFileKind> kind = MapFileKindByExtension(file);
    if (!kind) return nullptr;
    if (*kind == MapFileKind::MBTiles) return std::make_unique<MBTilesTileInput>(file);
    // The kind is not MBTiles, so the extension is .qvm or .qvo and LayoutByExtension holds a
    // value.
    return std::make_unique<PackageTileInput>(file, *LayoutByExtension(file));
}

} // namespace orvane::conversion
