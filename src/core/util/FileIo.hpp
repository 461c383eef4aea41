#pragma once

// Whole-file reading and writing for every file the program reads or writes
// in one piece: small text files, tiles, calibration exports, plan files.
//
// Writers never follow a link planted at the target and never leave a
// half-written file under the target's name:
//  - WriteWholeFile writes a file of its own beside the target, created
//    exclusively (O_CREAT | O_EXCL | O_NOFOLLOW) under a unique name, and
//    renames it over the target once every byte is written. A link at the
//    target is replaced, never followed. On failure the target is as it was.
//  - WriteNewFile creates the target exclusively and fails when anything,
//    a link included, already has its name.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

/// Reads a whole file as bytes; throws Error naming the file when it cannot
/// be opened or read.
std::string ReadWholeFile(const std::filesystem::path& path);

/// Reads a whole regular file of at most maxBytes bytes. Anything else (a
/// folder, a device, a pipe, a larger file; with `followLinks` false a link
/// too) is refused with an Error naming the file before more than maxBytes
/// bytes are read.
std::string ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, bool followLinks = true);

/// Replaces `path` as a whole with `data` (see above); throws Error naming
/// the file and the cause on failure.
void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> data);
void WriteWholeFile(const std::filesystem::path& path, std::string_view data);

/// Creates `path`, which must not exist, and writes `data` to it; throws
/// Error naming the file and the cause on failure (the partial file is
/// removed).
void WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> data);

/// Opens a new file for writing exclusively and without following links:
/// a file descriptor, or -1 with errno set. The mode is 0666 less the umask.
int CreateFileExclusively(const std::filesystem::path& path);

/// Reads exactly out.size() bytes of the open file `fd` at `position`; a
/// file that ends first is a read failure. Errors name `path`.
void ReadAt(int fd, const std::filesystem::path& path, std::uint64_t position, std::span<std::uint8_t> out);

/// Writes every byte to the open file `fd` at its current position. Errors
/// name `path`.
void WriteAll(int fd, const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// A name beside `path` that no other writer picks: the target's name, then
/// ".tmp-", the process and a random part.
std::filesystem::path TemporarySibling(const std::filesystem::path& path);

/// The file name's extension in upper case, with its dot (".TIF"); empty
/// when there is none.
std::string UpperExtension(const std::filesystem::path& path);

/// What stands at `path` in words for a message, without following a link
/// at `path` itself: "a folder", "a named pipe (FIFO)", "a character
/// device" ..., and for a symbolic link "a link to TARGET, which is" what
/// the target is ("a link to /dev/zero, which is a character device").
std::string DescribeFileKind(const std::filesystem::path& path);

/// Text of errno as the platform words it.
std::string SystemErrorText(int errorNumber);

} // namespace orvane
