/*
 * Whole-file reads and writes on POSIX descriptors, turning each failure into an Error whose
 * message names the file and the system's cause. Writers open through CreateFileExclusively, so
 * they never open a name that already exists. WriteWholeFile writes into a TemporarySibling and
 * renames it over the target only after every byte and the close have succeeded; WriteNewFile
 * writes the target itself and unlinks it on failure. FileDescriptor closes each descriptor on
 * every exit path, thrown Errors included, and the internal WriteAll returns an errno that the
 * public WriteAll and both writers turn into messages.
 */
#include "util/FileIo.hpp"

#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace fs = std::filesystem;

namespace {

/// Closes a descriptor when it goes out of scope, unless released.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        // A negative descriptor, as from a failed open or after Close, owns nothing and is not
        // closed.
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    /// Closes now; the errno of a failed close, else 0.
    int Close()
    {
        const int fd = m_fd;
        // The descriptor is forgotten before closing, so the destructor never closes it a second
        // time, even when close fails.
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

/// Writes every byte; the errno of the failure, else 0.
int WriteAll(int fd, std::span<const std::uint8_t> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked; the loop resumes at `done` until the span is used
        // up.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 without an error is reported as ENOSPC, so the loop cannot spin
        // on it.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string_view KindOfMode(mode_t mode)
{
    if (S_ISDIR(mode)) return msg::kKindFolder;
    if (S_ISREG(mode)) return msg::kKindRegularFile;
    if (S_ISFIFO(mode)) return msg::kKindNamedPipe;
    if (S_ISCHR(mode)) return msg::kKindCharacterDevice;
    if (S_ISBLK(mode)) return msg::kKindBlockDevice;
    if (S_ISSOCK(mode)) return msg::kKindSocket;
    return msg::kKindUnknown;
}

} // namespace

std::string DescribeFileKind(const fs::path& path)
{
    struct stat st {};
    // lstat looks at `path` itself, so a link is described as a link and not as what it points to.
    if (::lstat(path.c_str(), &st) != 0) return std::string(msg::kKindMissing);
    if (!S_ISLNK(st.st_mode)) return std::string(KindOfMode(st.st_mode));
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    struct stat targetSt {};
    // stat follows the link: a dangling link's target reads as missing, and "?" stands for link
    // text that could not be read.
    const std::string_view targetKind =
        ::stat(path.c_str(), &targetSt) == 0 ? KindOfMode(targetSt.st_mode) : msg::kKindMissing;
    return msg::KindLinkTo(ec ? std::string("?") : target.string(), targetKind);
}

void ReadAt(int fd, const fs::path& path, std::uint64_t position, std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        // pread reads at an explicit offset, so the descriptor's own position is neither used nor
        // moved.
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(position + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(msg::CannotReadFile(path.string(), SystemErrorText(errno)));
        }
        // A file that ends before `out` is full is a failure, never a short read.
        if (n == 0) throw Error(msg::CannotReadFile(path.string(), std::string(msg::kUnexpectedEndOfFile)));
        done += static_cast<std::size_t>(n);
    }
}

void WriteAll(int fd, const fs::path& path, std::span<const std::uint8_t> bytes)
{
    if (const int err = WriteAll(fd, bytes); err != 0)
        throw Error(msg::CannotWriteFile(path.string(), SystemErrorText(err)));
}

fs::path TemporarySibling(const fs::path& path)
{
    // One engine per thread, so threads never share its state; ten characters drawn from 36 digits
    // and letters follow the process id.
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-";
    for (int i = 0; i < 10; ++i) suffix += kDigits[random() % 36];
    fs::path sibling = path;
    sibling += suffix;
    return sibling;
}

std::string UpperExtension(const fs::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

std::string SystemErrorText(int errorNumber)
{
    return std::strerror(errorNumber);
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(msg::CannotOpenFile(path.string(), SystemErrorText(errno)));
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) throw Error(msg::CannotReadFile(path.string(), SystemErrorText(errno)));
    return std::move(out).str();
}

std::string ReadRegularFile(const fs::path& path, std::uint64_t maxBytes, bool followLinks)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW)));
    // With O_NOFOLLOW, open fails with ELOOP when the last path component is a link; that is
    // reported as "not a regular file" and not as an open failure.
    if (fd.Get() < 0 && errno == ELOOP && !followLinks) throw Error(msg::NotARegularFile(path.string()));
    if (fd.Get() < 0) throw Error(msg::CannotOpenFile(path.string(), SystemErrorText(errno)));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) throw Error(msg::CannotReadFile(path.string(), SystemErrorText(errno)));
    // fstat checks the file that was actually opened, not whatever the name points to afterwards.
    if (!S_ISREG(st.st_mode)) throw Error(msg::NotARegularFile(path.string()));
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw Error(msg::FileTooLarge(path.string(), maxBytes));
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    for (;;) {
        // One byte more than the size seen, to notice a file that grew.
        if (done == bytes.size()) {
            // Only a buffer already at maxBytes probes for one extra byte; a smaller one grows
            // instead, in 4096-byte steps capped at maxBytes. Example: st_size 10, maxBytes 100:
            // ten bytes read, buffer grows to 100, read returns 0, result cut back to 10.
            if (bytes.size() >= maxBytes) {
                char extra = 0;
                const ssize_t n = ::read(fd.Get(), &extra, 1);
                if (n > 0) throw Error(msg::FileTooLarge(path.string(), maxBytes));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw Error(msg::CannotReadFile(path.string(), SystemErrorText(errno)));
                break;
            }
            bytes.resize(std::min<std::uint64_t>(maxBytes, bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(msg::CannotReadFile(path.string(), SystemErrorText(errno)));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Drops the unused tail when the file shrank or the buffer was grown past what the file held.
    bytes.resize(done);
    return bytes;
}

int CreateFileExclusively(const fs::path& path)
{
    // O_EXCL with O_NOFOLLOW fails with EEXIST on any existing name, a dangling link included.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

void WriteNewFile(const fs::path& path, std::span<const std::uint8_t> data)
{
    FileDescriptor fd(CreateFileExclusively(path));
    if (fd.Get() < 0) throw Error(msg::CannotWriteFile(path.string(), SystemErrorText(errno)));
    int err = WriteAll(fd.Get(), data);
    const int closeErr = fd.Close();
    // A close error counts only when every write succeeded, so the first cause is the one
    // reported.
    if (err == 0) err = closeErr;
    if (err != 0) {
        ::unlink(path.c_str());
        throw Error(msg::CannotWriteFile(path.string(), SystemErrorText(err)));
    }
}

void WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> data)
{
    fs::path temporary;
    int fdNumber = -1;
    // Up to 100 fresh names are tried; only EEXIST (name taken) tries another, and any other errno
    // ends the search at once.
    for (int attempt = 0; attempt < 100 && fdNumber < 0; ++attempt) {
        temporary = TemporarySibling(path);
        fdNumber = CreateFileExclusively(temporary);
        if (fdNumber < 0 && errno != EEXIST) break;
    }
    if (fdNumber < 0) throw Error(msg::CannotWriteFile(path.string(), SystemErrorText(errno)));
    FileDescriptor fd(fdNumber);
    int err = WriteAll(fd.Get(), data);
    const int closeErr = fd.Close();
    if (err == 0) err = closeErr;
    // The temporary sits in the target's folder, so rename replaces the target in one step; a link
    // at the target is replaced, not followed.
    if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temporary.c_str());
        throw Error(msg::CannotWriteFile(path.string(), SystemErrorText(err)));
    }
}

void WriteWholeFile(const fs::path& path, std::string_view data)
{
    WriteWholeFile(path,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

} // namespace orvane
