#pragma once

// Texts of the desktop program: the main window, its pages and dialogs:
// captions, hints, dialog titles and filters, the status bar, the about
// window. Hints hold both languages in one string; "\r" breaks a tooltip
// into lines and a "|" ends the part shown as tooltip. Filters are written
// "name|patterns|name|...".
//
// Texts shared with other parts of the program live beside those parts
// (Conversion.hpp, Assembly.hpp, GeoTiff.hpp, Shell.hpp, Vistrel.hpp,
// RegionCompile.hpp).

#include "util/msg/Conversion.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

// ---- the program ------------------------------------------------------------
/// The application's name: title of the error display, settings folder owner.
inline constexpr std::string_view kApplicationName = "OrvaneEditor";
inline constexpr std::string_view kConverterPageCaption = "Convertor";
inline constexpr std::string_view kMapPageCaption = "Map";

// ---- converter toolbar --------------------------------------------------------
inline constexpr std::string_view kConvertMapHint = "Select map to convert Выберите карту для конвертирования";
inline constexpr std::string_view kExportGoogleMvHint = "Конвертировать карту в кэш GoogleMV";
inline constexpr std::string_view kImportButtonCaption = "FillInside";
inline constexpr std::string_view kAboutHint = "About program";
inline constexpr std::string_view kExitHint = "Exit application";

// ---- offset fields --------------------------------------------------------------
inline constexpr std::string_view kOffsetXLabel = "  dX = ";
inline constexpr std::string_view kOffsetYLabel = "  dY = ";
inline constexpr std::string_view kOffsetNote = " - use correction mode to get this values (or just leave it 0)";
inline constexpr std::string_view kOffsetNoteHint =
    "Используйте режим Корректировка карты в Orvane, чтобы получить эти значения (а так оставьте их нулями)\r"
    "Use Correction mode in Orvane to get this values (not need for correct map, just leave it zero)";

// ---- settings page ----------------------------------------------------------------
inline constexpr std::string_view kSettingsGroupCaption = " Settings (final map quality and file size depend on its) ";
inline constexpr std::string_view kJpegCompressionLabel = "JPEG compression";
inline constexpr std::string_view kQualityHint =
    "Укажите степень сжатия исходной карты, пример того, чтовы получите, видно \r"
    "для сравнения на изображениях ниже\rSpecifiy final map quality, sample is shown below";
inline constexpr std::string_view kQualityLowEnd = "0";
inline constexpr std::string_view kQualityHighEnd = "80";
inline constexpr std::string_view kRecommendedRangeHint = "Recomended values range";
inline constexpr std::string_view kExtremeMemoryHint = "Extreme memory usage!";

inline constexpr std::string_view kGrayscaleCaption = "Grayscale";
inline constexpr std::string_view kGrayscaleHint = "Чтобы получить черно-белую карту\rCreate black-white map";
inline constexpr std::string_view kPngCaption = "PNG format";
inline constexpr std::string_view kPngHint =
    "Используйте для карт с малым числом цветов (влияет только для базовый уровнень карты, для масштабом будет "
    "использован jpg)\rUse for maps with low color numbers (influence on most detailed level only)";
inline constexpr std::string_view kIgnoreBorderCaption = "Ignore border";
inline constexpr std::string_view kIgnoreBorderHint =
    "Блоки на границе карты (обычно - неполные) не будут включены в состав карты\r"
    "Tiles at map border (usually partly) will not included in map";
inline constexpr std::string_view kPauseAtBuildCaption = "Pause at build";
inline constexpr std::string_view kPauseAtBuildHint =
    "Make pause before final map build for your custom tile processing \r"
    "Сделать паузу после нарезки блоков для вашей обработки блоков карты перед ее сборкой";
inline constexpr std::string_view kLeaveTmpTilesCaption = "Leave tmp tiles";
inline constexpr std::string_view kLeaveTmpTilesHint =
    "Leave temp tiles for debug\rОставить временные блоки для отладки";

inline constexpr std::string_view kLevelsLabel = "Levels of scaling to smaller size";
inline constexpr std::string_view kLevelsHint =
    "Orig/32 - означает, что вам также будут доступны 5 меньших масштабов\r"
    "исходной карты, увеличивает размер итоговой карты в 1,3 раза\r"
    "Orig/32 - you will get 5 levels of scale additionally to most detailed level (increase map size in 1.3, "
    "require 256Mb)";
inline constexpr std::string_view kLevelsLowEnd = "Orig";
inline constexpr std::string_view kLevelsHighEnd = "Orig/32";

inline constexpr std::string_view kMapFitCaption = " Map fit ";
inline constexpr std::string_view kMapFitSmaller = "to smaller size (GoogleMV)";
inline constexpr std::string_view kMapFitEvenSmaller = "to even smaller size";
inline constexpr std::string_view kMapFitGreater = "to greater size";
inline constexpr std::string_view kMapFitHint =
    "Базовый уровень будет ближайший\rменьший масштаб (используйте для GoogleMV, например) (может уменьшить растр "
    "карты до 4 раз),\rлибо еще более мелкий (уменьшение до 16 раз),\r"
    "либо ближайший больший (может УВЕЛИЧИТЬ растр карты до 4 раз!)";

inline constexpr std::string_view kOriginalTileCaption = "Original map image tile";
inline constexpr std::string_view kCompressedTileCaption = "Compressed map image";
inline constexpr std::string_view kCompressedTileHint = "Пример сжатого таким образом изображения";

// ---- progress page ------------------------------------------------------------------
/// The progress label before a run has read its calibration.
inline constexpr std::string_view kProgressLabelInitial = " ---/---";

// ---- file dialogs ---------------------------------------------------------------------
inline constexpr std::string_view kOpenMapTitle = "Open Ozi or GeoTIFF map...";
inline constexpr std::string_view kOpenMapFilter =
    "All supported maps (*.map;*.tif)|*.map;*.tif|Map (*.map)|*.map|GeoTIFF (*.tif)|*.tif";
inline constexpr std::string_view kExportMapTitle = "Export map...";
inline constexpr std::string_view kExportMapFilter = "Orvane map (*.qvm)|*.qvm";
/// The save dialog of a conversion, a region compile and an assembly: the
/// package or an MBTiles file (the extension chosen decides).
inline constexpr std::string_view kExportMapOrMBTilesFilter = "Orvane map (*.qvm)|*.qvm|MBTiles (*.mbtiles)|*.mbtiles";
inline constexpr std::string_view kLoadPlanTitle = "Load map params";

// ---- GoogleMV export ------------------------------------------------------------------
inline constexpr std::string_view kGoogleMvReminderCaption = "Напоминание";
inline constexpr std::string_view kGoogleMvReminder =
    "Влияет только параметр Levels of scaling.\n\rПолученная карта сохраняется в формате PNG 24-bit, вы можете "
    "быстро сверить привязку карты в Ози. Кроме того, вы можете сделать повторный экспорт из GoogleMV только той "
    "части, которая вам нужна! Привязка карты для Orvane после экспорта из GoogleMV полностью с ним совпадает (для "
    "карт крупного масштаба). Только не забудьте поставить галку Привязка для Ози в опциях экспорта.";
inline constexpr std::string_view kGoogleMvFolderTitle =
    "Select GoogleMV2 folder, please\n\rУкажите папку с GoogleMV2, пожалуйста";

// ---- map page -----------------------------------------------------------------------------
inline constexpr std::string_view kTileSourceItems[] = {
    "VirtualEarth Surface",    "VirtualEarth Map", "Google Surface", "Google Map",   "OpenStreetMap Mapnik",
    "OpenStreetMap Osmrender", "Gurtam",           "Custom Map 1",   "Custom Map 2",
};

inline constexpr std::string_view kCompileTab = "Compile";
inline constexpr std::string_view kSettingsTab = "Settings";
inline constexpr std::string_view kGpsTab = "GPS";
inline constexpr std::string_view kVistrelTab = "Vistrel";

inline constexpr std::string_view kLatCaption = "Lat";
inline constexpr std::string_view kLonCaption = "Lon";
inline constexpr std::string_view kLatHint = "Широта";
inline constexpr std::string_view kLonHint = "Долгота";
inline constexpr std::string_view kMapDimensionCaption = "Resulting map dimension:";

inline constexpr std::string_view kProxyPasswordCaption = "Proxy pasw";
inline constexpr std::string_view kProxyPortCaption = "Proxy port";
inline constexpr std::string_view kProxyServerCaption = "Proxy server";
inline constexpr std::string_view kProxyUserCaption = "Proxy user";
inline constexpr std::string_view kCoordinateFormatItems[] = {"GG.GGGGG", "GG MM.MMM", "GG MM SS.S"};
inline constexpr std::string_view kCoordinateDatumItems[] = {"WGS84", "PULKOVO1942"};

inline constexpr std::string_view kGpsPortCaption = "Serial port";
/// The GPS port field's first text: the usual USB serial receiver's device.
inline constexpr std::string_view kGpsPortInitial = "/dev/ttyUSB0";
inline constexpr std::string_view kGpsOnOffCaption = "GPS On/Off";

inline constexpr std::string_view kLoginCaption = "Login";
inline constexpr std::string_view kPassCaption = "Pass";
inline constexpr std::string_view kSecretCaption = "Secret";
inline constexpr std::string_view kVistrelInfoCaption = " Info ";

// ---- status bar ------------------------------------------------------------------------------
inline constexpr std::string_view kDownloadedMbPanel = "Downloaded, Mb:";
inline constexpr std::string_view kMemoryUsedPanel = "Mem used, Mb:";
inline constexpr std::string_view kMemoryFigurePanel = "Mb";
inline constexpr std::string_view kTilesInMemoryPanel = "Tiles in mem:downloaded";
inline constexpr std::string_view kLatPanel = "Lat";
inline constexpr std::string_view kLonPanel = "Lon";

/// The compile progress page's count of tiles waiting for download.
inline std::string TilesLeft(std::size_t waiting)
{
    return std::to_string(waiting) + " left";
}

// ---- about window --------------------------------------------------------------------------------
inline constexpr std::string_view kAboutCaption = "About";
inline constexpr std::string_view kAboutProductName = "Orvane\nStudio";
inline constexpr std::string_view kVisitOurSite = "Visit our site for more information";
/// The about window's button: the two Cyrillic letters О and К.
inline constexpr std::string_view kAboutOkButton = "ОК";

// ---- failures shown by the window ----------------------------------------------------------------
/// A field's text that is not a whole number (the proxy port).
inline std::string InvalidIntegerValue(const std::string& text)
{
    return OffsetNotWholeNumber(text);
}

/// A job on the worker thread failed without a text of its own.
inline constexpr std::string_view kJobOutOfMemory = "Out of memory";
inline constexpr std::string_view kJobUnknownFailure = "Unknown failure";

} // namespace orvane::msg
