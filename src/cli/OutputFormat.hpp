#pragma once

// The output kind on the command line: --format qvm|mbtiles where the
// output name's extension says nothing, and what a command says it wrote.

#include "CliCommon.hpp"

#include "conversion/MapOutput.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::cli {

/// The value of --format; throws UsageError for anything but qvm or mbtiles.
conversion::MapFileKind ParseFormatOption(const std::string& value);

/// ChooseMapOutput for the command line: a name whose extension contradicts
/// --format is a usage error.
conversion::MapOutput ChooseOutput(const std::filesystem::path& name, std::optional<conversion::MapFileKind> format);

/// "Wrote A and B" (a package) or "Wrote A" (an MBTiles file).
std::string WroteText(const conversion::MapOutput& output);

} // namespace orvane::cli
