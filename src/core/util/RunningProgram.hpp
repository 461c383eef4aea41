#pragma once

// Where the running program is, and whether it keeps its data beside
// itself. An installed program keeps the user's data in the XDG base
// directories; a portable copy (a file named "portable" beside the program,
// which the build tree also has) keeps its tile cache in the program's
// folder, as the program did on its first platform.

#include <filesystem>
#include <string_view>

namespace orvane {

/// Name of the file whose presence beside the program makes it portable.
inline constexpr std::string_view kPortableMarker = "portable";

/// The running program's file, as the kernel names it; empty when it cannot
/// be told.
std::filesystem::path RunningProgramFile();

/// The program's file from the target of /proc/self/exe. Once the file was
/// replaced (a package upgraded, a program rebuilt while it runs) the kernel
/// appends " (deleted)" to the path, which then names the new file.
std::filesystem::path ProgramFileFromExeLink(std::string_view target);

/// The folder of RunningProgramFile(); empty when it cannot be told.
std::filesystem::path RunningProgramFolder();

/// Whether a program in `programFolder` is a portable copy: the marker is
/// there (any kind of file). False for an empty folder.
bool IsPortableProgram(const std::filesystem::path& programFolder);

} // namespace orvane
