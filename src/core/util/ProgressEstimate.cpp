/*
 * Derives progress figures from step counts and elapsed time and renders them as a short line.
 * EstimateProgress clamps done into [0, total], floors the percentage, and extrapolates the time
 * left linearly from the pace so far. ProgressText appends that time in seconds, minutes or hours
 * depending on its size.
 */
#include "util/ProgressEstimate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

ProgressFigures EstimateProgress(std::int64_t done, std::int64_t total, std::int64_t elapsedMs)
{
    ProgressFigures figures;
    if (total <= 0) return figures;
    done = std::clamp<std::int64_t>(done, 0, total);
    // In floating point: done * 100 may pass the 64-bit range for no count a
    // job reaches, but the rule should not care.
    figures.percent = static_cast<int>(std::floor(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
    // A finished job reports zero seconds left even before the minimum running time.
    if (done == total) {
        figures.secondsLeft = 0;
        return figures;
    }
    if (done == 0 || elapsedMs < kMinElapsedForEstimateMs) return figures;
    // 25 of 100 steps in 10,000 ms gives 10,000 × 75 / 25 = 30,000 ms, so 30 s. The ceiling makes
    // 100 ms left show as 1 s.
    const double msLeft =
        static_cast<double>(elapsedMs) * static_cast<double>(total - done) / static_cast<double>(done);
    figures.secondsLeft = static_cast<std::int64_t>(std::ceil(msLeft / 1000.0));
    return figures;
}

std::string ProgressText(const ProgressFigures& figures)
{
    std::string text = std::to_string(figures.percent) + "%";
    if (!figures.secondsLeft || figures.percent >= 100) return text;
    const std::int64_t seconds = *figures.secondsLeft;
    text += " \u00B7 ";
    if (seconds < 60) return text + std::to_string(seconds) + " s left";
    // 61 s rounds up to 2 min; 3,600 s gives 60 minutes, printed as "1 h 00 min left".
    const std::int64_t minutes = (seconds + 59) / 60;
    if (minutes < 60) return text + std::to_string(minutes) + " min left";
    char hoursAndMinutes[48];
    std::snprintf(hoursAndMinutes, sizeof hoursAndMinutes, "%lld h %02lld min left",
                  static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
    return text + hoursAndMinutes;
}

} // namespace orvane
