/*
 * Keeps recency in a list ordered most recently painted first, with a map from key to list node so
 * Painted and Forget find a tile without scanning; each node records the paint that last visited
 * it.
 */
#include "mapview/TileImageBudget.hpp"

namespace orvane::mapview {

std::size_t TileImageKeyHash::operator()(const TileImageKey& key) const noexcept
{
    // Mixes the fields by multiply-and-add with an odd 64-bit constant, then folds high bits down;
    // negative cells are taken as unsigned 32-bit values.
    std::uint64_t h = static_cast<std::uint32_t>(key.x);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(key.y);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(key.level);
    h = h * 0x9E3779B97F4A7C15ull + key.mapType;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

TileImageBudget::TileImageBudget(std::size_t budget) : m_budget(budget) {}

void TileImageBudget::BeginPaint()
{
    ++m_paint;
}

void TileImageBudget::Painted(const TileImageKey& key)
{
    if (const auto it = m_entries.find(key); it != m_entries.end()) {
        it->second->paint = m_paint;
        // splice moves the node to the front without invalidating the iterator the map holds for
        // it.
        m_order.splice(m_order.begin(), m_order, it->second);
        return;
    }
    m_order.push_front(Entry{key, m_paint});
    m_entries.emplace(key, m_order.begin());
}

void TileImageBudget::Forget(const TileImageKey& key)
{
    if (const auto it = m_entries.find(key); it != m_entries.end()) {
        m_order.erase(it->second);
        m_entries.erase(it);
    }
}

std::vector<TileImageKey> TileImageBudget::Release(const std::function<bool(const TileImageKey&)>& inUse)
{
    std::vector<TileImageKey> released;
    auto it = m_order.end();
    while (m_order.size() > m_budget && it != m_order.begin()) {
        --it;
        // The list is ordered by paint, so from here to the front every
        // tile belongs to the current paint.
        if (it->paint == m_paint) break;
        // A tile in use is stepped over but stays counted, so the walk can reach the front with
        // more than the budget held.
        if (inUse && inUse(it->key)) continue;
        released.push_back(it->key);
        // The map entry goes first, while the node that holds its key still exists; erase then
        // returns the node after it, so the next --it reaches the older neighbour.
        m_entries.erase(it->key);
        it = m_order.erase(it);
    }
    return released;
}

} // namespace orvane::mapview
