/*
 * Moves the view's place between the settings store and ViewState, one named integer per optional
 * field; a field stays empty when nothing valid was read.
 */
#include "mapview/ViewPlace.hpp"

#include "util/NumberText.hpp"

#include <string>

namespace orvane::mapview {

namespace {

enum class ReadResult { Absent, Value, Failed };

// Absent and Failed both leave `into` untouched; an entry that is not a single text, or a text
// ParseInt32 rejects, is Failed.
ReadResult ReadInteger(shell::SettingsStore& store, std::string_view name, std::optional<std::int32_t>& into)
{
    std::string text;
    switch (store.Read(name, text)) {
    case shell::SettingsStore::Found::Absent: return ReadResult::Absent;
    case shell::SettingsStore::Found::NotText: return ReadResult::Failed;
    case shell::SettingsStore::Found::Text: break;
    }
    const auto value = ParseInt32(text);
    if (!value) return ReadResult::Failed;
    into = *value;
    return ReadResult::Value;
}

} // namespace

ViewState ReadViewPlace(shell::SettingsStore& store)
{
    ViewState state;
    // The list fixes the reading order, each pair tying a setting name to the optional it fills.
    for (auto [name, field] : {std::pair{"Level", &state.level}, std::pair{"X", &state.centreX},
                               std::pair{"Y", &state.centreY}, std::pair{"Map", &state.mapIndex}}) {
        if (ReadInteger(store, name, *field) == ReadResult::Failed) break;
    }
    return state;
}

bool WriteViewPlace(shell::SettingsStore& store, const ViewState& state)
{
    bool ok = true;
    for (auto [name, field] : {std::pair{"X", &state.centreX}, std::pair{"Y", &state.centreY},
                               std::pair{"Level", &state.level}, std::pair{"Map", &state.mapIndex}}) {
        // Only fields holding a value are written; the call comes before `&& ok` so a failed write
        // does not skip the later ones.
        if (*field) ok = store.Write(name, std::to_string(**field)) && ok;
    }
    return ok;
}

} // namespace orvane::mapview
