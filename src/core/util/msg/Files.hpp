#pragma once

// Texts of file access failures.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

// ---- files ---------------------------------------------------------------
inline std::string CannotOpenFile(const std::string& path, const std::string& reason)
{
    return "Cannot open file \"" + path + "\": " + reason;
}
inline std::string CannotReadFile(const std::string& path, const std::string& reason)
{
    return "Cannot read file \"" + path + "\": " + reason;
}
inline std::string CannotWriteFile(const std::string& path, const std::string& reason)
{
    return "Cannot write file \"" + path + "\": " + reason;
}
inline std::string NotARegularFile(const std::string& path)
{
    return "Cannot read file \"" + path + "\": not a regular file";
}
inline std::string CannotWriteStandardOutput(const std::string& reason)
{
    return "Cannot write to standard output: " + reason;
}
inline std::string FileTooLarge(const std::string& path, std::uint64_t maxBytes)
{
    return "Cannot read file \"" + path + "\": larger than " + std::to_string(maxBytes) + " bytes";
}

// ---- what stands at a path (DescribeFileKind) ----------------------------
inline constexpr std::string_view kKindFolder = "a folder";
inline constexpr std::string_view kKindRegularFile = "a file";
inline constexpr std::string_view kKindNamedPipe = "a named pipe (FIFO)";
inline constexpr std::string_view kKindCharacterDevice = "a character device";
inline constexpr std::string_view kKindBlockDevice = "a block device";
inline constexpr std::string_view kKindSocket = "a socket";
inline constexpr std::string_view kKindMissing = "nothing (it does not exist)";
inline constexpr std::string_view kKindUnknown = "of an unknown kind";
/// A symbolic link, described with what it leads to.
inline std::string KindLinkTo(const std::string& target, std::string_view targetKind)
{
    return "a link to " + target + ", which is " + std::string(targetKind);
}

/// The fixed folder "tmptiles" beside an output that is not a folder of its
/// own (a link, a file, a pipe ...): the run's tiles would land elsewhere.
inline std::string TemporaryFolderNotAFolder(const std::string& path, const std::string& kind)
{
    return "Cannot use \"" + path + "\" for temporary tiles: it must be a plain folder, and it is " + kind +
           ". Remove it, or choose another output folder.";
}

} // namespace orvane::msg
