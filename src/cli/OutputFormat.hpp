#pragma once

// The output kind on the command line: --format qvm|mbtiles where the
// output name's extension says nothing, and what a command says it wrote.

#include "CommandLine.hpp"

#include "conversion/MapOutput.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace orvane::cli {

/// --format, the option of the commands that write a package or an MBTiles file.
std::span<const OptionSpec> OutputFormatOptions();

/// The output `name` means with the command's --format: a name whose
/// extension contradicts --format is a usage error.
conversion::MapOutput ChooseOutput(const ParsedCommand& line, const std::filesystem::path& name);

/// "Wrote A and B" (a package) or "Wrote A" (an MBTiles file).
std::string WroteText(const conversion::MapOutput& output);

} // namespace orvane::cli
