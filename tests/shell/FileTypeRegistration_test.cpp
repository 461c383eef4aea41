/*
 * Tests how the program registers its file types with the desktop. It covers finding the user and
 * system data folders from environment values, and quoting the program path for a desktop entry's
 * Exec key. Its main subject is RegisterFileTypeIn, which writes a MIME package, a desktop entry
 * and a 48x48 icon below a data home. Each registration test works in a fresh TempDir and passes
 * its own list of system folders. Later tests check that files at older names are removed, that an
 * installed system entry makes marked per-user copies go, and that odd files already at the target
 * paths are replaced.
 */
#include "shell/FileTypeRegistration.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::shell {
namespace {

namespace fs = std::filesystem;
using orvane::test::ReadFile;
using orvane::test::TempDir;

// ---- where ------------------------------------------------------------------

struct DataHomeCase {
    const char* name;
    const char* xdgDataHome;
    const char* home;
    fs::path expected;
};

// UserDataHome takes the two environment values as arguments. An absolute XDG_DATA_HOME is used as
// it is; otherwise an absolute HOME gains .local/share; with neither, the result is an empty path.
const DataHomeCase kDataHomeCases[] = {
    {"XdgDataHomeWins", "/data/home", "/home/u", "/data/home"},
    {"UnsetFallsBackToHome", nullptr, "/home/u", "/home/u/.local/share"},
    {"EmptyFallsBackToHome", "", "/home/u", "/home/u/.local/share"},
    {"RelativeIsIgnored", "data", "/home/u", "/home/u/.local/share"},
    {"NeitherKnown", nullptr, nullptr, ""},
    {"RelativeHomeUnusable", nullptr, "home", ""},
};

class UserDataHomeTest : public ::testing::TestWithParam<DataHomeCase> {};

TEST_P(UserDataHomeTest, Folder)
{
    EXPECT_EQ(UserDataHome(GetParam().xdgDataHome, GetParam().home), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, UserDataHomeTest, ::testing::ValuesIn(kDataHomeCases), orvane::test::CaseName{});

TEST(SystemDataFolders, AbsoluteEntriesElseTheDefaults)
{
    using Folders = std::vector<fs::path>;
    // SystemDataFolders splits on colons and keeps only absolute entries, a trailing slash
    // unchanged. When none are left, or the value is null, the two defaults are returned.
    EXPECT_EQ(SystemDataFolders("/opt/share:rel::/usr/share/"), (Folders{"/opt/share", "/usr/share/"}));
    EXPECT_EQ(SystemDataFolders(nullptr), (Folders{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(SystemDataFolders("rel"), (Folders{"/usr/local/share", "/usr/share"}));
}

// ---- the Exec key -----------------------------------------------------------

struct ExecCase {
    const char* name;
    std::string_view path;
    std::string_view exec;
};

// DesktopExecQuote wraps the path in double quotes and escapes the listed characters with a
// backslash. It then escapes again for the entry's string value, so one backslash becomes four. A
// percent sign is doubled so it is not read as a field code such as %F.
const ExecCase kExecCases[] = {
    {"Plain", "/opt/orvane/OrvaneEditor", R"("/opt/orvane/OrvaneEditor")"},
    {"Blank", "/opt/my maps/OrvaneEditor", R"("/opt/my maps/OrvaneEditor")"},
    // Inside quotes ", `, $ and \ take a backslash; the string value then
    // doubles every backslash.
    {"QuoteDollarBacktick", R"(/a"b$c`d)", R"("/a\\"b\\$c\\`d")"},
    {"Backslash", R"(/a\b)", R"("/a\\\\b")"},
    {"PercentDoubled", "/100%/x", R"("/100%%/x")"},
};

class DesktopExecTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExecTest, Quoted)
{
    EXPECT_EQ(DesktopExecQuote(GetParam().path), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(Rows, DesktopExecTest, ::testing::ValuesIn(kExecCases), orvane::test::CaseName{});

// ---- registration -----------------------------------------------------------

/// The first bytes of a PNG file of the given size: enough for the check.
std::string PngHeader(std::uint32_t width, std::uint32_t height)
{
    // The explicit length keeps the embedded zero bytes, which would otherwise end the string at
    // the first of them.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Width then height, each as four bytes with the most significant first: 48 gives 0, 0, 0, 48.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
    png += std::string("\x08\x02\0\0\0", 5);
    return png;
}

bool ToolInstalled(const char* name)
{
    // Looks in each non-empty PATH folder for an executable of that name; an unset PATH finds
    // nothing.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0) return true;
    return false;
}

// The same id names the entry, the package and the icon, so every expected path below is built
// from it.
const std::string kId(DesktopId());

/// The registration below `home` as for a program that is not installed.
bool Register(const fs::path& home, const fs::path& program, std::string_view icon = {})
{
    // The only system folder does not exist, so no installed copy is found and the per-user files
    // are written.
    return RegisterFileTypeIn(home, {home / "no-system-data"}, program, icon);
}

fs::path EntryPath(const fs::path& home)
{
    return home / "applications" / (kId + ".desktop");
}

fs::path PackagePath(const fs::path& home)
{
    return home / "mime/packages" / (kId + ".xml");
}

TEST(RegisterFileType, WritesTypesEntryAndIcon)
{
    const TempDir home;
    const std::string icon = PngHeader(48, 48);

    EXPECT_TRUE(Register(home.Path(), "/opt/orvane/orvane-studio", icon));

    const std::string package = ReadFile(PackagePath(home.Path()));
    EXPECT_NE(package.find(R"(<mime-type type="application/x-zentramap">)"), std::string::npos);
    EXPECT_NE(package.find("<comment>Zentra Map</comment>"), std::string::npos);
    EXPECT_NE(package.find(R"(<glob pattern="*.qvm"/>)"), std::string::npos);
    EXPECT_NE(package.find(R"(<mime-type type="application/x-zentramap-external">)"), std::string::npos);
    EXPECT_NE(package.find(R"(<glob pattern="*.qvo"/>)"), std::string::npos);
    EXPECT_NE(package.find(R"(<icon name=")" + kId + R"("/>)"), std::string::npos);

    const std::string entry = ReadFile(EntryPath(home.Path()));
    // rfind with start 0 matches only at the beginning, so the entry must open with its group
    // header.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nExec=\"/opt/orvane/orvane-studio\" %F\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=" + kId + "\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=application/x-zentramap;application/x-zentramap-external;\n"), std::string::npos);
    // Launchers match the window by its class, the application's name.
    EXPECT_NE(entry.find("\nStartupWMClass=OrvaneEditor\n"), std::string::npos);

    // A square 48 by 48 PNG header is copied unchanged into the hicolor 48x48 folder.
    EXPECT_EQ(ReadFile(home / ("icons/hicolor/48x48/apps/" + kId + ".png")), icon);
}

TEST(RegisterFileType, TheDesktopDatabaseKnowsTheTypes)
{
    // update-mime-database is an outside tool. Without it on PATH the generated files read below
    // cannot appear, so the test is skipped rather than failed.
    if (!ToolInstalled("update-mime-database")) GTEST_SKIP() << "update-mime-database is not installed";
    const TempDir home;

    ASSERT_TRUE(Register(home.Path(), "/opt/orvane/orvane-studio"));

    // What update-mime-database made of the package: the globs, the icons
    // and the types' own descriptions.
    const std::string globs = ReadFile(home / "mime/globs2");
    EXPECT_NE(globs.find("application/x-zentramap:*.qvm"), std::string::npos) << globs;
    EXPECT_NE(globs.find("application/x-zentramap-external:*.qvo"), std::string::npos) << globs;
    EXPECT_NE(ReadFile(home / "mime/icons").find("application/x-zentramap:" + kId), std::string::npos);
    EXPECT_NE(ReadFile(home / "mime/application/x-zentramap.xml").find("Zentra Map"), std::string::npos);
    EXPECT_TRUE(fs::exists(home / "mime/mime.cache"));
}

TEST(RegisterFileType, EveryStartRepairsAChangedFile)
{
    const TempDir home;
    ASSERT_TRUE(Register(home.Path(), "/opt/a/orvane-studio"));
    const std::string original = ReadFile(PackagePath(home.Path()));
    // The package is overwritten with junk, so the next call has to notice the difference and
    // write it again.
    orvane::test::WriteFile(PackagePath(home.Path()), "damaged");

    // A moved program is named anew; the damaged types are written again.
    ASSERT_TRUE(Register(home.Path(), "/opt/b/orvane-studio"));

    EXPECT_EQ(ReadFile(PackagePath(home.Path())), original);
    EXPECT_NE(ReadFile(EntryPath(home.Path())).find("Exec=\"/opt/b/orvane-studio\" %F"), std::string::npos);
    std::vector<fs::path> leftovers;
    // A leftover with .tmp- in its name anywhere below the home would be a temporary write that
    // was neither finished nor removed.
    for (const auto& e : fs::recursive_directory_iterator(home.Path()))
        if (e.path().string().find(".tmp-") != std::string::npos) leftovers.push_back(e.path());
    EXPECT_TRUE(leftovers.empty());
}

TEST(RegisterFileType, IconOnlyForASquarePng)
{
    const TempDir home;
    // A 48 by 32 header and non-PNG bytes are both refused as icons. Registration as a whole still
    // succeeds, and no icons folder is made.
    ASSERT_TRUE(Register(home.Path(), "/p", PngHeader(48, 32)));
    ASSERT_TRUE(Register(home.Path(), "/p", "GIF89a not a png at all"));
    EXPECT_FALSE(fs::exists(home / "icons"));
}

TEST(RegisterFileType, FailureIsSilent)
{
    const TempDir temp;
    // The data home is a file, so no folder can be made below it.
    orvane::test::WriteFile(temp / "file", "x");
    // A data home that is a file, and an empty path, each make the call return false instead of
    // throwing.
    EXPECT_FALSE(Register(temp / "file", "/p"));
    EXPECT_FALSE(Register({}, "/p"));
}

TEST(RegisterFileType, NamesOfEarlierVersionsAreRemoved)
{
    const TempDir home;
    // Files named orvane-editor and orvane-zentramap, not kId, are placed where the current files
    // go; registering must delete all three.
    orvane::test::WriteFile(home / "applications/orvane-editor.desktop", "[Desktop Entry]\nExec=/old/build/tree\n");
    orvane::test::WriteFile(home / "mime/packages/orvane-zentramap.xml", "<mime-info/>");
    orvane::test::WriteFile(home / "icons/hicolor/48x48/apps/orvane-editor.png", "old");

    ASSERT_TRUE(Register(home.Path(), "/opt/orvane/orvane-studio", PngHeader(48, 48)));

    EXPECT_FALSE(fs::exists(home / "applications/orvane-editor.desktop"));
    EXPECT_FALSE(fs::exists(home / "mime/packages/orvane-zentramap.xml"));
    EXPECT_FALSE(fs::exists(home / "icons/hicolor/48x48/apps/orvane-editor.png"));
}

TEST(RegisterFileType, InstalledFilesServeAndOurOwnPerUserCopiesGo)
{
    const TempDir dir;
    const fs::path system = dir / "usr/share";
    const fs::path home = dir / "home";
    // An entry in the system folder's applications makes the program count as installed.
    orvane::test::WriteFile(system / "applications" / (kId + ".desktop"), "[Desktop Entry]\n");
    // What a run from the build tree left, and what the user wrote.
    ASSERT_TRUE(Register(home, "/src/build/orvane-studio"));
    const TempDir other;
    orvane::test::WriteFile(other / "applications" / (kId + ".desktop"), "[Desktop Entry]\nExec=mine\n");

    // The first system folder does not exist and is passed over. The second holds the installed
    // entry, so the per-user entry, package and icon written earlier for the build-tree program
    // are removed.
    EXPECT_TRUE(RegisterFileTypeIn(home, {dir / "nothing", system}, "/usr/bin/orvane-studio", PngHeader(48, 48)));
    // This per-user entry lacks the program's mark, so it is kept byte for byte, while no package
    // is written.
    EXPECT_TRUE(RegisterFileTypeIn(other.Path(), {system}, "/usr/bin/orvane-studio", {}));

    EXPECT_FALSE(fs::exists(EntryPath(home)));
    EXPECT_FALSE(fs::exists(PackagePath(home)));
    EXPECT_FALSE(fs::exists(home / "icons/hicolor/48x48"));
    EXPECT_EQ(ReadFile(EntryPath(other.Path())), "[Desktop Entry]\nExec=mine\n");
    EXPECT_FALSE(fs::exists(PackagePath(other.Path())));
}

/// A file of the source tree's data/ folder as installed: the id put in.
std::string InstalledFile(const char* name)
{
    // Each @ORVANE_DESKTOP_ID@, 19 characters long, is replaced by the id, as the installed copy
    // would carry it.
    std::string text = ReadFile(fs::path(ORVANE_SOURCE_DIR) / "data" / name);
    for (std::size_t at; (at = text.find("@ORVANE_DESKTOP_ID@")) != std::string::npos;) text.replace(at, 19, kId);
    return text;
}

TEST(RegisterFileType, PerUserFilesSayWhatTheInstalledOnesSay)
{
    EXPECT_EQ(QvmMimePackage(), InstalledFile("mime-package.xml.in"));

    // The per-user entry names the program's path and carries its mark.
    std::string entry = ProgramDesktopEntry("/opt/x/orvane-studio");
    const std::string exec = "Exec=\"/opt/x/orvane-studio\" %F\n";
    ASSERT_NE(entry.find(exec), std::string::npos);
    // Swapping the absolute Exec line for the bare program name and dropping the mark line must
    // leave exactly the installed template, so the two texts cannot drift apart.
    entry.replace(entry.find(exec), exec.size(), "Exec=orvane-studio %F\n");
    const std::string mark = std::string(kPerUserEntryMark) + "\n";
    ASSERT_NE(entry.find(mark), std::string::npos);
    entry.erase(entry.find(mark), mark.size());
    EXPECT_EQ(entry, InstalledFile("desktop-entry.desktop.in"));
}

// ---- hostile files at the fixed paths ------------------------------------------

enum class Planted { Fifo, LinkToDevZero, LinkToVictim, HugeSparseFile };

// where picks which of the three registration files gets the planted thing in its place.
struct PlantedCase {
    const char* name;
    Planted what;
    fs::path (*where)(const fs::path& home);
};

fs::path IconPath(const fs::path& home)
{
    return home / "icons/hicolor/48x48/apps" / (kId + ".png");
}

// Each kind of planted file is tried at the entry, package and icon paths, except the huge file,
// which is not tried at the icon path.
const PlantedCase kPlantedCases[] = {
    {"FifoAsEntry", Planted::Fifo, EntryPath},
    {"FifoAsPackage", Planted::Fifo, PackagePath},
    {"FifoAsIcon", Planted::Fifo, IconPath},
    {"DevZeroAsEntry", Planted::LinkToDevZero, EntryPath},
    {"DevZeroAsPackage", Planted::LinkToDevZero, PackagePath},
    {"DevZeroAsIcon", Planted::LinkToDevZero, IconPath},
    {"VictimAsEntry", Planted::LinkToVictim, EntryPath},
    {"VictimAsPackage", Planted::LinkToVictim, PackagePath},
    {"VictimAsIcon", Planted::LinkToVictim, IconPath},
    {"HugeEntry", Planted::HugeSparseFile, EntryPath},
    {"HugePackage", Planted::HugeSparseFile, PackagePath},
};

class PlantedFileTest : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedFileTest, IsReplacedWithoutWaitingReadingOrFollowing)
{
    const PlantedCase& c = GetParam();
    const TempDir dir;
    const fs::path home = dir / "home";
    const fs::path target = c.where(home);
    fs::create_directories(target.parent_path());
    const std::string victimText = "the victim's own bytes\n";
    orvane::test::WriteFile(dir / "victim", victimText);
    switch (c.what) {
    case Planted::Fifo: ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); break;
    case Planted::LinkToDevZero: fs::create_symlink("/dev/zero", target); break;
    case Planted::LinkToVictim: fs::create_symlink(dir / "victim", target); break;
    case Planted::HugeSparseFile:
        orvane::test::WriteFile(target, "");
        fs::resize_file(target, std::uint64_t{64} << 30); // a reader that trusts the size asks for 64 GiB
        break;
    }

    // Returns at all: a FIFO opened for reading would wait for a writer for
    // ever, /dev/zero read whole would never end.
    EXPECT_TRUE(Register(home, "/opt/orvane/orvane-studio", PngHeader(48, 48)));

    // symlink_status looks at the path itself, so a link still in place would fail here. The
    // victim keeping its bytes shows nothing was written through the link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(ReadFile(dir / "victim"), victimText);
    // All three files hold exactly what a clean registration writes, whichever one was planted on.
    EXPECT_EQ(ReadFile(EntryPath(home)), ProgramDesktopEntry("/opt/orvane/orvane-studio"));
    EXPECT_EQ(ReadFile(PackagePath(home)), QvmMimePackage());
    EXPECT_EQ(ReadFile(IconPath(home)), PngHeader(48, 48));
}

INSTANTIATE_TEST_SUITE_P(Rows, PlantedFileTest, ::testing::ValuesIn(kPlantedCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::shell
