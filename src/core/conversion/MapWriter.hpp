#pragma once

// Where the tiles of a conversion, a region compile or an assembly go: one
// output file set (a map package, or an MBTiles file), written from one
// stream of tiles. Every writer writes under names of its own beside the
// output and puts the complete result in place only in Finish, so that a
// failure, a cancel or a writer destroyed unfinished leaves an earlier
// output of the same name as it was and nothing half-written under its name.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace orvane::conversion {

/// What a writer records about the map besides its tiles.
struct MapDescription {
    /// The centre the viewer first shows (package header; MBTiles "center").
    double centreLat = 0;
    double centreLon = 0;
    /// The level a reader first shows (only its low 8 bits go into a package).
    std::int32_t startLevel = 1;
    /// MBTiles metadata "name" (empty: the output file's stem), "description"
    /// and "attribution" (left out when empty). Packages hold none of them.
    std::string name;
    std::string description;
    std::string attribution;
};

class MapWriter {
public:
    virtual ~MapWriter() = default;

    /// Adds the next tile of level `level` at column `x`, row `y` (rows
    /// counted from the north). Throws Error, and the writer is then failed.
    virtual void AddTile(std::int32_t x, std::int32_t y, std::int32_t level, std::span<const std::uint8_t> data) = 0;
    /// The same with the data read from a file (a temporary tile); anything
    /// that is not a regular file fails the output like any other step.
    virtual void AddTileFromFile(std::int32_t x, std::int32_t y, std::int32_t level,
                                 const std::filesystem::path& dataFile) = 0;
    /// Completes the output and puts it in place. Throws Error when fewer
    /// tiles than declared were added, and Cancelled when the cancel check
    /// asks to stop while the output is completed.
    virtual void Finish() = 0;
    /// Asked while Finish completes the output, which for a large one takes
    /// a while; true stops the writer (Cancelled).
    virtual void SetCancelCheck(std::function<bool()> cancelRequested) = 0;
    virtual std::uint32_t TilesAdded() const = 0;
};

} // namespace orvane::conversion
