/*
 * Checks loading and saving of the user settings against a SettingsStore kept in memory.
 * MemoryStore answers each read as absent, not a text, or a text, and it keeps every accepted
 * write in call order; it can also refuse the write of one chosen name. Each load row starts from
 * the defaults, applies its `before` change and loads. The result must equal `before` plus the
 * row's `expected` change, loading must stop at the named setting, and nothing may be written. A
 * second table gives each setting's documented name, type, default and range, and is checked
 * against the shared rule table, clamping and write-back. The last tests cover the order of a
 * save, a refused write and a save followed by a load.
 */
#include "shell/UserSettings.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace orvane::shell {

// GoogleTest finds this PrintTo by argument-dependent lookup, so a failed EXPECT_EQ on
// UserSettings prints every field by name instead of raw bytes.
void PrintTo(const UserSettings& s, std::ostream* os)
{
    *os << "{Quality " << s.quality << ", MapLevels " << s.mapLevels << ", PNG " << s.png << ", Gray " << s.gray
        << ", IgBor " << s.ignoreBorder << ", MapFit " << s.mapFit << ", MakePause " << s.makePause << ", Proxy "
        << s.proxy.server << ":" << s.proxy.port << " " << s.proxy.user << "/" << s.proxy.password << ", OnlineMode "
        << s.onlineMode << ", CF " << s.coordinateFormat << ", CD " << s.coordinateDatum << ", Grid " << s.grid
        << ", VLLogin " << s.vistrelLogin << ", VLSecret " << s.vistrelSecret << ", TabActive " << s.tabActive << "}";
}

namespace {

/// A store in memory: texts, values that are not text, the writes in order,
/// and a name whose write is refused.
class MemoryStore : public SettingsStore {
public:
    // The transparent comparator lets `find` take the string_view passed to Read without building
    // a string. A key that is present but holds nullopt makes Read report NotText.
    std::map<std::string, std::optional<std::string>, std::less<>> values; // nullopt: not a text
    // Only accepted writes are added, so tests can compare both the exact sequence and the count
    // with what SaveUserSettings reports.
    std::vector<std::pair<std::string, std::string>> writes;
    // A Write of this name returns false and leaves both `writes` and `values` untouched.
    std::string refuseWriteOf;

    // Only the Text outcome fills `text`; on Absent or NotText the caller's string is left as it
    // was.
    Found Read(std::string_view name, std::string& text) override
    {
        const auto it = values.find(name);
        if (it == values.end()) return Found::Absent;
        if (!it->second) return Found::NotText;
        text = *it->second;
        return Found::Text;
    }

    bool Write(std::string_view name, std::string_view text) override
    {
        // The refusal comes before any recording, so a refused name never shows up in `values`;
        // StopsAtTheFirstRefusedValue relies on this.
        if (name == refuseWriteOf) return false;
        writes.emplace_back(std::string(name), std::string(text));
        // The value is also stored so that a later Read sees it, which the write-back and
        // round-trip tests need.
        values[std::string(name)] = std::string(text);
        return true;
    }
};

using Change = std::function<void(UserSettings&)>;

// Used where a row keeps the defaults before loading, or where loading should leave every value as
// it was.
void NoChange(UserSettings&) {}

// One load row. `expected` is applied to a copy of the state after `before`, so it names only what
// loading changes. `stoppedAt` is compared with LoadOutcome::stoppedAt, and rows that load fully
// give an empty string.
struct LoadCase {
    const char* name;
    // A nullopt value is put into the store as is, so Read reports NotText for that name.
    std::vector<std::pair<std::string, std::optional<std::string>>> stored;
    Change before;   // the current values before loading (from the defaults)
    Change expected; // the values after loading (from `before`)
    std::string stoppedAt;
};

// Gives a row's stored list a value that Read reports as NotText.
const std::optional<std::string> kNotText = std::nullopt;

const LoadCase kLoadCases[] = {
    {"FirstStartKeepsTheDefaults", {}, NoChange, NoChange, ""},
    {"QualityAboveTheRangeTakesItsTop", {{"Quality", "95"}}, NoChange, [](UserSettings& s) { s.quality = 80; }, ""},
    {"QualityBelowTheRangeTakesItsBottom", {{"Quality", "-5"}}, NoChange, [](UserSettings& s) { s.quality = 0; }, ""},
    {"BlanksAroundANumberAreIgnored", {{"Quality", " 45 "}}, NoChange, [](UserSettings& s) { s.quality = 45; }, ""},
    {"LevelsBelowTheRange", {{"MapLevels", "0"}}, NoChange, [](UserSettings& s) { s.mapLevels = 1; }, ""},
    {"LevelsAboveTheRange", {{"MapLevels", "9"}}, NoChange, [](UserSettings& s) { s.mapLevels = 6; }, ""},
    {"IgnoreBorderAbsentIsChecked",
     {},
     [](UserSettings& s) { s.ignoreBorder = false; },
     [](UserSettings& s) { s.ignoreBorder = true; },
     ""},
    {"IgnoreBorderZeroIsCleared", {{"IgBor", "0"}}, NoChange, [](UserSettings& s) { s.ignoreBorder = false; }, ""},
    {"AnyNonZeroBooleanIsTrue",
     {{"PNG", "2"}, {"Gray", "-1"}, {"MakePause", "1"}, {"Grid", "7"}},
     NoChange,
     [](UserSettings& s) {
         // The stored values 2, -1, 1 and 7 all load as true: only zero means false.
         s.png = true;
         s.gray = true;
         s.makePause = true;
         s.grid = true;
     },
     ""},
    {"OnlineModeZeroGoesOffline", {{"OnlineMode", "0"}}, NoChange, [](UserSettings& s) { s.onlineMode = false; }, ""},
    {"ProxyValues",
     {{"ProxyPasw", "p,w"}, {"ProxyPort", "3128"}, {"ProxyServ", "proxy.lan"}, {"ProxyUser", "ivan"}},
     NoChange,
     [](UserSettings& s) {
         // The comma stays inside the password text, and "3128" loads as the port number.
         s.proxy.password = "p,w";
         s.proxy.port = 3128;
         s.proxy.server = "proxy.lan";
         s.proxy.user = "ivan";
     },
     ""},
    {"SelectionsOutsideTheirItemsTakeTheNearestItem",
     {{"MapFit", "7"}, {"CF", "-1"}, {"CD", "5"}, {"TabActive", "2"}},
     NoChange,
     [](UserSettings& s) {
         // Each value outside its items lands on the nearest one: MapFit 7 becomes 2, CF -1
         // becomes 0, CD 5 becomes 1 and TabActive 2 becomes 1.
         s.mapFit = 2;
         s.coordinateFormat = 0;
         s.coordinateDatum = 1;
         s.tabActive = 1;
     },
     ""},
    {"SelectionsInRange",
     {{"MapFit", "1"}, {"CF", "2"}, {"CD", "1"}, {"TabActive", "1"}},
     NoChange,
     [](UserSettings& s) {
         // Values inside their ranges load unchanged.
         s.mapFit = 1;
         s.coordinateFormat = 2;
         s.coordinateDatum = 1;
         s.tabActive = 1;
     },
     ""},
    {"SecretWithoutLoginFillsNeither",
     {{"VLSecret", "ab12"}},
     [](UserSettings& s) {
         // A secret stored without a login is not read, so both values typed before loading
         // survive.
         s.vistrelLogin = "typed";
         s.vistrelSecret = "kept";
     },
     NoChange,
     ""},
    {"LoginWithoutSecretEmptiesTheSecret",
     {{"VLLogin", "bob"}},
     [](UserSettings& s) { s.vistrelSecret = "old"; },
     [](UserSettings& s) {
         // A login stored without a secret loads the login and clears the old secret.
         s.vistrelLogin = "bob";
         s.vistrelSecret.clear();
     },
     ""},
    {"LoginAndSecret",
     {{"VLLogin", "bob"}, {"VLSecret", "ab12"}},
     NoChange,
     [](UserSettings& s) {
         // Login and secret are stored together, so both load.
         s.vistrelLogin = "bob";
         s.vistrelSecret = "ab12";
     },
     ""},
    // A value of the wrong type ends the reading: Ignore border is not even
    // switched on, as that step comes after the broken value.
    {"WrongTypeStopsAndKeepsWhatCameBefore",
     {{"Quality", "50"}, {"MapLevels", "2"}, {"PNG", "yes"}, {"Gray", "1"}, {"OnlineMode", "0"}},
     [](UserSettings& s) { s.ignoreBorder = false; },
     [](UserSettings& s) {
         // Quality and MapLevels are read before PNG, so they load. PNG's "yes" stops the reading,
         // so Gray, IgBor and OnlineMode keep their `before` values.
         s.quality = 50;
         s.mapLevels = 2;
     },
     "PNG"},
    {"AnIntegerBeyondThirtyTwoBitsIsOfTheWrongType",
     {{"ProxyPasw", "secret"}, {"ProxyPort", "99999999999"}, {"ProxyServ", "proxy.lan"}},
     NoChange,
     [](UserSettings& s) { s.proxy.password = "secret"; },
     "ProxyPort"},
    {"AnEmptyIntegerIsOfTheWrongType", {{"Quality", ""}, {"MapLevels", "3"}}, NoChange, NoChange, "Quality"},
    {"AValueThatIsNotATextStops",
     {{"ProxyPasw", "pw"}, {"ProxyServ", kNotText}, {"ProxyUser", "ivan"}, {"Grid", "1"}},
     NoChange,
     [](UserSettings& s) { s.proxy.password = "pw"; },
     "ProxyServ"},
    {"ABrokenSecretKeepsTheLoginAlreadyRead",
     {{"VLLogin", "bob"}, {"VLSecret", kNotText}, {"TabActive", "1"}},
     [](UserSettings& s) { s.vistrelSecret = "kept"; },
     [](UserSettings& s) { s.vistrelLogin = "bob"; },
     "VLSecret"},
};

// The parameter is one LoadCase row.
class LoadUserSettingsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadUserSettingsTest, AppliesInOrder)
{
    const LoadCase& c = GetParam();
    MemoryStore store;
    // Each pair is copied into the store, so a nullopt value becomes a value that is not a text.
    for (const auto& [name, value] : c.stored) store.values[name] = value;
    UserSettings settings;
    c.before(settings);
    UserSettings expected = settings;
    // `expected` is built from the state after `before`, never from the loaded result.
    c.expected(expected);

    const LoadOutcome outcome = LoadUserSettings(store, settings);

    EXPECT_EQ(outcome.stoppedAt, c.stoppedAt);
    EXPECT_EQ(settings, expected);
    // Loading must never write to the store, not even a value it clamped.
    EXPECT_TRUE(store.writes.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadUserSettingsTest, ::testing::ValuesIn(kLoadCases), orvane::test::CaseName{});

// ---- the settings table: every value once ------------------------------------------

/// The eighteen values as documented: the file's name, type, default and the
/// range of the control (whole 32-bit numbers where there is none).
struct DocumentedSetting {
    // The name under which the store keeps the value.
    const char* name;
    SettingType type;
    // Text rows carry 0 here, and the test never reads their default.
    std::int32_t defaultValue;
    // Checked only for Integer rows; Boolean and Text rows use the full 32-bit range.
    IntRange range;
};

// The rows are in the order of the Setting values, and the test reads this table and kSettingRules
// at the same index.
const DocumentedSetting kDocumented[] = {
    {"Quality", SettingType::Integer, 30, {0, 80}},    {"MapLevels", SettingType::Integer, 4, {1, 6}},
    {"PNG", SettingType::Boolean, 0, kAnyInt32},       {"Gray", SettingType::Boolean, 0, kAnyInt32},
    {"IgBor", SettingType::Boolean, 1, kAnyInt32},     {"MapFit", SettingType::Integer, 0, {0, 2}},
    {"MakePause", SettingType::Boolean, 0, kAnyInt32}, {"ProxyPasw", SettingType::Text, 0, kAnyInt32},
    {"ProxyPort", SettingType::Integer, 0, kAnyInt32}, {"ProxyServ", SettingType::Text, 0, kAnyInt32},
    {"ProxyUser", SettingType::Text, 0, kAnyInt32},    {"OnlineMode", SettingType::Boolean, 1, kAnyInt32},
    {"CF", SettingType::Integer, 0, {0, 2}},           {"CD", SettingType::Integer, 0, {0, 1}},
    {"Grid", SettingType::Boolean, 0, kAnyInt32},      {"VLLogin", SettingType::Text, 0, kAnyInt32},
    {"VLSecret", SettingType::Text, 0, kAnyInt32},     {"TabActive", SettingType::Integer, 0, {0, 1}},
};
// Keeps this table the same length as the rule table, so a setting cannot be added without its
// documented row.
static_assert(std::size(kDocumented) == kSettingCount);

/// What a store holding `stored` under the rule's name loads and writes
/// back (VLSecret is only read beside a VLLogin).
std::pair<UserSettings, std::string> LoadAndWriteBack(const SettingRule& rule, const std::string& stored)
{
    // Each call gets a fresh store holding only the value under test (plus a login for the
    // secret), so no other setting can stop the loading.
    MemoryStore store;
    store.values[std::string(rule.key)] = stored;
    if (rule.setting == Setting::VistrelSecret) store.values["VLLogin"] = "someone";
    UserSettings settings;
    // A single valid value must load to the end. A failure here means the text was taken as the
    // wrong type for this rule.
    EXPECT_TRUE(LoadUserSettings(store, settings).Complete());
    MemoryStore written;
    SaveUserSettings(written, settings);
    // Returns the text saved under the rule's key. The dereference expects SaveUserSettings to
    // have written that key.
    return {settings, *written.values[std::string(rule.key)]};
}

// The parameter is an index shared by kSettingRules and kDocumented.
class SettingRuleTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SettingRuleTest, DefaultRangeClampAndValueWrittenBack)
{
    const SettingRule& rule = kSettingRules[GetParam()];
    const DocumentedSetting& documented = kDocumented[GetParam()];
    // The rule at position i must belong to Setting i, which ties the Setting values to the order
    // of the table.
    EXPECT_EQ(static_cast<std::size_t>(rule.setting), GetParam());
    EXPECT_EQ(rule.key, documented.name);
    EXPECT_EQ(rule.type, documented.type);
    // RuleOf must return this very table entry, so its address is compared rather than its
    // contents.
    EXPECT_EQ(&RuleOf(rule.setting), &rule);
    if (rule.IsChoice()) {
        // A choice covers 0 to range.max, one item each. For example MapFit's range 0..2 needs
        // three items.
        EXPECT_EQ(rule.range.max + 1, static_cast<std::int32_t>(rule.items.size()));
    }

    const UserSettings defaults;
    if (rule.type == SettingType::Text) {
        EXPECT_EQ(TextValue(defaults, rule.setting), "");
        // Separators such as '=', ',' and ';', as well as non-ASCII letters, must pass through
        // loading and saving unchanged.
        const auto [loaded, writtenBack] = LoadAndWriteBack(rule, "a=b, c;Пётр");
        EXPECT_EQ(TextValue(loaded, rule.setting), "a=b, c;Пётр");
        EXPECT_EQ(writtenBack, "a=b, c;Пётр");
        return;
    }
    EXPECT_EQ(IntegerValue(defaults, rule.setting), documented.defaultValue);
    EXPECT_EQ(rule.defaultValue, documented.defaultValue);
    if (rule.type == SettingType::Boolean) {
        // Any non-zero value loads as 1 and is saved back as SettingText(true). For example "-7"
        // loads as 1.
        for (const auto& [stored, value] : {std::pair{"0", 0}, std::pair{"1", 1}, std::pair{"-7", 1}}) {
            const auto [loaded, writtenBack] = LoadAndWriteBack(rule, stored);
            EXPECT_EQ(IntegerValue(loaded, rule.setting), value) << stored;
            EXPECT_EQ(writtenBack, SettingText(value != 0)) << stored;
        }
        return;
    }
    EXPECT_EQ(rule.range.min, documented.range.min);
    EXPECT_EQ(rule.range.max, documented.range.max);
    // Each end as it is, and a step beyond it clamped to it.
    for (const std::int32_t end : {rule.range.min, rule.range.max}) {
        // Computed in 64 bits, so that one below INT32_MIN or one above INT32_MAX cannot overflow;
        // those values are skipped below. For Quality, 80 and 81 both load as 80 and save as "80".
        const std::int64_t beyond = end == rule.range.min ? std::int64_t{end} - 1 : std::int64_t{end} + 1;
        for (const std::int64_t stored : {std::int64_t{end}, beyond}) {
            if (!kAnyInt32.Contains(stored)) continue; // not a 32-bit number: the wrong type
            const auto [loaded, writtenBack] = LoadAndWriteBack(rule, std::to_string(stored));
            EXPECT_EQ(IntegerValue(loaded, rule.setting), end) << stored;
            EXPECT_EQ(writtenBack, SettingText(end)) << stored;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SettingRuleTest, ::testing::Range(std::size_t{0}, kSettingCount),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                             // Each instance is named after its key, for example
                             // Table/SettingRuleTest/.../Quality.
                             return std::string(kSettingRules[row.param].key);
                         });

TEST(SaveUserSettings, FirstStartWritesAllEighteenDefaultsInOrder)
{
    MemoryStore store;
    // The return value is the number of values written, here all 18 defaults in rule order.
    EXPECT_EQ(SaveUserSettings(store, UserSettings{}), 18u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Quality", "30"}, {"MapLevels", "4"},  {"PNG", "0"},       {"Gray", "0"},      {"IgBor", "1"},
        {"MapFit", "0"},   {"MakePause", "0"},  {"ProxyPasw", ""},  {"ProxyPort", "0"}, {"ProxyServ", ""},
        {"ProxyUser", ""}, {"OnlineMode", "1"}, {"CF", "0"},        {"CD", "0"},        {"Grid", "0"},
        {"VLLogin", ""},   {"VLSecret", ""},    {"TabActive", "0"},
    };
    EXPECT_EQ(store.writes, expected);
}

TEST(SaveUserSettings, StopsAtTheFirstRefusedValue)
{
    MemoryStore store;
    store.refuseWriteOf = "ProxyPort";
    // ProxyPort is the ninth setting, so eight writes succeed, the ninth is refused and saving
    // stops before ProxyServ.
    EXPECT_EQ(SaveUserSettings(store, UserSettings{}), 8u);
    ASSERT_EQ(store.writes.size(), 8u);
    EXPECT_EQ(store.writes.back().first, "ProxyPasw");
    EXPECT_EQ(store.values.count("ProxyServ"), 0u);
}

TEST(SaveUserSettings, ClampedQualityIsWrittenBackClamped)
{
    MemoryStore store;
    store.values["Quality"] = "95";
    UserSettings settings;
    LoadUserSettings(store, settings);
    SaveUserSettings(store, settings);
    // Loading clamps the stored 95 to 80, and saving writes the clamped value over it.
    EXPECT_EQ(store.values["Quality"], "80");
}

TEST(SaveUserSettings, WhatIsWrittenLoadsBackTheSame)
{
    UserSettings changed;
    changed.quality = 55;
    changed.mapLevels = 6;
    changed.png = true;
    changed.gray = true;
    changed.ignoreBorder = false;
    changed.mapFit = 2;
    changed.makePause = true;
    // The proxy fields include a negative number, which survives the round trip because ProxyPort
    // spans every 32-bit value.
    changed.proxy = {"proxy.lan", -1, "ivan", "a=b;c"};
    changed.onlineMode = false;
    changed.coordinateFormat = 2;
    changed.coordinateDatum = 1;
    changed.grid = true;
    changed.vistrelLogin = "Пётр";
    changed.vistrelSecret = "0f3a";
    changed.tabActive = 1;

    MemoryStore store;
    SaveUserSettings(store, changed);
    UserSettings loaded;
    // Every field differs from its default, so a setting lost or altered in either direction makes
    // the comparison fail.
    EXPECT_TRUE(LoadUserSettings(store, loaded).Complete());
    EXPECT_EQ(loaded, changed);
}

} // namespace
} // namespace orvane::shell
