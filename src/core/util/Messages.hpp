#pragma once

// Every text the program shows lives under util/msg/, one header per subject:
// fixed texts as inline constexpr std::string_view, composed ones as
// functions in orvane::msg. Tests compare what() with the texts copied
// verbatim, so drift on either side shows.

#include "util/msg/Assembly.hpp"
#include "util/msg/Calibration.hpp"
#include "util/msg/CommandLine.hpp"
#include "util/msg/Conversion.hpp"
#include "util/msg/Files.hpp"
#include "util/msg/GeoTiff.hpp"
#include "util/msg/Gps.hpp"
#include "util/msg/Image.hpp"
#include "util/msg/MapControls.hpp"
#include "util/msg/MBTiles.hpp"
#include "util/msg/Package.hpp"
#include "util/msg/RegionCompile.hpp"
#include "util/msg/Shell.hpp"
#include "util/msg/Tiles.hpp"
#include "util/msg/Vistrel.hpp"
