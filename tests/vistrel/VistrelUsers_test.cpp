/*
 * Table-driven googletest cases pin down the vistrel rules: how SplitFields splits text, which
 * lines ParseVistrelLine accepts and how it cuts long text, how ParseVistrelResponse skips bad
 * lines, how VistrelUserList merges reports, and how VistrelSpeedText rounds. Each parameterised
 * suite reads its rows from a const array, and CaseName names each instance. Anna() and kAnnaLine
 * describe the same user, so rows that alter the line build their expected user from Anna()
 * through With().
 */
#include "vistrel/VistrelUsers.hpp"

#include "support/CaseName.hpp"
#include "vistrel/VistrelPrint.hpp"

#include <gtest/gtest.h>

namespace orvane::vistrel {
namespace {

// ---- SplitFields -----------------------------------------------------------

struct SplitCase {
    const char* name;
    std::string_view text;
    std::vector<std::string_view> fields;
};

// Leading delimiters are skipped and one trailing delimiter adds nothing, but a second trailing
// one leaves an empty field: "a,," gives {"a", ""}. Blanks are never trimmed.
const SplitCase kSplitCases[] = {
    {"Plain", "a,b,c", {"a", "b", "c"}},
    {"AdjacentDelimitersGiveEmptyField", "a,,b", {"a", "", "b"}},
    {"LeadingDelimitersSkipped", ",,a,b", {"a", "b"}},
    {"TrailingDelimiterAddsNoField", "a,b,", {"a", "b"}},
    {"TwoTrailingDelimitersAddOneEmptyField", "a,,", {"a", ""}},
    {"EmptyText", "", {}},
    {"OnlyDelimiters", ",,,", {}},
    {"NoDelimiter", "abc", {"abc"}},
    {"BlanksAreData", " a , b ", {" a ", " b "}},
};

class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, Fields)
{
    EXPECT_EQ(SplitFields(GetParam().text, ','), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(Rows, SplitFieldsTest, ::testing::ValuesIn(kSplitCases), orvane::test::CaseName{});

// ---- one response line -----------------------------------------------------

VistrelUser Anna()
{
    VistrelUser u;
    u.FirstId = 7;
    u.SecondId = 70;
    u.Name = "Anna";
    u.Lat = 55.75;
    u.Lon = 37.625;
    u.Value4 = 1.5;
    u.Speed = 12.6;
    u.Course = 270;
    u.Value7 = 9000000000;
    u.TimeText = "12.05 10:30";
    return u;
}

// Field order is marker, Name, Lat, Lon, Value4, Speed, Course, Value7, FirstId, TimeText,
// SecondId, eleven in all, so FirstId comes ninth and SecondId last.
constexpr std::string_view kAnnaLine = "VL,Anna,55.75,37.625,1.5,12.6,270,9000000000,7,12.05 10:30,70";

struct LineCase {
    const char* name;
    std::string_view line;
    std::optional<VistrelUser> user;
};

// Takes the user by value and edits only that copy, so each row starts from an unchanged Anna();
// captureless lambdas convert to this function pointer.
VistrelUser With(VistrelUser u, void (*change)(VistrelUser&))
{
    change(u);
    return u;
}

// Accepted lines start with exactly "VL" and have at least eleven fields. Each numeric field must
// parse whole and finite, so a trailing "\r", "inf", "nan" or an empty field rejects the line.
// Identifiers must be integers that fit 32 bits (2147483648 is one past the limit), and Value7
// must fit signed 64 bits. An exponent is accepted: "-7e1" gives -70.
const LineCase kLineCases[] = {
    {"AllFields", kAnnaLine, Anna()},
    {"LeadingCommaIgnored", ",VL,Anna,55.75,37.625,1.5,12.6,270,9000000000,7,12.05 10:30,70", Anna()},
    {"FieldsBeyondElevenIgnored", "VL,Anna,55.75,37.625,1.5,12.6,270,9000000000,7,12.05 10:30,70,extra", Anna()},
    {"NegativeAndExponent", "VL,Anna,-33.5,-7e1,0,0,0,-1,-7,t,70",
     With(Anna(),
          [](VistrelUser& u) {
              u.Lat = -33.5;
              u.Lon = -70;
              u.Value4 = 0;
              u.Speed = 0;
              u.Course = 0;
              u.Value7 = -1;
              u.FirstId = -7;
              u.TimeText = "t";
          })},
    {"EmptyNameAndTime", "VL,,55.75,37.625,1.5,12.6,270,9000000000,7,,70",
     With(Anna(),
          [](VistrelUser& u) {
              u.Name.clear();
              u.TimeText.clear();
          })},
    {"OtherMarker", "XL,Anna,55.75,37.625,1.5,12.6,270,9000000000,7,12.05 10:30,70", std::nullopt},
    {"MarkerIsCaseSensitive", "vl,Anna,55.75,37.625,1.5,12.6,270,9000000000,7,12.05 10:30,70", std::nullopt},
    {"TenFields", "VL,Anna,55.75,37.625,1.5,12.6,270,9000000000,7,12.05 10:30", std::nullopt},
    {"NonNumericLatitude", "VL,Anna,55.7x,37.625,1.5,12.6,270,9000000000,7,12.05 10:30,70", std::nullopt},
    {"CarriageReturnInLastField", "VL,Anna,55.75,37.625,1.5,12.6,270,9000000000,7,12.05 10:30,70\r", std::nullopt},
    {"FractionalIdentifier", "VL,Anna,55.75,37.625,1.5,12.6,270,9000000000,7.5,12.05 10:30,70", std::nullopt},
    {"IdentifierBeyond32Bits", "VL,Anna,55.75,37.625,1.5,12.6,270,9000000000,2147483648,12.05 10:30,70", std::nullopt},
    {"Value7Beyond64Bits", "VL,Anna,55.75,37.625,1.5,12.6,270,9223372036854775808,7,12.05 10:30,70", std::nullopt},
    {"InfinityIsNoNumber", "VL,Anna,inf,37.625,1.5,12.6,270,9000000000,7,12.05 10:30,70", std::nullopt},
    {"NanIsNoNumber", "VL,Anna,55.75,37.625,1.5,nan,270,9000000000,7,12.05 10:30,70", std::nullopt},
    {"EmptySpeed", "VL,Anna,55.75,37.625,1.5,,270,9000000000,7,12.05 10:30,70", std::nullopt},
};

class ParseLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLineTest, User)
{
    EXPECT_EQ(ParseVistrelLine(GetParam().line), GetParam().user);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseLineTest, ::testing::ValuesIn(kLineCases), orvane::test::CaseName{});

struct LongTextCase {
    const char* name;
    std::string text;     // as name and as time text
    std::string expected; // what is kept
};

// Name and time are cut to 256 bytes without splitting a UTF-8 character. With 255 x's, "Ж" would
// end at byte 257, so it is dropped and 255 bytes remain. With 254 x's it ends exactly at byte 256
// and is kept, and only "y" goes.
const LongTextCase kLongTextCases[] = {
    {"AtTheLimitKept", std::string(256, 'x'), std::string(256, 'x')},
    {"OneByteOverCut", std::string(257, 'x'), std::string(256, 'x')},
    {"HundredKilobytesCut", std::string(100000, 'x'), std::string(256, 'x')},
    // "Ж" is two bytes; one that would end past the limit goes whole.
    {"CutBeforeACharacterAcrossTheLimit", std::string(255, 'x') + "Ж", std::string(255, 'x')},
    {"CharacterEndingAtTheLimitKept", std::string(254, 'x') + "Жy", std::string(254, 'x') + "Ж"},
};

class LongTextTest : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(LongTextTest, NameAndTimeAreCut)
{
    const LongTextCase& c = GetParam();
    // The same text fills both cut fields; the SecondId check shows that cutting does not shift
    // the fields after them.
    const auto user = ParseVistrelLine("VL," + c.text + ",55.75,37.625,1.5,12.6,270,9000000000,7," + c.text + ",70");
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->Name, c.expected);
    EXPECT_EQ(user->TimeText, c.expected);
    EXPECT_EQ(user->SecondId, 70);
}

INSTANTIATE_TEST_SUITE_P(Rows, LongTextTest, ::testing::ValuesIn(kLongTextCases), orvane::test::CaseName{});

TEST(ParseVistrelResponse, BadLinesAreSkippedAndTheOthersKept)
{
    // The Boris line has eleven fields and no final newline, yet it is still parsed; the short
    // line and the empty line are both dropped.
    const std::string text = std::string(kAnnaLine) + "\n" +
                             "VL,Boris,1,2\n"                 // too short
                             "\n"                             // empty line
                             "VL,Boris,60,30,0,5,0,0,8,t,80"; // no final LF
    const auto users = ParseVistrelResponse(text);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0], Anna());
    EXPECT_EQ(users[1].Name, "Boris");
    EXPECT_EQ(users[1].SecondId, 80);
}

// ---- the user list ---------------------------------------------------------

VistrelUser User(std::string name, std::int32_t firstId, std::int32_t secondId, double lat)
{
    VistrelUser u;
    u.Name = std::move(name);
    u.FirstId = firstId;
    u.SecondId = secondId;
    u.Lat = lat;
    return u;
}

// Entries are matched by the (FirstId, SecondId) pair, not by name. A match is overwritten where
// it stands and anything else is appended, even within one batch, so C's second report replaces
// its first. Six entries remain, so At(6) is the first index that throws.
TEST(VistrelUserList, SameIdentifiersOverwriteInPlaceOthersAppend)
{
    VistrelUserList list;
    const std::vector<VistrelUser> known = {User("A", 1, 1, 10), User("B", 2, 2, 20)};
    list.Merge(known);
    const std::vector<VistrelUser> reported = {
        User("C", 3, 3, 30), User("B renamed", 2, 2, 21), User("C", 3, 3, 31), // the later report wins
        User("A", 1, 2, 40),                                                   // same name, other pair: a new user
        User("D", -1, 0, 50), User("E", 0, -1, 60), // negative identifiers are pairs of their own
    };
    list.Merge(reported);
    const std::vector<VistrelUser> expected = {User("A", 1, 1, 10), User("B renamed", 2, 2, 21), User("C", 3, 3, 31),
                                               User("A", 1, 2, 40),  User("D", -1, 0, 50),        User("E", 0, -1, 60)};
    EXPECT_EQ(std::vector<VistrelUser>(list.Users().begin(), list.Users().end()), expected);
    EXPECT_EQ(list.At(1).Name, "B renamed");
    EXPECT_THROW(list.At(6), std::out_of_range);
}

// The reversed re-report and the partial third merge must neither duplicate nor reorder entries:
// index i still holds FirstId i from the first merge, with Lat raised by 0.5 from the later ones.
// Checks sample every 997th entry.
TEST(VistrelUserList, ManyPollsKeepOneEntryPerUser)
{
    // 20 000 users reported twice in reverse order, then half of them again.
    std::vector<VistrelUser> poll;
    for (std::int32_t i = 0; i < 20000; ++i) poll.push_back(User("u" + std::to_string(i), i, i % 7, i));
    VistrelUserList list;
    list.Merge(poll);
    std::vector<VistrelUser> later(poll.rbegin(), poll.rend());
    for (auto& user : later) user.Lat += 0.5;
    list.Merge(later);
    list.Merge(std::span<const VistrelUser>(later).first(10000));
    ASSERT_EQ(list.Size(), 20000u);
    for (std::size_t i = 0; i < list.Size(); i += 997) {
        EXPECT_EQ(list.At(i).FirstId, static_cast<std::int32_t>(i)); // first report's order
        EXPECT_EQ(list.At(i).Lat, static_cast<double>(i) + 0.5);     // last report's values
    }
}

// ---- speed -----------------------------------------------------------------

struct SpeedCase {
    const char* name;
    double speed;
    std::string_view text;
};

const SpeedCase kSpeedCases[] = {
    {"RoundsUp", 12.6, "13 km/h"}, {"HalfAwayFromZero", 12.5, "13 km/h"}, {"RoundsDown", 12.4999, "12 km/h"},
    {"Zero", 0.0, "0 km/h"},       {"Large", 1234.4, "1234 km/h"},
};

class SpeedTextTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedTextTest, Text)
{
    EXPECT_EQ(VistrelSpeedText(GetParam().speed), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rows, SpeedTextTest, ::testing::ValuesIn(kSpeedCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::vistrel
