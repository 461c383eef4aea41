/*
 * Keeps tiles in a vector in creation order, beside a hash map from identity (x, y, level, map
 * type) to vector position. FindOrCreate is the way tiles enter the list. Every filtered removal
 * goes through DropTilesIf, which rebuilds the map because erasing shifts positions.
 */
#include "tiles/TileList.hpp"

#include "tiles/TileCache.hpp"

#include <unordered_set>

namespace orvane::tiles {

std::size_t TileList::TileIdHash::operator()(const TileId& id) const noexcept
{
    // Each field is cast to uint32 first, so a negative coordinate mixes in as its 32-bit pattern
    // and is not sign-extended.
    std::uint64_t h = static_cast<std::uint32_t>(id.x);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(id.y);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(id.level);
    h = h * 0x9E3779B97F4A7C15ull + id.mt;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

TileList::TileList(std::shared_ptr<const TileContext> context) : m_context(std::move(context)) {}

std::shared_ptr<Tile> TileList::Find(std::int32_t x, std::int32_t y, std::int32_t level, MapType mt) const
{
    const auto it = m_index.find(TileId{x, y, level, mt});
    return it != m_index.end() ? m_tiles[it->second] : nullptr;
}

std::shared_ptr<Tile> TileList::FindOrCreate(std::int32_t x, std::int32_t y, std::int32_t level, MapType mt)
{
    if (auto tile = Find(x, y, level, mt)) return tile;
    // CreateTile can return null; only a real tile is appended, so a failed creation leaves the
    // list unchanged.
    auto tile = CreateTile(m_context, x, y, level, mt, true);
    if (tile) Append(tile);
    return tile;
}

void TileList::Append(std::shared_ptr<Tile> tile)
{
    // The stored position is the size before push_back, which is the new tile's slot. try_emplace
    // leaves an existing entry for the same identity untouched.
    m_index.try_emplace(TileId{tile->X, tile->Y, tile->Level, tile->MT}, m_tiles.size());
    m_tiles.push_back(std::move(tile));
}

void TileList::RebuildIndex()
{
    m_index.clear();
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const Tile& tile = *m_tiles[i];
        m_index.try_emplace(TileId{tile.X, tile.Y, tile.Level, tile.MT}, i);
    }
}

void TileList::Clear()
{
    m_tiles.clear();
    m_index.clear();
}

std::size_t TileList::DropTilesIf(const std::function<bool(const Tile&)>& drop)
{
    const std::size_t dropped =
        std::erase_if(m_tiles, [&drop](const std::shared_ptr<Tile>& tile) { return drop(*tile); });
    // erase_if moves later tiles down, so the stored positions go stale.
    if (dropped != 0) RebuildIndex();
    return dropped;
}

std::size_t TileList::DropUncachedTiles()
{
    return DropTilesIf([](const Tile& tile) { return !CacheFileExists(tile); });
}

std::size_t TileList::DropDuplicateTiles()
{
    // Removing each tile that an earlier one repeats leaves exactly the first
    // tile of each cell and level, in order.
    struct Cell {
        std::int32_t x, y, level;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        // Map type is fixed at 0, so the hash covers only what Cell compares.
        std::size_t operator()(const Cell& c) const noexcept { return TileIdHash{}(TileId{c.x, c.y, c.level, 0}); }
    };
    std::unordered_set<Cell, CellHash> seen;
    seen.reserve(m_tiles.size());
    return DropTilesIf([&seen](const Tile& tile) { return !seen.insert(Cell{tile.X, tile.Y, tile.Level}).second; });
}

} // namespace orvane::tiles
