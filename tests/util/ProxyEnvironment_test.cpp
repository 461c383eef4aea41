/*
 * Covers three layers of proxy selection. SplitUrl extracts a lower-cased scheme and host from an
 * address. NoProxyCovers matches a host against a no_proxy list. ChooseProxy combines a configured
 * server, the environment and the address into a proxy plus the name of its source. The
 * environment is read through a lookup function given to ProxyEnvironment::From, so each row
 * supplies its own variables without touching the process environment.
 */
#include "util/ProxyEnvironment.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvane {
namespace {

// ---- the parts of an address --------------------------------------------------------

struct UrlCase {
    const char* name;
    const char* url;
    const char* scheme;
    const char* host;
};

// The rows show that the scheme and host are lower-cased and that user info, port, path and query
// are dropped. IPv6 brackets are removed, a trailing dot is stripped, and http is assumed when no
// scheme is given.
const UrlCase kUrlCases[] = {
    {"Plain", "http://tile.openstreetmap.org/4/5/9.png", "http", "tile.openstreetmap.org"},
    {"HttpsWithPortAndQuery", "HTTPS://Tiles.Example.ORG:8443/a?b=c", "https", "tiles.example.org"},
    {"UserAndPassword", "http://u:p@host.example/x", "http", "host.example"},
    {"Ipv6", "http://[::1]:8080/x", "http", "::1"},
    {"NoScheme", "host.example/x", "http", "host.example"},
    {"TrailingDot", "http://host.example./x", "http", "host.example"},
    {"QueryRightAfterHost", "http://host.example?x=1", "http", "host.example"},
};

class SplitUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(SplitUrlTest, SchemeAndHost)
{
    const UrlParts parts = SplitUrl(GetParam().url);
    EXPECT_EQ(parts.scheme, GetParam().scheme);
    EXPECT_EQ(parts.host, GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(Rows, SplitUrlTest, ::testing::ValuesIn(kUrlCases), orvane::test::CaseName{});

// ---- no_proxy --------------------------------------------------------------------------

struct NoProxyCase {
    const char* name;
    const char* noProxy;
    const char* host;
    bool covered;
};

// Names match on label boundaries: an entry covers the name itself and any name below it, whether
// written bare, with a leading dot or with "*.", while badexample.org shows a plain suffix is not
// enough. Addresses match exactly or by CIDR, and CIDR never applies to names. Ports and brackets
// in entries are ignored, blanks and empty entries are skipped, and an empty list covers nothing.
const NoProxyCase kNoProxyCases[] = {
    {"ExactName", "localhost,tiles.example.org", "tiles.example.org", true},
    {"NameBelow", "example.org", "tiles.example.org", true},
    {"LeadingDot", ".example.org", "tiles.example.org", true},
    {"LeadingDotCoversTheDomainItself", ".example.org", "example.org", true},
    {"WildcardDot", "*.example.org", "a.b.example.org", true},
    {"NotASuffixOfALabel", "example.org", "badexample.org", false},
    {"OtherDomain", "example.org", "example.com", false},
    {"Star", "*", "anything.example", true},
    {"BlanksAndEmptyEntries", " , localhost ,, example.org ", "example.org", true},
    {"CaseIgnored", "EXAMPLE.Org", "tiles.example.org", true},
    {"PortIgnored", "tiles.example.org:8080", "tiles.example.org", true},
    {"Address", "127.0.0.1", "127.0.0.1", true},
    {"AddressIsNotASuffix", "0.0.1", "127.0.0.1", false},
    {"CidrInside", "10.0.0.0/8,192.168.1.0/24", "192.168.1.77", true},
    {"CidrOutside", "192.168.1.0/24", "192.168.2.1", false},
    {"CidrAll", "0.0.0.0/0", "8.8.8.8", true},
    {"CidrOnlyForAddresses", "10.0.0.0/8", "ten.example", false},
    {"Ipv6", "::1", "::1", true},
    {"Ipv6InBrackets", "[::1]:8080", "::1", true},
    {"Empty", "", "localhost", false},
};

class NoProxyTest : public ::testing::TestWithParam<NoProxyCase> {};

TEST_P(NoProxyTest, Covers)
{
    EXPECT_EQ(NoProxyCovers(GetParam().noProxy, GetParam().host), GetParam().covered);
}

INSTANTIATE_TEST_SUITE_P(Rows, NoProxyTest, ::testing::ValuesIn(kNoProxyCases), orvane::test::CaseName{});

// ---- the choice --------------------------------------------------------------------------

struct ChoiceCase {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* configured; // the settings' server; "" none
    const char* url;
    const char* proxy; // "" direct
    // Holds the name of the variable that supplied the proxy, "configured" for the settings'
    // server, or "" when the request goes direct.
    const char* source;
};

// The rows fix the order. The settings' server comes first and ignores no_proxy. Next comes the
// scheme's own variable, lower case before upper case, with an empty value skipped. Then comes
// all_proxy or ALL_PROXY. no_proxy in either case can veto any environment proxy, and http_proxy
// never serves https.
const ChoiceCase kChoiceCases[] = {
    {"NothingSet", {}, "", "http://t.example/1.png", "", ""},
    {"HttpProxyForHttp",
     {{"http_proxy", "http://p:3128"}},
     "",
     "http://t.example/1.png",
     "http://p:3128",
     "http_proxy"},
    {"HttpProxyNotForHttps", {{"http_proxy", "http://p:3128"}}, "", "https://t.example/1.png", "", ""},
    {"HttpsProxyForHttps",
     {{"https_proxy", "http://s:3128"}, {"http_proxy", "http://p:3128"}},
     "",
     "https://t.example/1.png",
     "http://s:3128",
     "https_proxy"},
    {"UpperCase", {{"HTTPS_PROXY", "http://S:1"}}, "", "https://t.example/", "http://S:1", "HTTPS_PROXY"},
    {"LowerCaseFirst",
     {{"http_proxy", "lower:1"}, {"HTTP_PROXY", "upper:1"}},
     "",
     "http://t.example/",
     "lower:1",
     "http_proxy"},
    {"EmptyLowerCaseGivesWayToUpperCase",
     {{"http_proxy", ""}, {"HTTP_PROXY", "upper:1"}},
     "",
     "http://t.example/",
     "upper:1",
     "HTTP_PROXY"},
    {"AllProxyWhenNoOther",
     {{"ALL_PROXY", "socks5://a:1080"}},
     "",
     "https://t.example/",
     "socks5://a:1080",
     "ALL_PROXY"},
    {"SchemeSpecificBeforeAll",
     {{"all_proxy", "a:1"}, {"https_proxy", "s:1"}},
     "",
     "https://t.example/",
     "s:1",
     "https_proxy"},
    {"NoProxyCoversTheHost", {{"http_proxy", "p:1"}, {"no_proxy", ".example"}}, "", "http://t.example/", "", ""},
    {"UpperCaseNoProxy", {{"http_proxy", "p:1"}, {"NO_PROXY", "t.example"}}, "", "http://t.example/", "", ""},
    {"NoProxyOtherHost",
     {{"http_proxy", "p:1"}, {"no_proxy", "other.example"}},
     "",
     "http://t.example/",
     "p:1",
     "http_proxy"},
    {"SettingsWin", {{"http_proxy", "p:1"}}, "settings.example", "http://t.example/", "settings.example", "configured"},
    {"SettingsWinOverNoProxy",
     {{"no_proxy", "*"}},
     "settings.example",
     "http://t.example/",
     "settings.example",
     "configured"},
};

class ChooseProxyTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseProxyTest, ConfiguredThenEnvironmentThenDirect)
{
    const ChoiceCase& c = GetParam();
    // An absent name maps to nullptr, so the rows can tell an unset variable from one set to an
    // empty string.
    const ProxyEnvironment environment = ProxyEnvironment::From([&c](const char* name) -> const char* {
        const auto it = c.environment.find(name);
        // The pointer stays valid because it points into the static case table.
        return it != c.environment.end() ? it->second.c_str() : nullptr;
    });
    HttpProxy configured;
    configured.server = c.configured;
    // Port 8080 is set on every configured server so the check below can tell where the choice
    // came from: the port is carried over only when the settings won, otherwise it is 0.
    configured.port = 8080;
    const ProxyChoice choice = ChooseProxy(configured, environment, c.url);
    EXPECT_EQ(choice.proxy.server, c.proxy);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.proxy.port, *c.configured != '\0' ? 8080 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChooseProxyTest, ::testing::ValuesIn(kChoiceCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane
