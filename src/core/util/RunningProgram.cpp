/*
 * Finds the running program's file through the /proc/self/exe link, removes the kernel's
 * replaced-file suffix, and checks the program's folder for the portable marker.
 */
#include "util/RunningProgram.hpp"

#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

fs::path RunningProgramFile()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // A failed read of the link gives an empty path, so RunningProgramFolder is empty too.
    return ec ? fs::path() : ProgramFileFromExeLink(self.native());
}

fs::path ProgramFileFromExeLink(std::string_view target)
{
    constexpr std::string_view kReplaced = " (deleted)";
    if (target.ends_with(kReplaced)) target.remove_suffix(kReplaced.size());
    return fs::path(target);
}

fs::path RunningProgramFolder()
{
    return RunningProgramFile().parent_path();
}

bool IsPortableProgram(const fs::path& programFolder)
{
    if (programFolder.empty()) return false;
    std::error_code ec;
    // symlink_status lets a dangling link count as the marker; any error gives a status that
    // exists() reports as false.
    return fs::exists(fs::symlink_status(programFolder / kPortableMarker, ec));
}

} // namespace orvane
