#pragma once

#include <filesystem>

namespace orvane::cli {

/// Folder of the running program (empty when it cannot be told).
std::filesystem::path ProgramDir();

} // namespace orvane::cli
