/*
 * Implements the toolkit-free map view: which tiles exist, which are painted and which keep their
 * images, plus pointer panning and region marking. PreparePaint is the hub. It sets the view size,
 * follows a GPS fix, refreshes the centre in degrees, and walks the cells, asking GetTile for
 * each. GetTile creates tiles through the list; each painted tile is recorded with the image
 * budget before images beyond it are released. The centre is held twice: pixels in m_centreX/Y and
 * degrees in m_centreLat/Lon. SetLevel reprojects from the degrees, so those must be refreshed by
 * a paint or ZoomAt to follow a pan.
 */
#include "mapview/MapViewModel.hpp"

#include "geo/TileGrid.hpp"
#include "mapview/WheelZoom.hpp"
#include "tiles/TileCache.hpp"
#include "tiles/TileDownloads.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace orvane::mapview {

namespace fs = std::filesystem;
using tiles::Tile;

namespace {

/// The level-1 tile is always this layer's.
constexpr tiles::MapType kLevelOneMapType = tiles::kGoogleSurface;

// Levels outside the view range pin to its ends, e.g. 0 becomes 1 and 25 becomes 18.
std::int32_t ClampLevel(std::int32_t level)
{
    return std::clamp(level, kMinViewLevel, kMaxViewLevel);
}

// Brings 64-bit pixel sums back to 32 bits, pinning out-of-range values at the int32 limits
// instead of wrapping.
std::int32_t Saturate(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// m_context is declared before m_tiles, so it copies the pointer before m_tiles receives it by
// move; swapping the two members would leave m_context empty.
MapViewModel::MapViewModel(std::shared_ptr<const tiles::TileContext> context)
    : m_context(context), m_tiles(std::move(context))
{}

MapViewModel::~MapViewModel()
{
    // Only a context with a download queue has downloads to cancel.
    if (m_context->downloads != nullptr) m_context->downloads->CancelDownloads(*m_context);
}

void MapViewModel::SetCentre(std::int32_t x, std::int32_t y)
{
    m_centreX = x;
    m_centreY = y;
}

void MapViewModel::SetLevel(std::int32_t level)
{
    // The centre pixels are rebuilt from the degrees of the last paint or ZoomAt, so a SetCentre
    // or drag made since then does not carry over to the new level.
    m_level = ClampLevel(level);
    m_centreX = geo::ViewLonToPixelX(m_level, m_centreLon);
    m_centreY = geo::ViewLatToPixelY(m_level, m_centreLat);
}

void MapViewModel::SetLevelAndCentre(std::int32_t level, double lon, double lat)
{
    // SetLevel's reprojected centre is overwritten right away; m_centreLat/Lon keep their old
    // values until the next paint.
    SetLevel(level);
    m_centreX = geo::ViewLonToPixelX(m_level, lon);
    m_centreY = geo::ViewLatToPixelY(m_level, lat);
}

bool MapViewModel::ZoomAt(std::int32_t x, std::int32_t y, std::int32_t notches)
{
    // ZoomAboutPoint works on the current level, centre and view size; an unchanged level means
    // the zoom hit level 1 or 18, and nothing is modified.
    const ZoomedView zoomed = ZoomAboutPoint(Geometry(), x, y, notches);
    if (zoomed.level == m_level) return false;
    m_level = zoomed.level;
    m_centreX = zoomed.centreX;
    m_centreY = zoomed.centreY;
    // Until the next paint, the centre in degrees is the new one.
    m_centreLat = geo::ViewPixelYToLat(m_centreY, m_level);
    m_centreLon = geo::ViewPixelXToLon(m_centreX, m_level);
    return true;
}

void MapViewModel::SetMapType(tiles::MapType mt)
{
    // The map type is held split into source and kind, so GetMapType recombines them and
    // GetViewTile can ask for the view's kind.
    m_source = tiles::SourceOf(mt);
    m_kind = tiles::KindOf(mt);
}

// ---- the tile list -------------------------------------------------------------------

std::shared_ptr<Tile> MapViewModel::GetTile(std::int32_t x, std::int32_t y, tiles::TileKind kind)
{
    const std::int32_t side = geo::ViewTilesPerSide(m_level);
    // Cells outside the world's square at this level get no tile, which is what PreparePaint's
    // outer ring relies on near the edges.
    if (x < 0 || y < 0 || x >= side || y >= side) return nullptr;
    // At level 1 the fixed layer replaces the view's source and kind, so every layer shares the
    // same level-1 tile.
    const tiles::MapType mt = m_level == 1 ? kLevelOneMapType : tiles::MapTypeOf(m_source, kind);
    return m_tiles.FindOrCreate(x, y, m_level, mt);
}

void MapViewModel::ClearTiles()
{
    m_tiles.Clear();
    // A fresh budget of the same size forgets the keys of the tiles just dropped.
    m_budget = TileImageBudget(m_budget.Budget());
}

void MapViewModel::SetTileImageBudget(std::size_t budget)
{
    m_budget = TileImageBudget(budget);
}

void MapViewModel::ReleaseImagesBeyondBudget()
{
    // A tile still queued or downloading, or whose cache file is being read,
    // keeps its slot: the download or the read will set the image.
    auto inUse = [this](const TileImageKey& key) {
        // The key is looked up again because the tile may have left the list since it was painted;
        // such a key never counts as in use.
        const auto tile = m_tiles.Find(key.x, key.y, key.level, key.mapType);
        return tile != nullptr && (tile->DownloadRequested() || tile->ReadingCache());
    };
    for (const TileImageKey& key : m_budget.Release(inUse)) {
        // Only tiles still in the list release their images; keys whose tiles are gone are simply
        // dropped.
        if (const auto tile = m_tiles.Find(key.x, key.y, key.level, key.mapType)) tile->ReleaseImage();
    }
}

// ---- painting ---------------------------------------------------------------------------

std::vector<PaintCell> MapViewModel::PreparePaint(std::int32_t width, std::int32_t height)
{
    // Negative sizes become 0.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    // A valid fix overrides every drag or SetCentre at each paint.
    if (m_gpsFixValid) {
        m_centreX = geo::ViewLonToPixelX(m_level, m_gpsFix.Longitude);
        m_centreY = geo::ViewLatToPixelY(m_level, m_gpsFix.Latitude);
    }
    m_centreLat = geo::ViewPixelYToLat(m_centreY, m_level);
    m_centreLon = geo::ViewPixelXToLon(m_centreX, m_level);

    // Example: a 400 x 200 view centred at (127, 127) gives cx 200, cy 100, tx and ty 0, nx 1, ny
    // 0, origin (73, -27); the loops then visit columns and rows -1 to 1, 9 cells, with cell (0,
    // 0) placed at (73, -27).
    const std::int64_t cx = m_width / 2;
    const std::int64_t cy = m_height / 2;
    // Division and remainder truncate toward zero, as the paint's tile loop
    // does for centres west or north of the world.
    const std::int64_t tx = m_centreX / kTileSide;
    const std::int64_t ty = m_centreY / kTileSide;
    const std::int64_t nx = m_width / kTileSide;
    const std::int64_t ny = m_height / kTileSide;
    const std::int64_t originX = cx - m_centreX % kTileSide;
    const std::int64_t originY = cy - m_centreY % kTileSide;

    std::vector<PaintCell> cells;
    // Each loop runs 2 * (n / 2) + 3 times, so this reserves exactly the cells visited.
    cells.reserve(static_cast<std::size_t>((2 * (nx / 2) + 3) * (2 * (ny / 2) + 3)));
    m_cellsPainted = 0;
    // The budget must be opened before any Painted call of this paint.
    m_budget.BeginPaint();
    for (std::int64_t i = tx - nx / 2 - 1; i <= tx + nx / 2 + 1; ++i) {
        for (std::int64_t j = ty - ny / 2 - 1; j <= ty + ny / 2 + 1; ++j) {
            ++m_cellsPainted;
            PaintCell cell;
            // Out-of-world columns and rows only reach GetTile, which returns null for them.
            cell.column = Saturate(i);
            cell.row = Saturate(j);
            cell.left = originX + (i - tx) * kTileSide;
            cell.top = originY + (j - ty) * kTileSide;
            cell.tile = GetViewTile(cell.column, cell.row);
            if (cell.tile) {
                // A tile whose image was released beyond the budget reads it back from the cache
                // now that it is in view again.
                cell.tile->ReloadReleasedImage();
                m_budget.Painted(TileImageKey{cell.tile->X, cell.tile->Y, cell.tile->Level, cell.tile->MT});
            }
            cells.push_back(std::move(cell));
        }
    }
    // Releasing comes after every visible tile has been marked as painted, so the tiles just drawn
    // are the most recent ones.
    ReleaseImagesBeyondBudget();
    return cells;
}

double MapViewModel::PointToLatitude(std::int32_t y) const
{
    // Row m_height / 2 maps to the centre row; the others are offset from it in world pixels at
    // the current level.
    return geo::ViewPixelYToLat(Saturate(std::int64_t{y} + m_centreY - m_height / 2), m_level);
}

double MapViewModel::PointToLongitude(std::int32_t x) const
{
    return geo::ViewPixelXToLon(Saturate(std::int64_t{x} + m_centreX - m_width / 2), m_level);
}

// ---- GPS --------------------------------------------------------------------------------

void MapViewModel::UpdateGpsFix(const gps::GpsFix& fix)
{
    m_gpsFix = fix;
    m_gpsFixValid = true;
}

// ---- pointer ----------------------------------------------------------------------------

void MapViewModel::PointerDown(std::int32_t x, std::int32_t y)
{
    if (m_selecting) {
        // A press while selecting starts a zero-size region at the pressed point and shows it.
        m_selection.topLat = m_selection.bottomLat = PointToLatitude(y);
        m_selection.leftLon = m_selection.rightLon = PointToLongitude(x);
        m_selectionShown = true;
        return;
    }
    m_dragging = true;
    m_lastX = x;
    m_lastY = y;
}

bool MapViewModel::PointerMove(std::int32_t x, std::int32_t y)
{
    bool repaint = false;
    if (m_dragging) {
        // The centre moves opposite to the pointer: dragging 10 pixels to the right moves the
        // centre 10 pixels west.
        m_centreX = Saturate(std::int64_t{m_centreX} + m_lastX - x);
        m_centreY = Saturate(std::int64_t{m_centreY} + m_lastY - y);
        m_lastX = x;
        m_lastY = y;
        repaint = true;
    }
    if (m_selecting) {
        // The region only grows to the south-east of the pressed point.
        const double lat = PointToLatitude(y);
        const double lon = PointToLongitude(x);
        // Points north of the top or west of the left edge leave the corresponding edge where it
        // last was.
        if (lat < m_selection.topLat) m_selection.bottomLat = lat;
        if (lon > m_selection.leftLon) m_selection.rightLon = lon;
        repaint = true;
    }
    return repaint;
}

std::optional<RegionEdges> MapViewModel::PointerUp(std::int32_t x, std::int32_t y)
{
    // A drag always ends, even when a region is being marked.
    m_dragging = false;
    if (!m_selecting) return std::nullopt;
    // The release point extends the region like a final move.
    PointerMove(x, y);
    m_selecting = false;
    return m_selection;
}

void MapViewModel::SetSelecting(bool on)
{
    m_selecting = on;
    // Arming or disarming hides any region still shown.
    m_selectionShown = false;
}

// ---- reload and persistence -------------------------------------------------------------

bool MapViewModel::ReloadTiles(std::int32_t width, std::int32_t height)
{
    tiles::TileDownloads* downloads = m_context->downloads;
    // Reloading refuses while downloads run.
    if (downloads != nullptr && downloads->RunningDownloads() != 0) return false;
    // The first clear lets PreparePaint fill the list with just the tiles of the view's cells,
    // whose cache files are then deleted.
    ClearTiles();
    PreparePaint(width, height);
    for (const auto& tile : m_tiles) {
        if (tile->Source == tiles::SourceCode::Custom) continue; // imported tiles cannot be fetched again
        std::error_code ec;
        const fs::path file = tiles::TileCachePath(*tile);
        // Removal errors go to ec and are ignored, so a missing file does not stop the loop.
        fs::remove(file, ec);
        fs::remove(tiles::ValidatorsPath(file), ec);
    }
    // The second clear drops the tiles just emptied, so the next paint creates and fetches them
    // afresh.
    ClearTiles();
    return true;
}

void MapViewModel::ApplyState(const ViewState& state)
{
    // The level is applied first because SetLevel rewrites the centre pixels; a stored centre then
    // overrides them.
    if (state.level) SetLevel(*state.level);
    if (state.centreX) m_centreX = *state.centreX;
    if (state.centreY) m_centreY = *state.centreY;
    // An absent index re-selects the current one, which reapplies its layer.
    SelectMapIndex(state.mapIndex.value_or(m_mapIndex));
}

ViewState MapViewModel::State() const
{
    return ViewState{m_level, m_centreX, m_centreY, m_mapIndex};
}

bool MapViewModel::SelectMapIndex(std::int32_t index)
{
    const tiles::TileSource* entry = tiles::SelectorEntry(*m_context->catalogue, index);
    // An index the catalogue lacks leaves index and layer unchanged.
    if (entry == nullptr) return false;
    m_mapIndex = index;
    SetMapType(entry->MT);
    return true;
}

} // namespace orvane::mapview
