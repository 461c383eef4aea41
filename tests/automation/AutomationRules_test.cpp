/*
 * Table-driven checks of the automation rules: property ranges, offset text, GoogleMV folder
 * names, path length, per-client merge lists, start-mode switches and the D-Bus activation file
 * text. Each row's name labels the generated case through test::CaseName. Refusals are compared
 * with the exact text of the thrown Error, so any change to a user-visible message fails a row.
 * The client tests drive one AutomationClients object through a fixed order of attaches, additions
 * and detaches, because later answers depend on earlier calls.
 */
#include "automation/AutomationRules.hpp"

#include "support/CaseName.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::automation {
namespace {

// ---- property range checks ------------------------------------------------------------

struct RangeCase {
    const char* name;
    std::function<void(std::int32_t)> check;
    std::int32_t value;
    // The exact message the thrown Error must carry. nullopt means the check must accept the value
    // without throwing.
    std::optional<std::string> refusal; // nullopt: accepted
};

// Rows sit on both sides of each limit: Quality accepts 5 to 80 and Scales 1 to 6. MapFit refuses
// 3 but accepts -5. A too-small value gives one shared text, while a too-big value names its
// property.
const RangeCase kRangeCases[] = {
    {"Quality5", CheckQuality, 5, std::nullopt},
    {"Quality80", CheckQuality, 80, std::nullopt},
    {"Quality4", CheckQuality, 4, "Value too small"},
    {"Quality81", CheckQuality, 81, "Value too big for Quality"},
    {"QualityNegative", CheckQuality, -1, "Value too small"},
    {"Scales1", CheckScales, 1, std::nullopt},
    {"Scales6", CheckScales, 6, std::nullopt},
    {"Scales0", CheckScales, 0, "Value too small"},
    {"Scales7", CheckScales, 7, "Value too big for Scales"},
    {"MapFit2", CheckMapFit, 2, std::nullopt},
    {"MapFit3", CheckMapFit, 3, "Value is too big for MapFit"},
    {"MapFitNegative", CheckMapFit, -5, std::nullopt},
};

class PropertyRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PropertyRange, AcceptsOrRefusesWithItsText)
{
    const RangeCase& c = GetParam();
    if (!c.refusal) {
        EXPECT_NO_THROW(c.check(c.value));
        return;
    }
    // try plus FAIL is used instead of EXPECT_THROW so the caught message can be compared. FAIL
    // ends the test only when the check returned without throwing.
    try {
        c.check(c.value);
        FAIL() << "accepted " << c.value;
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), *c.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PropertyRange, ::testing::ValuesIn(kRangeCases), test::CaseName{});

// Any negative value maps to -1, the cleared selection. 0 and 2 pass through unchanged.
TEST(MapFitItem, NegativeClearsTheSelection)
{
    EXPECT_EQ(MapFitItem(-5), -1);
    EXPECT_EQ(MapFitItem(-1), -1);
    EXPECT_EQ(MapFitItem(0), 0);
    EXPECT_EQ(MapFitItem(2), 2);
}

// ---- offsets --------------------------------------------------------------------------------

struct OffsetCase {
    const char* name;
    std::string text;
    std::optional<std::int32_t> value; // nullopt: refused with the invalid-integer text
};

// Blanks around the number are allowed. A bare sign, a fraction, empty text and 2147483648 (one
// past the int32 maximum) are all refused with the same invalid-integer text.
const OffsetCase kOffsetCases[] = {
    {"Negative", "-250", -250},
    {"Zero", "0", 0},
    {"BlanksAround", " 12 ", 12},
    {"MinusOnly", "-", std::nullopt},
    {"Fraction", "1.5", std::nullopt},
    {"Empty", "", std::nullopt},
    {"TooBig", "2147483648", std::nullopt},
};

class OffsetField : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetField, ReadsAWholeNumberOrFails)
{
    const OffsetCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(OffsetFromText(c.text), *c.value);
        return;
    }
    try {
        OffsetFromText(c.text);
        FAIL() << "read '" << c.text << "'";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "'" + c.text + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, OffsetField, ::testing::ValuesIn(kOffsetCases), test::CaseName{});

TEST(OffsetField, WrittenValueReadsBack)
{
    EXPECT_EQ(OffsetText(-250), "-250");
    // -2147483647 - 1 spells the int32 minimum without overflow, because 2147483648 does not fit
    // an int before the minus is applied. The round trip shows the most negative value survives
    // being written and read back.
    EXPECT_EQ(OffsetFromText(OffsetText(-2147483647 - 1)), -2147483647 - 1);
}

// ---- GoogleMV folder --------------------------------------------------------------------------

struct FolderCase {
    const char* name;
    std::string folder;
    std::string normalised;
};

// Any run of trailing separators collapses to one. Root stays "/" and a relative name gains a
// single separator.
const FolderCase kFolderCases[] = {
    {"WithoutSeparator", "/data/gm", "/data/gm/"},
    {"WithSeparator", "/data/gm/", "/data/gm/"},
    {"WithSeveralSeparators", "/data/gm//", "/data/gm/"},
    {"Root", "/", "/"},
    {"Relative", "gm", "gm/"},
};

class GoogleMvFolderName : public ::testing::TestWithParam<FolderCase> {};

TEST_P(GoogleMvFolderName, EndsWithOneSeparator)
{
    EXPECT_EQ(GoogleMvFolder(GetParam().folder), GetParam().normalised);
}

INSTANTIATE_TEST_SUITE_P(Rows, GoogleMvFolderName, ::testing::ValuesIn(kFolderCases), test::CaseName{});

TEST(GoogleMvFolderName, EmptyIsRefused)
{
    EXPECT_THROW(GoogleMvFolder(""), Error);
}

// ---- path arguments ------------------------------------------------------------------------

TEST(PathArgument, LongerThanTheSystemsLimitIsRefusedWithoutThePath)
{
    // 4095 bytes is the longest accepted path and 4096 is refused. The 4 MiB case checks that the
    // message gives only the length, 4194304, and not the path itself.
    EXPECT_NO_THROW(CheckPathLength(std::string(4095, 'a')));
    const std::string huge(4 * 1024 * 1024, 'a');
    try {
        CheckPathLength(huge);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "A path of 4194304 bytes was refused: the system allows at most 4095 bytes");
    }
    EXPECT_THROW(CheckPathLength(std::string(4096, 'a')), Error);
}

// ---- clients and merge lists -----------------------------------------------------------------

TEST(AutomationClients, EachClientHasItsOwnMergeList)
{
    // A second Attach of the same name returns false. Merge lists are keyed by client name, and
    // :1.7 adds to its list without attaching first.
    AutomationClients clients;
    EXPECT_TRUE(clients.Attach(":1.5"));
    EXPECT_FALSE(clients.Attach(":1.5"));
    clients.AddToMergeList(":1.5", "a.qvm");
    clients.AddToMergeList(":1.5", "b.qvm");
    clients.AddToMergeList(":1.7", "c.qvm");
    EXPECT_EQ(clients.MergeListCount(":1.5"), 2);
    EXPECT_EQ(clients.MergeListCount(":1.7"), 1);
    EXPECT_EQ(clients.MergeList(":1.5"), (std::vector<std::string>{"a.qvm", "b.qvm"}));
    clients.SetMergeListItem(":1.5", 1, "d.qvm");
    EXPECT_EQ(clients.MergeListItem(":1.5", 1), "d.qvm");
    EXPECT_EQ(clients.MergeListItem(":1.7", 0), "c.qvm");
}

TEST(AutomationClients, IndexOutsideTheListFails)
{
    AutomationClients clients;
    clients.Attach(":1.5");
    // Index 0 of an empty list is already out of range, and the message carries the refused index.
    try {
        clients.MergeListItem(":1.5", 0);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    clients.AddToMergeList(":1.5", "a.qvm");
    EXPECT_THROW(clients.MergeListItem(":1.5", 1), Error);
    EXPECT_THROW(clients.MergeListItem(":1.5", -1), Error);
    EXPECT_THROW(clients.SetMergeListItem(":1.5", 1, "x"), Error);
    // A name with no list behaves as an empty list, so every index fails.
    EXPECT_THROW(clients.MergeListItem(":1.9", 0), Error); // a client that never added
    // The refused SetMergeListItem left the list as it was.
    EXPECT_EQ(clients.MergeList(":1.5"), std::vector<std::string>{"a.qvm"});
}

TEST(AutomationClients, LeavingFreesTheListAndTheLastOneIsReported)
{
    AutomationClients clients;
    // :1.5 only adds to a list and never calls Attach. Detaching it still frees that list (count
    // 0) and returns false, because :1.7 is still attached.
    clients.AddToMergeList(":1.5", "a.qvm");
    clients.Attach(":1.7");
    EXPECT_FALSE(clients.Detach(":1.9")); // never attached
    EXPECT_FALSE(clients.Detach(":1.5")); // another remains
    EXPECT_FALSE(clients.IsAttached(":1.5"));
    EXPECT_EQ(clients.MergeListCount(":1.5"), 0);
    // Detach returns true only for the departure that leaves no client attached. A repeat returns
    // false.
    EXPECT_TRUE(clients.Detach(":1.7"));
    EXPECT_FALSE(clients.AnyAttached());
    EXPECT_FALSE(clients.Detach(":1.7")); // a second notice changes nothing
}

// ---- start modes ----------------------------------------------------------------------------------

struct StartCase {
    const char* name;
    std::vector<std::string> arguments;
    StartMode mode;
};

// A switch needs exactly one leading '-' or '/' and matches in any letter case, so "--automation"
// and a bare "regserver" are plain arguments. When several switches appear, Register beats
// Unregister and Unregister beats Automation, whatever their order. /Embedding selects automation
// mode too.
const StartCase kStartCases[] = {
    {"None", {}, StartMode::Standalone},
    {"OtherArguments", {"-platform", "offscreen", "map.qvm"}, StartMode::Standalone},
    {"RegServerDash", {"-regserver"}, StartMode::Register},
    {"RegServerSlashUpper", {"/REGSERVER"}, StartMode::Register},
    {"UnregServerMixedCase", {"-UnRegServer"}, StartMode::Unregister},
    {"Automation", {"-automation"}, StartMode::Automation},
    {"EmbeddingSlash", {"/Embedding"}, StartMode::Automation},
    {"DoubleDashIsNoSwitch", {"--automation"}, StartMode::Standalone},
    {"NameWithoutLead", {"regserver"}, StartMode::Standalone},
    {"RegisterWinsOverUnregister", {"-unregserver", "-regserver"}, StartMode::Register},
    {"UnregisterWinsOverAutomation", {"-automation", "/unregserver"}, StartMode::Unregister},
};

class StartModes : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartModes, FromTheSwitches)
{
    EXPECT_EQ(StartModeOf(GetParam().arguments), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartModes, ::testing::ValuesIn(kStartCases), test::CaseName{});

TEST(ActivationFile, NamesTheBusNameAndStartsInAutomationMode)
{
    EXPECT_EQ(ActivationFilePath("/home/u/.local/share"),
              "/home/u/.local/share/dbus-1/services/OrvaneEditor.AutoApplication.service");
    // A path containing a space is single-quoted in the Exec line, followed by the -automation
    // switch.
    EXPECT_EQ(ActivationFileText("/opt/orvane studio/orvane-studio"),
              "[D-BUS Service]\nName=OrvaneEditor.AutoApplication\n"
              "Exec='/opt/orvane studio/orvane-studio' -automation\n");
    // An embedded quote closes the quoting, adds an escaped quote and reopens it, so ' becomes
    // '\'' inside the quoted path.
    EXPECT_EQ(ServiceExecQuote("/it's"), "'/it'\\''s'");
}

} // namespace
} // namespace orvane::automation
