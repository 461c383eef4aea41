#include "window/ProcessMemory.hpp"

#include <cstdio>
#include <unistd.h>

namespace orvane::gui {

std::uint64_t ResidentSetBytes()
{
    // /proc/self/statm: total program size, then the resident set, in pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm) return 0;
    unsigned long long total = 0, resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &total, &resident);
    std::fclose(statm);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (read != 2 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(pageSize);
}

} // namespace orvane::gui
