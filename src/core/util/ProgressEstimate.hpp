#pragma once

// How far a long job has come and how long it still needs, from the count
// of its steps done and the time it has run: the percentage of the
// progress bar, the window's title and the launcher, and the time left.
//
// The time left assumes the steps still to come take as long as those done;
// it is given only once the job has run long enough for the pace to mean
// something (kMinElapsedForEstimate).

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

/// No time left is estimated before the job has run this long.
inline constexpr std::int64_t kMinElapsedForEstimateMs = 2000;

struct ProgressFigures {
    int percent = 0; // 0 to 100, rounded down: 100 only when every step is done
    std::optional<std::int64_t> secondsLeft;
    bool operator==(const ProgressFigures&) const = default;
};

/// The figures after `done` of `total` steps in `elapsedMs` milliseconds.
/// A count beyond the total counts as the total; a total of zero or less
/// gives 0 % and no time.
ProgressFigures EstimateProgress(std::int64_t done, std::int64_t total, std::int64_t elapsedMs);

/// "42%", or "42% · 3 min left" with a time: seconds under a minute,
/// whole minutes (rounded up) under an hour, then hours and minutes.
std::string ProgressText(const ProgressFigures& figures);

} // namespace orvane
