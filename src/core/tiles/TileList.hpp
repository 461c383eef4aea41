#pragma once

// A list of tile objects in creation order, each identity (cell, level, map
// type) at most once: the map view keeps one for what it shows, and every
// region compile makes its own. Tiles are created through the list, which
// loads them at once (their cache file, or a queued download).
//
// A list belongs to the thread that owns it; it takes no lock. Tiles are held
// by std::shared_ptr and shared with the download queue, so removing them
// from the list never frees a tile that a download still writes to.

#include "tiles/Tile.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace orvane::tiles {

class TileList {
public:
    using Tiles = std::vector<std::shared_ptr<Tile>>;

    /// Every tile of the list gets `context`.
    explicit TileList(std::shared_ptr<const TileContext> context);

    const TileContext& Context() const { return *m_context; }

    /// The tile of cell (x, y) at `level` of map type `mt`: the list's when it
    /// has one, else a new tile appended to the list and loaded at once. Null
    /// (and nothing appended) for a kind other than 1 and 2.
    std::shared_ptr<Tile> FindOrCreate(std::int32_t x, std::int32_t y, std::int32_t level, MapType mt);
    /// The list's tile of that identity, or null.
    std::shared_ptr<Tile> Find(std::int32_t x, std::int32_t y, std::int32_t level, MapType mt) const;

    std::size_t Count() const { return m_tiles.size(); }
    bool Empty() const { return m_tiles.empty(); }
    const std::shared_ptr<Tile>& At(std::size_t i) const { return m_tiles.at(i); }
    Tiles::const_iterator begin() const { return m_tiles.begin(); }
    Tiles::const_iterator end() const { return m_tiles.end(); }

    void Clear();
    /// Removes every tile for which `drop` says so, keeping the order of the
    /// rest; returns how many went.
    std::size_t DropTilesIf(const std::function<bool(const Tile&)>& drop);
    /// Removes every tile whose cache file does not exist.
    std::size_t DropUncachedTiles();
    /// Removes every tile for which an earlier tile of the list has the same
    /// X, Y and level (source and kind are not compared).
    std::size_t DropDuplicateTiles();

private:
    struct TileId {
        std::int32_t x;
        std::int32_t y;
        std::int32_t level;
        MapType mt;
        bool operator==(const TileId&) const = default;
    };
    struct TileIdHash {
        std::size_t operator()(const TileId& id) const noexcept;
    };

    void Append(std::shared_ptr<Tile> tile);
    void RebuildIndex();

    std::shared_ptr<const TileContext> m_context;
    Tiles m_tiles;
    /// Position of each identity's tile.
    std::unordered_map<TileId, std::size_t, TileIdHash> m_index;
};

} // namespace orvane::tiles
