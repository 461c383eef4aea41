#pragma once

// The tiles a conversion has cut, kept until the final build in one scratch
// file instead of a file per tile. The scratch file loses its name as soon
// as it is made, so nothing of it outlives the run, however the run ends.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace orvane::conversion {

class TileSpool {
public:
    /// Creates the scratch file in `folder` (the run's own folder). Throws
    /// Error naming the file.
    explicit TileSpool(const std::filesystem::path& folder);
    ~TileSpool();
    TileSpool(const TileSpool&) = delete;
    TileSpool& operator=(const TileSpool&) = delete;

    /// Keeps a tile's data; returns its number, 0 for the first.
    std::size_t Add(std::span<const std::uint8_t> data);
    /// The data of tile `number`. Throws Error when they cannot be read.
    void Read(std::size_t number, std::vector<std::uint8_t>& out);
    std::size_t Count() const { return m_tiles.size(); }

private:
    struct Extent {
        std::uint64_t offset;
        std::uint32_t size;
    };

    void Flush();

    std::filesystem::path m_shownName; // what messages name
    int m_fd = -1;
    std::vector<Extent> m_tiles;
    std::vector<std::uint8_t> m_buffer; // data not yet written, from m_written on
    std::uint64_t m_written = 0;        // bytes in the file
};

} // namespace orvane::conversion
