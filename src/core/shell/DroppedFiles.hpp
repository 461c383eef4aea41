#pragma once

// Files dropped on the window from a file manager: which of them a target
// takes. Extensions are compared without regard to letter case, as the
// open dialogs' filters match them.

#include <optional>
#include <string>
#include <vector>

namespace orvane::shell {

/// The map the "Convertor" page converts from a drop: the first .map or .tif
/// file among `paths` (a conversion takes one map); nullopt when there is none.
std::optional<std::string> MapToConvertOf(const std::vector<std::string>& paths);

/// The files the assembly's list takes from a drop, in the drop's order:
/// packages (.qvm, .qvo) and MBTiles files (.mbtiles).
std::vector<std::string> AssemblyInputsOf(const std::vector<std::string>& paths);

} // namespace orvane::shell
