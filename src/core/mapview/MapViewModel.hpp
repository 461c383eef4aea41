#pragma once

// The map view without a toolkit: the layer, level and centre it shows, its
// tile list, the cells a paint visits, pointer panning and region marking,
// and the state it keeps between runs. The widget owns one, draws what
// PreparePaint hands back and forwards its pointer events; everything that
// decides which tiles exist, are loaded or are downloaded happens here.
//
// Coordinates are the view variant of the global grid: world pixels at the
// current level, 256 x 2^(level-1) per side, y growing southwards.
//
// All of it belongs to one thread (the user interface's). Tiles are shared
// with the download queue, so dropping them from the list never frees a tile
// a download still writes to. A region compile (CompileRegions) never touches
// the view: it may run on another thread meanwhile, sharing with the view
// only the download queue and the catalogue of the tile context.

#include "gps/GpsFix.hpp"
#include "mapview/RegionSize.hpp"
#include "mapview/TileImageBudget.hpp"
#include "mapview/ViewOptions.hpp"
#include "mapview/ViewShapes.hpp"
#include "mapview/ViewUsers.hpp"
#include "tiles/Tile.hpp"
#include "tiles/TileList.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::mapview {

inline constexpr std::int32_t kMinViewLevel = 1;
inline constexpr std::int32_t kMaxViewLevel = 18;
inline constexpr std::int32_t kTileSide = 256;

/// One cell of a paint: its tile column and row, where the tile's top-left
/// corner goes in the view, and the tile (null for cells outside the world
/// and for layers without a tile class).
struct PaintCell {
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::shared_ptr<tiles::Tile> tile;
};

/// What the view keeps between runs; an absent value keeps the default.
struct ViewState {
    std::optional<std::int32_t> level;
    std::optional<std::int32_t> centreX;
    std::optional<std::int32_t> centreY;
    std::optional<std::int32_t> mapIndex;
};

class MapViewModel {
public:
    /// A view of 400 x 200 pixels at level 1, centre (127, 127), showing
    /// VirtualEarth Surface; tiles get `context`.
    explicit MapViewModel(std::shared_ptr<const tiles::TileContext> context);
    /// Drops the view's waiting downloads from the queue and cancels its
    /// running ones (those of a compile running meanwhile go on); the tiles
    /// they write to stay alive until they end.
    ~MapViewModel();
    MapViewModel(const MapViewModel&) = delete;
    MapViewModel& operator=(const MapViewModel&) = delete;

    const tiles::TileContext& Context() const { return *m_context; }

    // ---- level, centre and layer ---------------------------------------------
    std::int32_t Level() const { return m_level; }
    std::int32_t CentreX() const { return m_centreX; }
    std::int32_t CentreY() const { return m_centreY; }
    void SetCentre(std::int32_t x, std::int32_t y);
    /// Centre in degrees as of the last paint (0, 0 before the first).
    double CentreLatitude() const { return m_centreLat; }
    double CentreLongitude() const { return m_centreLon; }

    /// Changes the level keeping the centre of the last paint; levels
    /// outside 1 to 18 are taken as the nearest of the two.
    void SetLevel(std::int32_t level);
    /// SetLevel, then centres on (lon, lat).
    void SetLevelAndCentre(std::int32_t level, double lon, double lat);
    /// Zooms `notches` levels (positive: closer) about view point (x, y),
    /// which keeps its place on the screen (ZoomAboutPoint). Returns whether
    /// the level changed (not at 1 or 18 going further out or in).
    bool ZoomAt(std::int32_t x, std::int32_t y, std::int32_t notches);
    void SetMapType(tiles::MapType mt);
    tiles::MapType GetMapType() const { return tiles::MapTypeOf(m_source, m_kind); }
    tiles::SourceCode Source() const { return m_source; }
    tiles::TileKind Kind() const { return m_kind; }

    // ---- the tile list -----------------------------------------------------------
    /// The tile of cell (x, y) at the current level for `kind` and the view's
    /// source: the list's, else a new one appended to the list and loaded at
    /// once (cache file or queued download). At level 1 the only tile is the
    /// Google Surface tile of cell (0, 0), whatever the layer. Null outside
    /// the world and for a kind without tiles.
    std::shared_ptr<tiles::Tile> GetTile(std::int32_t x, std::int32_t y, tiles::TileKind kind);
    std::shared_ptr<tiles::Tile> GetViewTile(std::int32_t x, std::int32_t y) { return GetTile(x, y, m_kind); }

    /// Every tile created since the last clear, in creation order.
    const tiles::TileList& Tiles() const { return m_tiles; }
    std::size_t TileCount() const { return m_tiles.Count(); }
    const std::shared_ptr<tiles::Tile>& TileAt(std::size_t i) const { return m_tiles.At(i); }
    /// Empties the list (running downloads keep their tiles alive).
    void ClearTiles();

    /// How many decoded tile images the view keeps while browsing
    /// (kDefaultTileImageBudget unless set); the least recently painted
    /// beyond it let go of their images after each paint and read them
    /// again from the cache when they come back into view.
    void SetTileImageBudget(std::size_t budget);
    const TileImageBudget& ImageBudget() const { return m_budget; }

    // ---- painting ------------------------------------------------------------------
    /// What a paint of a width x height view does before drawing, and so
    /// creates tiles, loads and releases their images: sets the view
    /// rectangle, follows a valid GPS fix, recomputes the centre in
    /// degrees, and visits the cells from one ring beyond the visible area,
    /// column by column from the top left, asking GetViewTile for each. A
    /// tile whose image was released loads it again; afterwards the images
    /// of tiles beyond the budget are released.
    std::vector<PaintCell> PreparePaint(std::int32_t width, std::int32_t height);
    /// What the last paint showed: {Level(), CentreX(), CentreY(), Width(),
    /// Height()}.
    ViewGeometry Geometry() const { return ViewGeometry{m_level, m_centreX, m_centreY, m_width, m_height}; }
    std::int64_t CellsPainted() const { return m_cellsPainted; }
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }

    /// Latitude of view row y and longitude of view column x, for the view
    /// rectangle of the last paint.
    double PointToLatitude(std::int32_t y) const;
    double PointToLongitude(std::int32_t x) const;

    // ---- switches the window sets --------------------------------------------------
    bool TileBordersShown() const { return m_tileBordersShown; }
    void SetTileBordersShown(bool shown) { m_tileBordersShown = shown; }
    /// Grid, scale, users shown, coordinate notation and datum.
    const ViewOptions& Options() const { return m_options; }
    ViewOptions& Options() { return m_options; }

    // ---- position-service users ------------------------------------------------------
    /// The users the view draws (when Options().usersShown) and the Vistrel
    /// tab lists.
    const ViewUsers& Users() const { return m_users; }
    ViewUsers& Users() { return m_users; }

    // ---- GPS ---------------------------------------------------------------------------
    /// Stores the fix; from now on every paint centres on it.
    void UpdateGpsFix(const gps::GpsFix& fix);
    void ClearGpsFix() { m_gpsFixValid = false; }
    bool GpsFixValid() const { return m_gpsFixValid; }
    const gps::GpsFix& GpsFix() const { return m_gpsFix; }

    // ---- pointer ---------------------------------------------------------------------
    /// A press at view point (x, y): starts a region when selecting,
    /// otherwise a drag.
    void PointerDown(std::int32_t x, std::int32_t y);
    /// Moves the centre by the pointer's travel while dragging and extends
    /// the region to the south-east while selecting. Returns whether the
    /// view must be repainted.
    bool PointerMove(std::int32_t x, std::int32_t y);
    /// Ends a drag or a region. For a region, returns its edges (the page's
    /// selection notification); the region is empty when its left equals its
    /// right or its top its bottom.
    std::optional<RegionEdges> PointerUp(std::int32_t x, std::int32_t y);
    bool Dragging() const { return m_dragging; }

    /// Arms region marking: the next press-drag-release defines the region.
    void SetSelecting(bool on);
    bool Selecting() const { return m_selecting; }
    bool SelectionShown() const { return m_selectionShown; }
    void SetSelectionShown(bool shown) { m_selectionShown = shown; }
    const RegionEdges& Selection() const { return m_selection; }
    /// The region edits write the edges back.
    void SetSelection(const RegionEdges& edges) { m_selection = edges; }

    // ---- reload and persistence ------------------------------------------------------
    /// Reloads the tiles around a width x height view: refused (false) while
    /// downloads run; otherwise creates the tiles of the view's cells again,
    /// deletes the cache files of those not of a custom layer and empties the
    /// list, so the next paint downloads them again.
    bool ReloadTiles(std::int32_t width, std::int32_t height);

    /// Applies stored state: the level (through SetLevel), the centre and the
    /// map index, then the layer of the catalogue entry of that index (an
    /// index no entry has keeps the index and layer as they were).
    void ApplyState(const ViewState& state);
    ViewState State() const;
    std::int32_t MapIndex() const { return m_mapIndex; }
    /// Sets the map index and shows that selector item's layer; false (and
    /// nothing changed) when the catalogue has no entry of that index.
    bool SelectMapIndex(std::int32_t index);

private:
    void ReleaseImagesBeyondBudget();

    std::shared_ptr<const tiles::TileContext> m_context;
    tiles::TileList m_tiles;
    TileImageBudget m_budget;

    std::int32_t m_centreX = 127;
    std::int32_t m_centreY = 127;
    std::int32_t m_level = 1;
    tiles::SourceCode m_source = tiles::SourceCode::VirtualEarth;
    tiles::TileKind m_kind = tiles::TileKind::Surface;
    double m_centreLat = 0;
    double m_centreLon = 0;
    std::int32_t m_width = 400;
    std::int32_t m_height = 200;
    std::int64_t m_cellsPainted = 0;
    std::int32_t m_mapIndex = 0;
    bool m_tileBordersShown = false;
    ViewOptions m_options;
    ViewUsers m_users;

    gps::GpsFix m_gpsFix;
    bool m_gpsFixValid = false;

    bool m_dragging = false;
    std::int32_t m_lastX = 0;
    std::int32_t m_lastY = 0;
    bool m_selecting = false;
    bool m_selectionShown = false;
    RegionEdges m_selection;
};

} // namespace orvane::mapview
