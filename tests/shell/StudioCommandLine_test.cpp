/*
 * Tests ParseStudioCommandLine, which turns the argument list into one Request plus the files to
 * open. --help after a file still yields Help, and --version before an unknown option yields
 * Version. An unknown long option refuses the whole line, while -Automation and /EMBEDDING are
 * dropped. After "--" every argument is a file, and so is a lone "-".
 */
#include "shell/StudioCommandLine.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

using Request = StudioCommandLine::Request;

struct LineCase {
    const char* name;
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> files;
};

const LineCase kLineCases[] = {
    {"Nothing", {}, Request::Run, {}},
    {"Packages", {"a.qvm", "/maps/b.qvo"}, Request::Run, {"a.qvm", "/maps/b.qvo"}},
    {"SwitchesAreTheServersNotFiles", {"-Automation", "/EMBEDDING", "a.qvm"}, Request::Run, {"a.qvm"}},
    {"HelpAnywhere", {"a.qvm", "--help"}, Request::Help, {}},
    {"ShortHelp", {"-h"}, Request::Help, {}},
    {"Version", {"--version", "--bogus"}, Request::Version, {}},
    {"DoubleDashEndsOptions", {"--", "--help", "-x.qvm"}, Request::Run, {"--help", "-x.qvm"}},
    {"UnknownOptionRefused", {"a.qvm", "--fullscreen"}, Request::Refused, {}},
    {"SingleDashIsAFile", {"-"}, Request::Run, {"-"}},
};

class StudioCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(StudioCommandLineTest, Reads)
{
    const LineCase& c = GetParam();
    const StudioCommandLine line = ParseStudioCommandLine(c.arguments);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.files, c.files);
    // Only the refused row is checked for an error text, which names the offending option and
    // points to --help.
    if (c.request == Request::Refused) {
        EXPECT_EQ(line.error, "orvane-studio: unknown option --fullscreen\nTry 'orvane-studio --help'.");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StudioCommandLineTest, ::testing::ValuesIn(kLineCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::shell
