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

} // namespace orvane::msg
