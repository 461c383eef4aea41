#include "shell/UserSettings.hpp"

#include "util/NumberText.hpp"

#include <algorithm>
#include <limits>

namespace orvane::shell {

namespace {

/// Reads values one after another until the first one of the wrong type;
/// from then on every read reports "absent" and nothing more is applied.
class OrderedReader {
public:
    explicit OrderedReader(SettingsStore& store) : m_store(store) {}

    const std::string& StoppedAt() const { return m_stoppedAt; }
    bool Stopped() const { return !m_stoppedAt.empty(); }

    /// True when the value exists (of the right type or not); the wrong
    /// type stops the reader.
    bool Exists(std::string_view name)
    {
        if (Stopped()) return false;
        std::string text;
        return m_store.Read(name, text) != SettingsStore::Found::Absent;
    }

    void Integer(std::string_view name, std::int32_t& value, std::int32_t min, std::int32_t max)
    {
        std::string text;
        if (!ReadText(name, text)) return;
        const auto parsed = ParseSettingInteger(text);
        if (!parsed) return Stop(name);
        value = std::clamp(*parsed, min, max);
    }

    void Integer(std::string_view name, std::int32_t& value)
    {
        Integer(name, value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    }

    void Boolean(std::string_view name, bool& value)
    {
        std::string text;
        if (!ReadText(name, text)) return;
        const auto parsed = ParseSettingBoolean(text);
        if (!parsed) return Stop(name);
        value = *parsed;
    }

    void Text(std::string_view name, std::string& value)
    {
        std::string text;
        if (ReadText(name, text)) value = std::move(text);
    }

    /// A text whose absence reads as empty.
    void TextOrEmpty(std::string_view name, std::string& value)
    {
        if (Stopped()) return;
        std::string text;
        if (ReadText(name, text) || !Stopped()) value = std::move(text);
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
        return false;
    }

    void Stop(std::string_view name) { m_stoppedAt = std::string(name); }

    SettingsStore& m_store;
    std::string m_stoppedAt;
};

} // namespace

bool operator==(const UserSettings& a, const UserSettings& b)
{
    return a.quality == b.quality && a.mapLevels == b.mapLevels && a.png == b.png && a.gray == b.gray &&
           a.ignoreBorder == b.ignoreBorder && a.mapFit == b.mapFit && a.makePause == b.makePause &&
           a.proxy.password == b.proxy.password && a.proxy.port == b.proxy.port && a.proxy.server == b.proxy.server &&
           a.proxy.user == b.proxy.user && a.onlineMode == b.onlineMode && a.coordinateFormat == b.coordinateFormat &&
           a.coordinateDatum == b.coordinateDatum && a.grid == b.grid && a.vistrelLogin == b.vistrelLogin &&
           a.vistrelSecret == b.vistrelSecret && a.tabActive == b.tabActive;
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
    return *value != 0;
}

LoadOutcome LoadUserSettings(SettingsStore& store, UserSettings& settings)
{
    OrderedReader in(store);
    in.Integer("Quality", settings.quality, kMinQuality, kMaxQuality);
    in.Integer("MapLevels", settings.mapLevels, kMinMapLevels, kMaxMapLevels);
    in.Boolean("PNG", settings.png);
    in.Boolean("Gray", settings.gray);
    // Ignore border is on unless the store says otherwise.
    if (!in.Stopped()) settings.ignoreBorder = true;
    in.Boolean("IgBor", settings.ignoreBorder);
    in.Integer("MapFit", settings.mapFit, 0, kMapFitItems - 1);
    in.Boolean("MakePause", settings.makePause);
    in.Text("ProxyPasw", settings.proxy.password);
    in.Integer("ProxyPort", settings.proxy.port);
    in.Text("ProxyServ", settings.proxy.server);
    in.Text("ProxyUser", settings.proxy.user);
    in.Boolean("OnlineMode", settings.onlineMode);
    in.Integer("CF", settings.coordinateFormat, 0, kCoordinateFormatItems - 1);
    in.Integer("CD", settings.coordinateDatum, 0, kCoordinateDatumItems - 1);
    in.Boolean("Grid", settings.grid);
    if (in.Exists("VLLogin")) {
        in.Text("VLLogin", settings.vistrelLogin);
        in.TextOrEmpty("VLSecret", settings.vistrelSecret);
    }
    in.Integer("TabActive", settings.tabActive, 0, kTopLevelPages - 1);
    return LoadOutcome{in.StoppedAt()};
}

std::size_t SaveUserSettings(SettingsStore& store, const UserSettings& settings)
{
    const std::array<std::string, 18> texts = {
        SettingText(settings.quality),
        SettingText(settings.mapLevels),
        SettingText(settings.png),
        SettingText(settings.gray),
        SettingText(settings.ignoreBorder),
        SettingText(settings.mapFit),
        SettingText(settings.makePause),
        settings.proxy.password,
        SettingText(settings.proxy.port),
        settings.proxy.server,
        settings.proxy.user,
        SettingText(settings.onlineMode),
        SettingText(settings.coordinateFormat),
        SettingText(settings.coordinateDatum),
        SettingText(settings.grid),
        settings.vistrelLogin,
        settings.vistrelSecret,
        SettingText(settings.tabActive),
    };
    std::size_t written = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!store.Write(kUserSettingNames[i], texts[i])) break;
        ++written;
    }
    return written;
}

} // namespace orvane::shell
