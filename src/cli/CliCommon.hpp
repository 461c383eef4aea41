#pragma once

#include "CommandLine.hpp"
#include "util/HttpClient.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::cli {

/// Folder of the running program (empty when it cannot be told).
std::filesystem::path ProgramDir();

/// The proxy a --proxy value names: a proxy URL or HOST:PORT, handed to the
/// HTTP client as it is; throws UsageError for an empty value.
HttpProxy ProxyOption(const std::string& value);

/// A Decimal option's value, which must lie in [min, max]; throws
/// UsageError otherwise. The option must have been given.
double DecimalInRange(const ParsedCommand& line, std::string_view option, double min, double max);

} // namespace orvane::cli
