#pragma once

// A bound on the decoded tile images the view holds while the user browses.
// Every tile the view ever painted would otherwise keep its image (about
// 192 KB) until a reload. The budget remembers the order in which tiles
// were last painted and names, after each paint, the images to let go of:
// the least recently painted beyond the budget, never one of the paint just
// done and never one the caller says is in use (a tile a download still
// writes to). A released tile loads again from the disk cache when a paint
// next asks for it.
//
// The view model calls BeginPaint before visiting the cells, Painted for
// each cell's tile, then Release with a test for tiles in use, and frees
// the decoded image of each key returned. Forget drops a tile the list let
// go of by other means (reload, region compile).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

namespace orvane::mapview {

/// Decoded images kept by default: about 96 MB of 256 x 256 RGB tiles,
/// several screens' worth on any monitor.
inline constexpr std::size_t kDefaultTileImageBudget = 512;

/// A tile of the view's list: its cell, level and map type.
struct TileImageKey {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    std::uint8_t mapType = 0;
    bool operator==(const TileImageKey&) const = default;
};

struct TileImageKeyHash {
    std::size_t operator()(const TileImageKey& key) const noexcept;
};

class TileImageBudget {
public:
    explicit TileImageBudget(std::size_t budget = kDefaultTileImageBudget);

    /// A paint starts; tiles painted from now on belong to it.
    void BeginPaint();
    /// The paint visited this tile: it becomes the most recently painted.
    void Painted(const TileImageKey& key);
    /// The tile is gone from the view's list: no longer counted.
    void Forget(const TileImageKey& key);

    /// The images to release now so that at most `budget` stay held: the
    /// least recently painted first, skipping tiles painted by the current
    /// paint and tiles for which `inUse` is true (those stay counted, so
    /// more than the budget may stay held). Released keys are no longer
    /// counted until painted again.
    std::vector<TileImageKey> Release(const std::function<bool(const TileImageKey&)>& inUse = {});

    /// Tiles counted as holding an image, and the bound.
    std::size_t Held() const { return m_order.size(); }
    std::size_t Budget() const { return m_budget; }

private:
    struct Entry {
        TileImageKey key;
        std::uint64_t paint = 0;
    };
    std::size_t m_budget;
    std::uint64_t m_paint = 0;
    std::list<Entry> m_order; // most recently painted first
    std::unordered_map<TileImageKey, std::list<Entry>::iterator, TileImageKeyHash> m_entries;
};

} // namespace orvane::mapview
