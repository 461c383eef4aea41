#include "CliCommon.hpp"

#include <system_error>

namespace orvane::cli {

std::filesystem::path ProgramDir()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

} // namespace orvane::cli
