#pragma once

// The view's place between runs: level, centre and layer, kept in the
// settings group of the view ("QE_4" + the view's name) as four integers,
// "Level", "X", "Y" and "Map".
//
// Reading goes in that order and stops at the first value that is present
// but not a 32-bit integer (or not a single text): the values read before
// it are kept, the rest stay absent, so the view keeps its defaults for
// them. Absent values are skipped. What the values mean, and the guard on a
// map index beyond the catalogue, is MapViewModel::ApplyState's.

#include "mapview/MapViewModel.hpp"
#include "shell/UserSettings.hpp"

namespace orvane::mapview {

/// The stored place as far as it reads.
ViewState ReadViewPlace(shell::SettingsStore& store);

/// Writes "X", "Y", "Level" and "Map", in this order; false when the store
/// refused one of them (the rest are still tried).
bool WriteViewPlace(shell::SettingsStore& store, const ViewState& state);

} // namespace orvane::mapview
