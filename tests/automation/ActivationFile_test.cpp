#include "automation/ActivationFile.hpp"

#include "automation/AutomationRules.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));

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

} // namespace
} // namespace orvane::automation
