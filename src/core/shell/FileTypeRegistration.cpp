#include "shell/FileTypeRegistration.hpp"

#include "util/ByteOrder.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"
#include "util/RunningProgram.hpp"
#include "util/msg/DesktopProgram.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

extern char** environ;

namespace orvane::shell {

namespace {

namespace fs = std::filesystem;

/// The names earlier versions registered under, removed at every start.
constexpr std::string_view kObsoleteEntry = "orvane-editor.desktop";
constexpr std::string_view kObsoletePackage = "orvane-zentramap.xml";
constexpr std::string_view kObsoleteIcon = "orvane-editor.png";

/// The file's bytes when it is a regular file of sane size; nullopt for a
/// missing file and anything else (a FIFO is not waited on, a device not
/// read).
std::optional<std::string> ReadBack(const fs::path& path)
{
    try {
        return ReadRegularFile(path, kMaxRegistrationFileBytes);
    } catch (const Error&) {
        return std::nullopt;
    }
}

enum class WriteOutcome { Unchanged, Written, Failed };

/// Writes `content` to `path` unless it already holds exactly that, through
/// the whole-file writer, so a program started twice never leaves half a
/// file and whatever is planted at the name is replaced, not followed.
WriteOutcome WriteIfChanged(const fs::path& path, std::string_view content)
{
    if (const auto old = ReadBack(path); old && *old == content) return WriteOutcome::Unchanged;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return WriteOutcome::Failed;
    try {
        WriteWholeFile(path, content);
    } catch (const Error&) {
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

enum class RemoveOutcome { Kept, Removed, Failed };

/// Removes the entry at `path` (a link itself, not what it leads to) when
/// `isOurs` says so of its content.
template <class Predicate>
RemoveOutcome RemoveIf(const fs::path& path, Predicate isOurs)
{
    const auto content = ReadBack(path);
    if (!content || !isOurs(*content)) return RemoveOutcome::Kept;
    std::error_code ec;
    fs::remove(path, ec);
    return ec ? RemoveOutcome::Failed : RemoveOutcome::Removed;
}

/// Removes the entry at `path` whatever it is; true unless that failed.
bool RemoveEntry(const fs::path& path)
{
    std::error_code ec;
    fs::remove(path, ec);
    return !ec;
}

/// The desktop entry that runs `exec` with the files to open; the installed
/// one (data/desktop-entry.desktop.in) says the same with "orvane-studio".
std::string DesktopEntryText(std::string_view exec, bool perUser)
{
    std::string text = "[Desktop Entry]\n";
    const auto add = [&text](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append("\n");
    };
    add("Type", "Application");
    add("Name", msg::kProgramTitle);
    add("GenericName", msg::kProgramGenericName);
    add("Comment", msg::kProgramComment);
    add("Exec", std::string(exec) + " %F");
    add("Icon", DesktopId());
    add("Terminal", "false");
    add("StartupNotify", "true");
    add("StartupWMClass", msg::kApplicationName); // the window's class: the application's name
    add("Categories", "Science;Geography;");
    add("MimeType", std::string(kQvmMimeType) + ";" + std::string(kQvoMimeType) + ";");
    add("Keywords", "map;tiles;package;OziExplorer;GeoTIFF;");
    if (perUser) text.append(kPerUserEntryMark).append("\n");
    return text;
}

/// Width of a square PNG image from its header; nullopt for anything else.
std::optional<std::uint32_t> SquarePngSize(std::string_view png)
{
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (png.size() < 24 || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR") return std::nullopt;
    auto be32 = [&](std::size_t at) { return GetBe32(reinterpret_cast<const std::uint8_t*>(png.data()) + at); };
    const std::uint32_t width = be32(16);
    const std::uint32_t height = be32(20);
    if (width == 0 || width != height || width > 1024) return std::nullopt;
    return width;
}

/// Runs a program found on PATH with its output discarded and waits for it.
/// A missing program is not an error.
void RunQuietly(const char* program, const std::string& argument)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string name = program;
    std::string arg = argument;
    char* argv[] = {name.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

std::string_view DesktopId()
{
    return ORVANE_DESKTOP_ID;
}

fs::path UserDataHome(const char* xdgDataHome, const char* home)
{
    if (xdgDataHome != nullptr && *xdgDataHome != '\0') {
        const fs::path p(xdgDataHome);
        if (p.is_absolute()) return p;
    }
    if (home != nullptr && *home != '\0') {
        const fs::path p(home);
        if (p.is_absolute()) return p / ".local" / "share";
    }
    return {};
}

std::vector<fs::path> SystemDataFolders(const char* xdgDataDirs)
{
    std::vector<fs::path> folders;
    std::string_view list = xdgDataDirs != nullptr ? xdgDataDirs : "";
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const fs::path folder(list.substr(0, colon));
        if (folder.is_absolute()) folders.push_back(folder);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    if (folders.empty()) folders = {"/usr/local/share", "/usr/share"};
    return folders;
}

std::string QvmMimePackage()
{
    auto type = [](std::string_view name, std::string_view comment, std::string_view pattern) {
        return "  <mime-type type=\"" + std::string(name) + "\">\n    <comment>" + std::string(comment) +
               "</comment>\n    <icon name=\"" + std::string(DesktopId()) + "\"/>\n    <glob pattern=\"" +
               std::string(pattern) + "\"/>\n  </mime-type>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
           type(kQvmMimeType, msg::kZentraMapComment, "*.qvm") +
           type(kQvoMimeType, msg::kZentraMapExternalComment, "*.qvo") + "</mime-info>\n";
}

std::string DesktopExecQuote(std::string_view path)
{
    // First the quoting of the Exec key, then the escapes of a string value.
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string ProgramDesktopEntry(const fs::path& programPath)
{
    return DesktopEntryText(DesktopExecQuote(programPath.string()), true);
}

bool RegisterFileTypeIn(const fs::path& dataHome, const std::vector<fs::path>& systemDataFolders,
                        const fs::path& programPath, std::string_view iconPng) noexcept
{
    try {
        if (dataHome.empty()) return false;
        const std::string id(DesktopId());
        const fs::path entry = dataHome / "applications" / (id + ".desktop");
        const fs::path mime = dataHome / "mime";
        const fs::path package = mime / "packages" / (id + ".xml");
        const std::string packageText = QvmMimePackage();

        bool ok = RemoveEntry(dataHome / "applications" / kObsoleteEntry);
        bool packagesChanged = false;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(mime / "packages" / kObsoletePackage, ec))) {
            ok = RemoveEntry(mime / "packages" / kObsoletePackage) && ok;
            packagesChanged = true;
        }

        const bool installed = std::any_of(systemDataFolders.begin(), systemDataFolders.end(), [&](const fs::path& f) {
            std::error_code statError;
            return fs::is_regular_file(f / "applications" / (id + ".desktop"), statError);
        });
        if (installed) {
            // The installed files serve; an entry of ours would hide them.
            const RemoveOutcome oldEntry = RemoveIf(entry, [](const std::string& text) {
                return text.find("\n" + std::string(kPerUserEntryMark) + "\n") != std::string::npos;
            });
            const RemoveOutcome oldPackage =
                RemoveIf(package, [&](const std::string& text) { return text == packageText; });
            ok = oldEntry != RemoveOutcome::Failed && oldPackage != RemoveOutcome::Failed && ok;
            packagesChanged = packagesChanged || oldPackage == RemoveOutcome::Removed;
        } else {
            if (const auto size = SquarePngSize(iconPng)) {
                const std::string folder = std::to_string(*size) + "x" + std::to_string(*size);
                const fs::path icons = dataHome / "icons" / "hicolor" / folder / "apps";
                ok = WriteIfChanged(icons / (id + ".png"), iconPng) != WriteOutcome::Failed && ok;
                ok = RemoveEntry(icons / kObsoleteIcon) && ok;
            }
            ok = WriteIfChanged(entry, ProgramDesktopEntry(programPath)) != WriteOutcome::Failed && ok;
            const WriteOutcome written = WriteIfChanged(package, packageText);
            if (written == WriteOutcome::Failed) return false;
            packagesChanged =
                packagesChanged || written == WriteOutcome::Written || !fs::is_regular_file(mime / "mime.cache", ec);
        }
        if (packagesChanged) RunQuietly("update-mime-database", mime.string());
        return ok;
    } catch (...) {
        return false;
    }
}

void RegisterFileType(std::string_view iconPng) noexcept
{
    try {
        const fs::path program = RunningProgramFile();
        if (program.empty()) return;
        RegisterFileTypeIn(UserDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                           SystemDataFolders(std::getenv("XDG_DATA_DIRS")), program, iconPng);
    } catch (...) {}
}

} // namespace orvane::shell
