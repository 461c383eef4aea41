/*
 * Maps the eighteen values of UserSettings to and from a SettingsStore through kSettingRules.
 * IntegerValue, TextValue and their setters are the one switch from a Setting to its field, and
 * comparison, loading and saving all walk the table through them. Loading goes through
 * OrderedReader, whose stop state holds for every read after it, so one value of the wrong type
 * freezes the rest.
 */
#include "shell/UserSettings.hpp"

#include "util/NumberText.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane::shell {

namespace {

/// Reads values one after another until the first one of the wrong type;
/// from then on every read reports "absent" and nothing more is applied.
class OrderedReader {
public:
    // The store is held by reference and must outlive the reader.
    explicit OrderedReader(SettingsStore& store) : m_store(store) {}

    const std::string& StoppedAt() const { return m_stoppedAt; }
    // A stop is told by a non-empty name; every table key is non-empty.
    bool Stopped() const { return !m_stoppedAt.empty(); }

    /// True when the value exists (of the right type or not).
    bool Exists(std::string_view name)
    {
        // Once the reader has stopped, every value reads as absent.
        if (Stopped()) return false;
        std::string text;
        // A NotText value counts as existing and does not stop the reader here; the Apply that
        // follows for it does.
        return m_store.Read(name, text) != SettingsStore::Found::Absent;
    }

    /// Applies the value of `rule` onto `settings` when it is stored; an
    /// absent text reads as empty when `absentIsEmpty`.
    void Apply(const SettingRule& rule, UserSettings& settings, bool absentIsEmpty = false)
    {
        std::string text;
        const bool found = ReadText(rule.key, text);
        // This covers both an earlier stop and a NotText value found just now for this key.
        if (Stopped()) return;
        if (rule.type == SettingType::Text) {
            // With absentIsEmpty, an absent text still clears the field to "".
            if (found || absentIsEmpty) SetTextValue(settings, rule.setting, std::move(text));
            return;
        }
        if (!found) return;
        if (rule.type == SettingType::Boolean) {
            const auto value = ParseSettingBoolean(text);
            // "abc" under PNG stops reading at PNG and leaves png unchanged.
            if (!value) return Stop(rule.key);
            SetIntegerValue(settings, rule.setting, *value ? 1 : 0);
            return;
        }
        const auto value = ParseSettingInteger(text);
        if (!value) return Stop(rule.key);
        // Out-of-range numbers take the nearest end: "95" under Quality (0..80) gives 80, and "-1"
        // under MapFit (0..2) gives 0.
        SetIntegerValue(settings, rule.setting, std::clamp(*value, rule.range.min, rule.range.max));
    }

private:
    /// True with the text when the value exists as text; a value that is
    /// not text stops the reader.
    bool ReadText(std::string_view name, std::string& text)
    {
        if (Stopped()) return false;
        switch (m_store.Read(name, text)) {
        case SettingsStore::Found::Absent: return false;
        case SettingsStore::Found::Text: return true;
        case SettingsStore::Found::NotText: Stop(name); return false;
        }
        // Reached only for a Found value outside the three named ones.
        return false;
    }

    void Stop(std::string_view name) { m_stoppedAt = std::string(name); }

    SettingsStore& m_store;
    std::string m_stoppedAt;
};

[[noreturn]] void WrongType(Setting setting)
{
    // Reached when a Text setting is asked for as an integer or the other way round; it throws, so
    // the switches need no return after it.
    throw std::logic_error("user setting " + std::string(RuleOf(setting).key) + " read or set as the wrong type");
}

} // namespace

bool operator==(const UserSettings& a, const UserSettings& b)
{
    // Compares just the eighteen table values, each through the same getter that saving uses.
    for (const SettingRule& rule : kSettingRules) {
        if (rule.type == SettingType::Text) {
            if (TextValue(a, rule.setting) != TextValue(b, rule.setting)) return false;
        } else if (IntegerValue(a, rule.setting) != IntegerValue(b, rule.setting)) {
            return false;
        }
    }
    return true;
}

std::int32_t IntegerValue(const UserSettings& s, Setting setting)
{
    switch (setting) {
    case Setting::Quality: return s.quality;
    case Setting::MapLevels: return s.mapLevels;
    // Booleans come out as 0 or 1, which SaveUserSettings writes as "0" or "1".
    case Setting::Png: return s.png ? 1 : 0;
    case Setting::Gray: return s.gray ? 1 : 0;
    case Setting::IgnoreBorder: return s.ignoreBorder ? 1 : 0;
    case Setting::MapFit: return s.mapFit;
    case Setting::MakePause: return s.makePause ? 1 : 0;
    case Setting::ProxyPort: return s.proxy.port;
    case Setting::OnlineMode: return s.onlineMode ? 1 : 0;
    case Setting::CoordinateFormat: return s.coordinateFormat;
    case Setting::CoordinateDatum: return s.coordinateDatum;
    case Setting::Grid: return s.grid ? 1 : 0;
    case Setting::TabActive: return s.tabActive;
    default: WrongType(setting);
    }
}

const std::string& TextValue(const UserSettings& s, Setting setting)
{
    switch (setting) {
    case Setting::ProxyPassword: return s.proxy.password;
    case Setting::ProxyServer: return s.proxy.server;
    case Setting::ProxyUser: return s.proxy.user;
    case Setting::VistrelLogin: return s.vistrelLogin;
    case Setting::VistrelSecret: return s.vistrelSecret;
    default: WrongType(setting);
    }
}

void SetIntegerValue(UserSettings& s, Setting setting, std::int32_t value)
{
    switch (setting) {
    case Setting::Quality: s.quality = value; return;
    case Setting::MapLevels: s.mapLevels = value; return;
    // Any non-zero value is true: 7 stores true, which reads back as 1.
    case Setting::Png: s.png = value != 0; return;
    case Setting::Gray: s.gray = value != 0; return;
    case Setting::IgnoreBorder: s.ignoreBorder = value != 0; return;
    case Setting::MapFit: s.mapFit = value; return;
    case Setting::MakePause: s.makePause = value != 0; return;
    case Setting::ProxyPort: s.proxy.port = value; return;
    case Setting::OnlineMode: s.onlineMode = value != 0; return;
    case Setting::CoordinateFormat: s.coordinateFormat = value; return;
    case Setting::CoordinateDatum: s.coordinateDatum = value; return;
    case Setting::Grid: s.grid = value != 0; return;
    case Setting::TabActive: s.tabActive = value; return;
    default: WrongType(setting);
    }
}

void SetTextValue(UserSettings& s, Setting setting, std::string value)
{
    switch (setting) {
    case Setting::ProxyPassword: s.proxy.password = std::move(value); return;
    case Setting::ProxyServer: s.proxy.server = std::move(value); return;
    case Setting::ProxyUser: s.proxy.user = std::move(value); return;
    case Setting::VistrelLogin: s.vistrelLogin = std::move(value); return;
    case Setting::VistrelSecret: s.vistrelSecret = std::move(value); return;
    default: WrongType(setting);
    }
}

std::string SettingText(std::int32_t value)
{
    return std::to_string(value);
}

std::string SettingText(bool value)
{
    return value ? "1" : "0";
}

std::optional<std::int32_t> ParseSettingInteger(std::string_view text)
{
    return ParseInt32(text);
}

std::optional<bool> ParseSettingBoolean(std::string_view text)
{
    const auto value = ParseInt32(text);
    if (!value) return std::nullopt;
    // "2" and "-1" read as true, "0" as false, and "x" as nullopt.
    return *value != 0;
}

LoadOutcome LoadUserSettings(SettingsStore& store, UserSettings& settings)
{
    OrderedReader in(store);
    for (const SettingRule& rule : kSettingRules) {
        // A stop inside the previous Apply ends the loop; later values keep what the caller had.
        if (in.Stopped()) break;
        switch (rule.setting) {
        case Setting::IgnoreBorder:
            // Ignore border is on unless the store says otherwise.
            settings.ignoreBorder = true;
            in.Apply(rule, settings);
            break;
        case Setting::VistrelLogin:
            // Without VLLogin, neither the login nor the secret is touched; a NotText login counts
            // as existing here and stops the reader in the Apply.
            if (!in.Exists(rule.key)) break;
            in.Apply(rule, settings);
            // The secret is read straight after its login, and an absent one clears the secret.
            in.Apply(RuleOf(Setting::VistrelSecret), settings, true);
            break;
        // Already handled with VLLogin, so it is never read without its login.
        case Setting::VistrelSecret: break; // with the login
        default: in.Apply(rule, settings);
        }
    }
    // stoppedAt is empty when the whole table was walked.
    return LoadOutcome{in.StoppedAt()};
}

std::size_t SaveUserSettings(SettingsStore& store, const UserSettings& settings)
{
    std::size_t written = 0;
    for (const SettingRule& rule : kSettingRules) {
        // Booleans go through SettingText(bool) and integers as decimal text, so a mapFit of -1 is
        // written "-1" and loads back as 0.
        const std::string text = rule.type == SettingType::Text ? TextValue(settings, rule.setting)
                                 : rule.type == SettingType::Boolean
                                     ? SettingText(IntegerValue(settings, rule.setting) != 0)
                                     : SettingText(IntegerValue(settings, rule.setting));
        // The first refusal stops the writing: a refusal at ProxyPasw, the eighth value, returns
        // 7.
        if (!store.Write(rule.key, text)) break;
        ++written;
    }
    return written;
}

} // namespace orvane::shell
