#include "conversion/TileSpool.hpp"

#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::conversion {

namespace fs = std::filesystem;

namespace {

/// Data are written to the scratch file in pieces of about this size.
constexpr std::size_t kSpoolBufferBytes = std::size_t{1} << 20;

} // namespace

TileSpool::TileSpool(const fs::path& folder) : m_shownName(folder / "tiles.spool")
{
    // Read back as well as written: a new file, never one a link points to.
    m_fd = ::open(m_shownName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) throw Error(msg::CannotWriteFile(m_shownName.string(), SystemErrorText(errno)));
    // Open, the file needs no name.
    ::unlink(m_shownName.c_str());
    m_buffer.reserve(kSpoolBufferBytes);
}

TileSpool::~TileSpool()
{
    if (m_fd >= 0) ::close(m_fd);
}

std::size_t TileSpool::Add(std::span<const std::uint8_t> data)
{
    if (data.size() > UINT32_MAX) throw std::length_error("tile data above 4 GiB");
    m_tiles.push_back({m_written + m_buffer.size(), static_cast<std::uint32_t>(data.size())});
    if (m_buffer.size() + data.size() > kSpoolBufferBytes) Flush();
    m_buffer.insert(m_buffer.end(), data.begin(), data.end());
    return m_tiles.size() - 1;
}

void TileSpool::Flush()
{
    // Appended at the file's position, which the reads (pread) leave alone.
    WriteAll(m_fd, m_shownName, m_buffer);
    m_written += m_buffer.size();
    m_buffer.clear();
}

void TileSpool::Read(std::size_t number, std::vector<std::uint8_t>& out)
{
    const Extent extent = m_tiles.at(number);
    out.resize(extent.size);
    if (extent.offset >= m_written) { // still in the buffer
        if (extent.size > 0) std::memcpy(out.data(), m_buffer.data() + (extent.offset - m_written), extent.size);
        return;
    }
    ReadAt(m_fd, m_shownName, extent.offset, out);
}

} // namespace orvane::conversion
