#pragma once

// Texts of the map page: the strip above the map view, the texts the view
// draws over its tiles, the status panels of the pointer position, the
// "Compile" tab and its progress page. Message boxes of the region compiler
// are in RegionCompile.hpp; the layer selector's items in mapview/RegionSize.hpp;
// the coordinate lists' items in geo/CoordinateText.hpp.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

// ---- the strip above the view ----------------------------------------------
inline constexpr std::string_view kReloadCaption = "R";
inline constexpr std::string_view kReloadHint = "Reload all tiles on screen Загрузить заново все блоки на экране";
inline constexpr std::string_view kOnlineCaption = "Online";
inline constexpr std::string_view kOnlineHint = "Download missing tiles Скачивать недостающие блоки";
inline constexpr std::string_view kScaleCaption = "Scale";
inline constexpr std::string_view kScaleHint = "Масштабная сетка(при мелких масштабах не корректна)";
inline constexpr std::string_view kGridCaption = "Grid";
inline constexpr std::string_view kGridHint = "Координатная сетка";
inline constexpr std::string_view kTilesCaption = "Tiles";
inline constexpr std::string_view kTilesHint = "Show tiles border Показать границы блоков";

/// Reload refused while downloads run.
inline constexpr std::string_view kReloadWhileDownloading = "Only when no tiles in queue to download";
inline constexpr std::string_view kReloadWhileDownloadingCaption = "Warning";

// ---- texts drawn in the view -----------------------------------------------
/// Units of the scale grid's label ("5km", "200m").
inline constexpr std::string_view kScaleUnitKilometres = "km";
inline constexpr std::string_view kScaleUnitMetres = "m";

/// A user's speed beside the marker: the whole number, then the unit.
inline std::string UserMarkerSpeed(std::string_view wholeKmh)
{
    return std::string(wholeKmh) + " км/ч";
}

/// The GPS read-out: course in whole degrees and speed in whole km/h.
inline std::string GpsCourseReadout(std::int64_t wholeDegrees)
{
    return "CRS=" + std::to_string(wholeDegrees) + " °";
}
inline std::string GpsSpeedReadout(std::int64_t wholeKmh)
{
    return "SPD=" + std::to_string(wholeKmh) + " km/h";
}

/// Credit the OpenStreetMap tile servers ask for wherever their tiles show.
inline constexpr std::string_view kOpenStreetMapAttribution = "© OpenStreetMap contributors";

// ---- status bar ------------------------------------------------------------
/// Panels 5 and 6 before the pointer first moves over the view.
inline constexpr std::string_view kLatitudePanelInitial = "Lat";
inline constexpr std::string_view kLongitudePanelInitial = "Lon";

// ---- the "Compile" tab -----------------------------------------------------
inline constexpr std::string_view kRegionBoundariesCaption = "Map region boundaries";
inline constexpr std::string_view kTopLeftCornerCaption = " Top left corner coordinates ";
inline constexpr std::string_view kBottomRightCornerCaption = " Bottom right corner ";
inline constexpr std::string_view kLatitudeCaption = "Lat";
inline constexpr std::string_view kLongitudeCaption = "Lon";
inline constexpr std::string_view kLatitudeEditHint = "Широта";
inline constexpr std::string_view kLongitudeEditHint = "Долгота";
inline constexpr std::string_view kRegionEditInitial = "0";
inline constexpr std::string_view kSetOnMapCaption = "Set on map";
inline constexpr std::string_view kSetOnMapHint =
    "Указать на карте границы создаваемой карты (кликни и тяни)  | Specify on map (click and drag)";
inline constexpr std::string_view kMapZoomCaption = "Map zoom";
inline constexpr std::string_view kMapZoomHint = "Масштаб карты для сборки";
inline constexpr std::string_view kMapDimCaption = "Resulting map dimension:";
inline constexpr std::string_view kTileCountCaption = "Resulting map tile count:";
inline constexpr std::string_view kAddRegionCaption = "+";
inline constexpr std::string_view kAddRegionHint =
    "Add selection to compile list Добавить выделенный регион в список сборки";
inline constexpr std::string_view kDeleteRegionCaption = "-";
inline constexpr std::string_view kDeleteRegionHint = "Delete Удалить";
inline constexpr std::string_view kSavePlanHint = "Сохранить параметры сборки карты   Save map compile params";
inline constexpr std::string_view kOpenPlanHint = "Загрузить параметры сборки карты   Load map compile params";
inline constexpr std::string_view kCompileListHint = "Compile list Список сборки";
inline constexpr std::string_view kCompileMapCaption = "Compile map...";
inline constexpr std::string_view kCompileMapHint = "Собрать карту для регионов в списке";
// The compile's choice to ask again for old cached tiles (If-Modified-Since).
inline constexpr std::string_view kRefreshOlderCaption = "Refresh cached tiles older than";
inline constexpr std::string_view kRefreshOlderNever = "never";
inline constexpr std::string_view kRefreshOlderSuffix = " days";
inline constexpr std::string_view kRefreshOlderHint =
    "Обновить тайлы кэша старше N дней | Ask the server again for cached tiles older than N days";

inline constexpr std::string_view kSavePlanTitle = "Save map params";
inline constexpr std::string_view kOpenPlanTitle = "Load map params";
inline constexpr std::string_view kPlanFilter = "Map params (*.mapp)|*.mapp";

// ---- the compile progress page ---------------------------------------------
inline constexpr std::string_view kCompileStatusCaption = " Map compile status ";
inline constexpr std::string_view kTilesToDownloadCaption = "Tiles to download:";
inline constexpr std::string_view kCancelCaption = "Cancel";

} // namespace orvane::msg
