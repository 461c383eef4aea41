/*
 * Picks dropped files by extension: each path's file name, lowered in ASCII only, is tested
 * against a list of suffixes, and the drop's order is kept.
 */
#include "shell/DroppedFiles.hpp"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace orvane::shell {

namespace {

/// Whether the file name of `path` ends in one of `extensions` (".map", …)
/// after at least one other character.
bool HasExtension(const std::string& path, std::initializer_list<std::string_view> extensions)
{
    std::string name = std::filesystem::path(path).filename().string();
    // Only ASCII capitals are lowered, so the test does not depend on the locale: "A.MAP" matches
    // ".map".
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::any_of(extensions.begin(), extensions.end(), [&](std::string_view extension) {
        // The name must be longer than the suffix, so a file named just ".map" is refused.
        return name.size() > extension.size() && name.ends_with(extension);
    });
}

} // namespace

std::optional<std::string> MapToConvertOf(const std::vector<std::string>& paths)
{
    // The first match wins; later maps in the same drop are ignored.
    for (const std::string& path : paths)
        if (HasExtension(path, {".map", ".tif"})) return path;
    return std::nullopt;
}

std::vector<std::string> AssemblyInputsOf(const std::vector<std::string>& paths)
{
    std::vector<std::string> inputs;
    for (const std::string& path : paths)
        if (HasExtension(path, {".qvm", ".qvo", ".mbtiles"})) inputs.push_back(path);
    return inputs;
}

} // namespace orvane::shell
