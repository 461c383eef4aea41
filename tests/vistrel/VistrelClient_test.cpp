/*
 * Exercises the Vistrel client. VistrelSecretMatches compares a short secret with a digest of
 * login and password. FetchVistrelUsers sends one GET to the service and parses its
 * comma-separated answer into users, and VistrelUserList merges those users into a list. A local
 * HttpTestServer records each request and returns canned answers, so the tests check the exact
 * target and headers sent as well as what a poll accepts, skips or refuses.
 */
#include "vistrel/VistrelClient.hpp"

#include "support/CaseName.hpp"
#include "support/HttpTestServer.hpp"
#include "support/MisbehavingServer.hpp"
#include "vistrel/VistrelPrint.hpp"

#include <gtest/gtest.h>

namespace orvane::vistrel {
namespace {

using orvane::test::CannedResponse;
using orvane::test::HttpTestServer;

// Expected digests are computed independently (Python's hashlib over the
// windows-1251 bytes of the texts).

// ---- secret check ----------------------------------------------------------

struct SecretCase {
    const char* name;
    std::string_view login;
    std::string_view password;
    std::string_view secret;
    bool green;
};

// A secret is green only when it is exactly the first four characters of the lower-case hex
// digest, so case, length and password all matter.
const SecretCase kSecretCases[] = {
    // md5("user" + md5("pass")) = bec93e7e...
    {"FirstFourDigits", "user", "pass", "bec9", true},
    {"UpperCaseLettersDiffer", "user", "pass", "BEC9", false},
    {"ShorterSecret", "user", "pass", "bec", false},
    {"LongerSecret", "user", "pass", "bec93", false},
    {"EmptySecret", "user", "pass", "", false},
    {"OtherPassword", "user", "pass2", "bec9", false},
    // md5("user9" + md5("pass")) = 6034ebe3...: no letters, so case cannot matter.
    {"UpperCaseOfDigitsOnly", "user9", "pass", "6034", true},
    // Cyrillic texts are digested as windows-1251 bytes: 1f7f8d2e...
    {"CodePageBytes", "Иван", "пароль", "1f7f", true},
};

class SecretTest : public ::testing::TestWithParam<SecretCase> {};

TEST_P(SecretTest, LabelColour)
{
    const SecretCase& c = GetParam();
    EXPECT_EQ(VistrelSecretMatches(c.login, c.password, c.secret), c.green);
}

INSTANTIATE_TEST_SUITE_P(Rows, SecretTest, ::testing::ValuesIn(kSecretCases), orvane::test::CaseName{});

// ---- the request as the service sees it ------------------------------------

struct RequestCase {
    const char* name;
    std::string_view login;
    std::string_view password;
    std::string_view target;
};

// lg carries the login percent-encoded byte by byte in the code page, and ps carries 32 hex
// digits. Spaces and "&" in the login are encoded so they cannot break up the query.
const RequestCase kRequestCases[] = {
    {"Plain", "user", "pass", "/site/vl_qve.php?v=1&lg=user&ps=4b46f12e2f8b1ae551cf95340ab25415"},
    {"CyrillicLoginAsCodePageBytes", "Иван", "пароль",
     "/site/vl_qve.php?v=1&lg=%C8%E2%E0%ED&ps=e0ace9920090732c2eb033994b7e53e9"},
    {"ReservedCharactersEncoded", "a b&c", "x",
     "/site/vl_qve.php?v=1&lg=a%20b%26c&ps=a28d42abd2aec72a5af5c758fb0ab569"},
};

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, TargetAndHeaders)
{
    const RequestCase& c = GetParam();
    HttpTestServer server;
    // The answer is an empty 200, because only the outgoing request is under test here.
    server.Set("/site/vl_qve.php", CannedResponse{200, ""});
    const auto client = MakeCurlHttpClient();

    FetchVistrelUsers(*client, VistrelBaseAddress(server.BaseUrl()), c.login, c.password);

    const auto requests = server.Requests();
    // Exactly one request must arrive, with no retry and no second request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, c.target);
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(requests[0].Header("Accept"), "text/html, */*");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/html");
}

INSTANTIATE_TEST_SUITE_P(Rows, RequestTest, ::testing::ValuesIn(kRequestCases), orvane::test::CaseName{});

// ---- polls -----------------------------------------------------------------

std::string Line(std::string_view name, std::string_view lat, std::string_view id1, std::string_view id2)
{
    // Builds an eleven-field VL line whose fixed fields match the ones User fills in, so a parsed
    // line compares equal to User with the same name, latitude and ids.
    return "VL," + std::string(name) + "," + std::string(lat) + ",37.5,0,12.6,90,5," + std::string(id1) + ",10:30," +
           std::string(id2);
}

VistrelUser User(std::string name, double lat, std::int32_t id1, std::int32_t id2)
{
    VistrelUser u;
    u.FirstId = id1;
    u.SecondId = id2;
    u.Name = std::move(name);
    u.Lat = lat;
    u.Lon = 37.5;
    u.Speed = 12.6;
    u.Course = 90;
    u.Value7 = 5;
    u.TimeText = "10:30";
    return u;
}

// Every poll starts from a list that already holds one user (1/1), as after
// an earlier poll.
VistrelUser Known()
{
    // The id pair 1/1 lets a later line with the same ids update this user in place.
    return User("Known", 10, 1, 1);
}

struct PollCase {
    const char* name;
    int status;
    std::string body;
    VistrelPollState state;
    std::size_t accepted;
    std::vector<VistrelUser> listAfter;
    std::string_view errorText;
};

// A line counts only if it starts with VL, has exactly eleven fields, has a numeric latitude and
// does not end in "\r". Users are keyed by both ids, so a repeat updates the existing entry in
// place and keeps first-seen order, even renaming Known. A shared name with other ids adds a new
// user. Accepted counts every good line, repeats included, and the state is NoUsers when none is
// good.
const PollCase kPollCases[] = {
    {"TwoUsersOfThreeLines",
     200,
     Line("Anna", "55.5", "7", "70") + "\n" + "XX,Boris,1,2,3,4,5,6,8,t,80\n" + Line("Clara", "56.5", "9", "90") + "\n",
     VistrelPollState::Updated,
     2,
     {Known(), User("Anna", 55.5, 7, 70), User("Clara", 56.5, 9, 90)},
     ""},
    {"EmptyAnswer", 200, "", VistrelPollState::NoUsers, 0, {Known()}, ""},
    {"OnlyOtherMarkers", 200, "ERR,login failed\n", VistrelPollState::NoUsers, 0, {Known()}, ""},
    {"NonNumericLatitudeSkipped",
     200,
     Line("Anna", "north", "7", "70") + "\n" + Line("Clara", "56.5", "9", "90"),
     VistrelPollState::Updated,
     1,
     {Known(), User("Clara", 56.5, 9, 90)},
     ""},
    {"TenFieldsSkipped", 200, "VL,Anna,55.5,37.5,0,12.6,90,5,7,10:30\n", VistrelPollState::NoUsers, 0, {Known()}, ""},
    {"CarriageReturnBeforeLineFeedSkipsLine",
     200,
     Line("Anna", "55.5", "7", "70") + "\r\n",
     VistrelPollState::NoUsers,
     0,
     {Known()},
     ""},
    {"SameIdentifiersUpdateOneUser",
     200,
     Line("Anna", "55.5", "7", "70") + "\n" + Line("Anna", "55.6", "7", "70") + "\n" + Line("Renamed", "11", "1", "1"),
     VistrelPollState::Updated,
     3,
     {User("Renamed", 11, 1, 1), User("Anna", 55.6, 7, 70)},
     ""},
    {"SameNameOtherIdentifiersTwoUsers",
     200,
     Line("Anna", "55.5", "7", "70") + "\n" + Line("Anna", "55.6", "7", "71"),
     VistrelPollState::Updated,
     2,
     {Known(), User("Anna", 55.5, 7, 70), User("Anna", 55.6, 7, 71)},
     ""},
    {"LeadingCommaRead",
     200,
     "," + Line("Anna", "55.5", "7", "70"),
     VistrelPollState::Updated,
     1,
     {Known(), User("Anna", 55.5, 7, 70)},
     ""},
    // UTF-8 names keep what the code page holds; the rest becomes '?'.
    {"NamesLimitedToCodePage",
     200,
     Line("Ёжик 😀", "55.5", "7", "70"),
     VistrelPollState::Updated,
     1,
     {Known(), User("Ёжик ?", 55.5, 7, 70)},
     ""},
    {"BytesThatAreNotUtf8BecomeQuestionMarks",
     200,
     Line("A\xFF\xC3", "55.5", "7", "70"),
     VistrelPollState::Updated,
     1,
     {Known(), User("A??", 55.5, 7, 70)},
     ""},
    {"HttpErrorStatus",
     500,
     Line("Anna", "55.5", "7", "70"),
     VistrelPollState::Failed,
     0,
     {Known()},
     "HTTP/1.1 500 Internal Server Error"},
    {"NotFound", 404, "", VistrelPollState::Failed, 0, {Known()}, "HTTP/1.1 404 Not Found"},
    // Far more than any real answer: refused unread, the list untouched.
    {"AnswerAboveTheLimitFails",
     200,
     Line("Anna", "55.5", "7", "70") + "\n" + std::string(kMaxVistrelAnswerBytes, '#'),
     VistrelPollState::Failed,
     0,
     {Known()},
     "The server's answer is larger than 4194304 bytes and was refused"},
};

class PollTest : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollTest, ListAndLabel)
{
    const PollCase& c = GetParam();
    HttpTestServer server;
    // Every row is served with the same content type, so only the status and the body vary.
    server.Set("/site/vl_qve.php", CannedResponse{c.status, c.body, {}, "text/html; charset=utf-8"});
    const auto client = MakeCurlHttpClient();
    VistrelUserList list;
    // Seeding with Known lets the rows show whether a poll adds to, updates or leaves alone a user
    // already in the list.
    list.Merge(std::vector<VistrelUser>{Known()});

    const VistrelPollResult result = FetchVistrelUsers(*client, VistrelBaseAddress(server.BaseUrl()), "u", "p");
    // A failed poll never reaches the list, which is why the HttpErrorStatus row keeps only Known
    // although its body holds a valid line.
    if (!result.failed) list.Merge(result.users);

    EXPECT_EQ(result.State(), c.state);
    EXPECT_EQ(result.Accepted(), c.accepted);
    EXPECT_EQ(result.errorText, c.errorText);
    // Copying Users() into a vector makes the comparison check the order as well as the contents.
    EXPECT_EQ(std::vector<VistrelUser>(list.Users().begin(), list.Users().end()), c.listAfter);
}

INSTANTIATE_TEST_SUITE_P(Rows, PollTest, ::testing::ValuesIn(kPollCases), orvane::test::CaseName{});

TEST(Poll, AnEndlessAnswerIsCutOffAtTheLimit)
{
    // This server keeps sending body bytes with no end.
    orvane::test::MisbehavingServer endless(orvane::test::MisbehavingServer::Part::EndlessBody);
    const auto client = MakeCurlHttpClient();
    const VistrelPollResult result =
        FetchVistrelUsers(*client, VistrelBaseAddress("http://" + endless.Host()), "u", "p");
    EXPECT_EQ(result.State(), VistrelPollState::Failed);
    // This is the same message as the over-limit row in the table, so an endless body is refused
    // the same way as one that is merely too large.
    EXPECT_EQ(result.errorText, "The server's answer is larger than 4194304 bytes and was refused");
    // What the server got out before the client hung up: the limit and a few
    // socket buffers, not the stream of the whole time-out.
    EXPECT_LT(endless.BodyBytesSent(), kMaxVistrelAnswerBytes + (64u << 20));
}

TEST(Poll, NetworkFailureIsRedWithTheClientsMessage)
{
    // Nothing accepts connections on this port, so the request fails at the network level.
    const orvane::test::RefusingPort nobody;
    const auto client = MakeCurlHttpClient();

    const VistrelPollResult result = FetchVistrelUsers(*client, VistrelBaseAddress(nobody.BaseUrl()), "u", "p");

    EXPECT_EQ(result.State(), VistrelPollState::Failed);
    // Only the port number is required in the message, since the rest of the wording is the HTTP
    // client's own.
    EXPECT_NE(result.errorText.find(std::to_string(nobody.Port())), std::string::npos) << result.errorText;
    EXPECT_TRUE(result.users.empty());
}

} // namespace
} // namespace orvane::vistrel
