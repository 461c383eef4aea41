#include "conversion/RunFolder.hpp"

#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::conversion {

namespace fs = std::filesystem;

namespace {

// More runs of one output than anybody keeps; beyond, something is wrong.
constexpr int kMaxRunFolders = 10000;

/// Makes a new folder for the run in the open folder `tmp`, named after
/// `stem`; throws when every name is taken or the folder cannot be made.
fs::path MakeRunFolderIn(int tmp, const fs::path& tmpFolder, const std::string& stem)
{
    for (int n = 1; n <= kMaxRunFolders; ++n) {
        const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
        // mkdir fails on any existing name, a link included: the folder is new and ours.
        if (::mkdirat(tmp, name.c_str(), 0777) == 0) return tmpFolder / name;
        if (errno != EEXIST) throw Error(msg::CannotCreateFolder((tmpFolder / name).string(), SystemErrorText(errno)));
    }
    throw Error(msg::CannotCreateFolder((tmpFolder / stem).string(), SystemErrorText(EEXIST)));
}

} // namespace

void CreateOutputFolder(const fs::path& outFile)
{
    if (!outFile.has_parent_path()) return;
    std::error_code ec;
    fs::create_directories(outFile.parent_path(), ec);
    if (ec) throw Error(msg::CannotCreateFolder(outFile.parent_path().string(), ec.message()));
}

fs::path CreateRunFolder(const fs::path& outFile)
{
    const fs::path outFolder = outFile.has_parent_path() ? outFile.parent_path() : fs::path(".");
    const fs::path tmpFolder = outFolder / "tmptiles";
    CreateOutputFolder(outFile);
    if (::mkdir(tmpFolder.c_str(), 0777) != 0 && errno != EEXIST)
        throw Error(msg::CannotCreateFolder(tmpFolder.string(), SystemErrorText(errno)));
    // "tmptiles" must be a folder of its own: through a link planted in its
    // place the tiles, and what a cancelled run leaves, would land elsewhere.
    // Opened without following a link (and without waiting on a pipe), the
    // run's folder is then made in exactly the folder checked.
    const int tmp = ::open(tmpFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (tmp < 0) {
        if (errno == ENOTDIR || errno == ELOOP)
            throw Error(msg::TemporaryFolderNotAFolder(tmpFolder.string(), DescribeFileKind(tmpFolder)));
        throw Error(msg::CannotCreateFolder(tmpFolder.string(), SystemErrorText(errno)));
    }
    try {
        fs::path runFolder = MakeRunFolderIn(tmp, tmpFolder, outFile.stem().string());
        ::close(tmp);
        return runFolder;
    } catch (...) {
        ::close(tmp);
        throw;
    }
}

void RemoveRunFolderIfEmpty(const fs::path& runFolder) noexcept
{
    // rmdir removes only an empty folder.
    if (!runFolder.empty()) ::rmdir(runFolder.c_str());
}

} // namespace orvane::conversion
