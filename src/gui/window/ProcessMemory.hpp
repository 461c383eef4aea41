#pragma once

#include <cstdint>

namespace orvane::gui {

/// The process's resident set in bytes (0 when it cannot be read).
std::uint64_t ResidentSetBytes();

} // namespace orvane::gui
