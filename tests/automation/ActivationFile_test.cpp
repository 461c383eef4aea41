#include "automation/ActivationFile.hpp"

#include "automation/AutomationRules.hpp"
#include "support/TempDir.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::automation {
namespace {

TEST(ActivationFile, RegisterWritesItAndUnregisterRemovesIt)
{
    test::TempDir dir;
    const std::filesystem::path file = dir / "data/dbus-1/services/OrvaneEditor.AutoApplication.service";
    const RegistrationOutcome registered = RegisterActivationFile(dir / "data", "/opt/orvane/orvane-studio");
    EXPECT_TRUE(registered.ok) << registered.text;
    EXPECT_EQ(test::ReadFile(file), ActivationFileText("/opt/orvane/orvane-studio"));
    EXPECT_TRUE(RegisterActivationFile(dir / "data", "/usr/bin/orvane-studio").ok); // replaced
    EXPECT_EQ(test::ReadFile(file), ActivationFileText("/usr/bin/orvane-studio"));

    EXPECT_TRUE(UnregisterActivationFile(dir / "data").ok);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(UnregisterActivationFile(dir / "data").ok); // nothing to remove is no failure
}

TEST(ActivationFile, FailuresAreReportedNotThrown)
{
    test::TempDir dir;
    test::WriteFile(dir / "data/dbus-1", "a file where the folder should be");
    const RegistrationOutcome outcome = RegisterActivationFile(dir / "data", "/usr/bin/orvane-studio");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.text.find("Could not write the D-Bus activation file"), std::string::npos) << outcome.text;
    EXPECT_FALSE(RegisterActivationFile({}, "/usr/bin/orvane-studio").ok);
    EXPECT_FALSE(UnregisterActivationFile({}).ok);
}

// ---- what others planted at the file's path and beside it -------------------

struct PlantedCase {
    const char* name;
    const char* at; // "service" or "service.partial" (the name a former version wrote through)
    std::function<void(const std::filesystem::path& at, const std::filesystem::path& victim)> plant;
};

const PlantedCase kPlantedCases[] = {
    {"partial_links_to_a_victim", "service.partial",
     [](const auto& at, const auto& victim) { std::filesystem::create_symlink(victim, at); }},
    {"partial_links_to_dev_zero", "service.partial",
     [](const auto& at, const auto&) { std::filesystem::create_symlink("/dev/zero", at); }},
    {"partial_is_a_named_pipe", "service.partial", [](const auto& at, const auto&) { ::mkfifo(at.c_str(), 0600); }},
    {"file_links_to_a_victim", "service",
     [](const auto& at, const auto& victim) { std::filesystem::create_symlink(victim, at); }},
    {"file_links_to_dev_zero", "service",
     [](const auto& at, const auto&) { std::filesystem::create_symlink("/dev/zero", at); }},
    {"file_is_a_named_pipe", "service", [](const auto& at, const auto&) { ::mkfifo(at.c_str(), 0600); }},
};

class PlantedActivationFileTest : public ::testing::TestWithParam<PlantedCase> {};

// Registration writes a regular file of its own, opens nothing that was
// planted (a pipe with nobody reading would hang it), and leaves a victim
// as it was.
TEST_P(PlantedActivationFileTest, RegistrationWritesAFileOfItsOwn)
{
    const PlantedCase& row = GetParam();
    test::TempDir dir;
    const std::filesystem::path file = dir / "data/dbus-1/services/OrvaneEditor.AutoApplication.service";
    std::filesystem::create_directories(file.parent_path());
    const std::filesystem::path planted = file.parent_path() / ("OrvaneEditor.AutoApplication." + std::string(row.at));
    test::WriteFile(dir / "victim", "precious");
    row.plant(planted, dir / "victim");
    // A pipe gets a reader that never blocks, so a writer opening it would
    // not hang the test but leave its bytes there.
    const int pipeReader = std::filesystem::is_fifo(planted) ? ::open(planted.c_str(), O_RDONLY | O_NONBLOCK) : -1;

    const RegistrationOutcome outcome = RegisterActivationFile(dir / "data", "/usr/bin/orvane-studio");

    EXPECT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(test::ReadFile(dir / "victim"), "precious");
    if (pipeReader >= 0) {
        char byte = 0;
        EXPECT_LE(::read(pipeReader, &byte, 1), 0) << "something was written into the pipe";
        ::close(pipeReader);
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_EQ(test::ReadFile(file), ActivationFileText("/usr/bin/orvane-studio"));
}

INSTANTIATE_TEST_SUITE_P(Rows, PlantedActivationFileTest, ::testing::ValuesIn(kPlantedCases), test::CaseName{});

} // namespace
} // namespace orvane::automation
