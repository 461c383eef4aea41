// orvane geotiff-map FILE.tif: writes the GeoTIFF's calibration file
// (FILE_QV.MAP beside it) and prints its path, as the main window's
// "Convert GeoTIFF to OziExplorer map" action does.

#include "Commands.hpp"

#include "geotiff/ExportGeoTiffCalibration.hpp"
#include "util/Messages.hpp"

#include <iostream>

namespace orvane::cli {

namespace {

int RunGeoTiffMap(const ParsedCommand& line)
{
    const auto& files = line.Operands();
    if (files.size() != 1) throw UsageError{"expected one GeoTIFF file"};
    const std::filesystem::path map = geotiff::ExportGeoTiffCalibration(files[0]);
    std::cout << msg::MapFileCreated(map.string()) << "\n";
    return kExitOk;
}

} // namespace

const Command& GeoTiffMapCommand()
{
    static const Command command{
        .name = "geotiff-map",
        .summary = "Write FILE_QV.MAP, the OziExplorer calibration of a GeoTIFF, beside it.",
        .operands = {{"FILE.tif", OperandKind::GeoTiff}},
        .run = RunGeoTiffMap,
        .notes = "The GeoTIFF is read through the component libqvegeotiff.so, found beside the program, in the "
                 "program's library folder or through $ORVANE_QVEGEOTIFF.",
    };
    return command;
}

} // namespace orvane::cli
