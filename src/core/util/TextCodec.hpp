#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

/// One character of UTF-8 text: its code point and the bytes it takes.
struct Utf8Character {
    char32_t codePoint = 0;
    /// 0 when the bytes do not start a well-formed character (a stray
    /// continuation byte, an overlong form, a surrogate, beyond U+10FFFF,
    /// cut short).
    std::size_t length = 0;
};

/// The character that starts at byte `i` of `text` (i < text.size()).
Utf8Character DecodeUtf8At(std::string_view text, std::size_t i);

/// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

/// `text` with the ASCII letters A-Z in lower case; other bytes as they are.
std::string AsciiLowerCase(std::string_view text);

/// Converts Windows code page 1251 (Cyrillic) bytes to UTF-8.
/// Returns nullopt only when the converter is unavailable.
std::optional<std::string> Cp1251ToUtf8(std::string_view text);

/// Converts UTF-8 to Windows code page 1251; nullopt when a character has
/// no place in that code page or the input is not UTF-8.
std::optional<std::string> Utf8ToCp1251(std::string_view text);

} // namespace orvane
