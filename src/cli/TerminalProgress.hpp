#pragma once

#include "conversion/ConversionProgress.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace orvane::cli {

/// Ctrl-C (SIGINT) while it lives: the first asks for Cancel, which the job
/// honours at its next check; a second ends the program at once (exit 130)
/// unless the job has begun to write files, which it must leave whole.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool Interrupted() const;
    /// From now on a second Ctrl-C no longer ends the program: the job is
    /// writing files and stops at its next check, cleaning up after itself.
    void KeepRunningUntilChecked();

private:
    struct sigaction m_oldAction {};
};

/// Test hook: when the environment sets ORVANE_TEST_STOP_IN_BUILD=N, the
/// N-th call (the first when N is not a number above 1) stops the program
/// twice (SIGSTOP), so that a test can send a first and a second Ctrl-C at
/// a point it chose; other calls do nothing.
void StopHereForTest();

/// One line of standard error rewritten in place: each text replaces the
/// previous one, whose longer rest is blanked.
class StatusLine {
public:
    explicit StatusLine(std::FILE* out = stderr) : m_out(out) {}
    void Draw(std::string_view text);
    /// Ends the line, when one is drawn, so that what follows starts on a
    /// line of its own.
    void End();

private:
    std::FILE* m_out;
    std::size_t m_width = 0;
    bool m_open = false;
};

/// Progress of a conversion on standard error: a bar with tiles done of
/// total, the level, elapsed and remaining time. Quiet when standard error
/// is not a terminal or when asked. Ctrl-C (SIGINT) asks for Cancel.
class TerminalProgress : public conversion::ConversionProgress {
public:
    explicit TerminalProgress(bool quiet);
    ~TerminalProgress() override;

    void Status(std::string_view text) override;
    void Datum(std::string_view caption) override;
    void Label(std::string_view text) override;
    void TileCut(std::int64_t doneAtLevel, std::int64_t totalAtLevel, std::int32_t level, std::int64_t doneOverall,
                 std::int64_t totalOverall) override;
    void WritingStarts(const std::filesystem::path& temporaryFolder) override;
    bool CancelRequested() override;
    void PauseBeforeBuild() override;
    void TileBuilt(std::int64_t done, std::int64_t total) override;

    /// Ends the bar's line.
    void Finish();
    /// The run's folder of temporary tiles (empty before the cutting or for
    /// the cache targets).
    const std::filesystem::path& TemporaryFolder() const { return m_temporaryFolder; }

private:
    bool m_show;
    StatusLine m_line;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    std::filesystem::path m_temporaryFolder;
    InterruptWatch m_interrupt;
};

} // namespace orvane::cli
