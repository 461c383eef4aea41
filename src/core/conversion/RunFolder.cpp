#include "conversion/RunFolder.hpp"

#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane::conversion {

namespace fs = std::filesystem;

namespace {

// More runs of one output than anybody keeps; beyond, something is wrong.
constexpr int kMaxRunFolders = 10000;

} // namespace

fs::path CreateRunFolder(const fs::path& outFile)
{
    const fs::path outFolder = outFile.has_parent_path() ? outFile.parent_path() : fs::path(".");
    const fs::path tmpFolder = outFolder / "tmptiles";
    std::error_code ec;
    fs::create_directories(tmpFolder, ec);
    if (ec) throw Error(msg::CannotCreateFolder(tmpFolder.string(), ec.message()));

    const std::string stem = outFile.stem().string();
    for (int n = 1; n <= kMaxRunFolders; ++n) {
        const fs::path folder = tmpFolder / (n == 1 ? stem : stem + "-" + std::to_string(n));
        // mkdir fails on any existing name, a link included: the folder is new and ours.
        if (::mkdir(folder.c_str(), 0777) == 0) return folder;
        if (errno != EEXIST) throw Error(msg::CannotCreateFolder(folder.string(), SystemErrorText(errno)));
    }
    throw Error(msg::CannotCreateFolder((tmpFolder / stem).string(), SystemErrorText(EEXIST)));
}

void RemoveRunFolderIfEmpty(const fs::path& runFolder) noexcept
{
    // rmdir removes only an empty folder.
    if (!runFolder.empty()) ::rmdir(runFolder.c_str());
}

} // namespace orvane::conversion
