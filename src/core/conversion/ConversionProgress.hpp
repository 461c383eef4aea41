#pragma once

// What a long conversion tells its caller, and how the caller stops it.
// The desktop program implements it with its progress page and Cancel
// button, the command-line tool with a terminal progress bar and Ctrl-C.
// Every call comes from the thread that runs MakeMap.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orvane::conversion {

class ConversionProgress {
public:
    virtual ~ConversionProgress() = default;

    /// Status-bar text (the source file's name).
    virtual void Status(std::string_view /*text*/) {}
    /// Caption shown beside "Used datum:".
    virtual void Datum(std::string_view /*caption*/) {}
    /// The progress label: "---/---", "i/total/L" or "Map final build...".
    virtual void Label(std::string_view /*text*/) {}
    /// A tile was cut: done of total at this level, and of the whole run.
    virtual void TileCut(std::int64_t /*doneAtLevel*/, std::int64_t /*totalAtLevel*/, std::int32_t /*level*/,
                         std::int64_t /*doneOverall*/, std::int64_t /*totalOverall*/)
    {}
    /// The run begins to write files: temporary tiles into
    /// `temporaryFolder` (a package; the folder of this run's own below
    /// "tmptiles"), or tiles straight into a cache (the folder is empty).
    /// From here on the run stops only at its own checks, so that whatever
    /// it leaves is whole.
    virtual void WritingStarts(const std::filesystem::path& /*temporaryFolder*/) {}
    /// Asked before every tile, after the pause and before every tile of the
    /// final build; true stops the run (Cancelled). A package is then not
    /// written, and an earlier one of the same name stays as it was.
    virtual bool CancelRequested() { return false; }
    /// "Pause at build": returns when the user is done editing the
    /// temporary tiles (or cancelled: CancelRequested is asked next).
    virtual void PauseBeforeBuild() {}
    /// A tile went into the package during the final build: done of total.
    virtual void TileBuilt(std::int64_t /*done*/, std::int64_t /*total*/) {}
};

} // namespace orvane::conversion
