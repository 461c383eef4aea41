#pragma once

// The temporary files of one run (a conversion's numbered tiles, an
// assembly's copies of its input tiles) live in a folder of that run's own
// below "tmptiles" beside the output, created exclusively, so that runs
// into one output folder never touch each other's files.

#include <filesystem>

namespace orvane::conversion {

/// Creates the folder `outFile` goes in, and its parents, when missing.
/// Throws Error naming the folder that could not be made.
void CreateOutputFolder(const std::filesystem::path& outFile);

/// Creates "tmptiles" beside `outFile` when it is missing, and in it a new
/// folder named after the output package: its stem ("sheet" for
/// sheet.qvm), or the stem with "-2", "-3" ... while that name is taken.
/// Throws Error naming the folder that could not be made.
std::filesystem::path CreateRunFolder(const std::filesystem::path& outFile);

/// Removes the run's folder when nothing is left in it; "tmptiles" stays.
void RemoveRunFolderIfEmpty(const std::filesystem::path& runFolder) noexcept;

} // namespace orvane::conversion
