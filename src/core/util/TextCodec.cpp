/*
 * Decodes and checks UTF-8 by hand, and converts between CP1251 and UTF-8 through iconv.
 * IsValidUtf8 walks the text one character at a time with DecodeUtf8At and stops at the first
 * length of 0. Both conversions share one iconv loop, which returns nullopt when the converter
 * cannot be opened or a conversion error occurs.
 */
#include "util/TextCodec.hpp"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace orvane {

namespace {

std::optional<std::string> Convert(const char* to, const char* from, std::string_view text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // iconv takes a non-const input pointer, so the text is copied first.
    std::vector<char> in(text.begin(), text.end());
    std::string out;
    // Four output bytes per input byte, plus some extra; when the buffer still fills, iconv
    // reports E2BIG and the loop flushes the buffer and goes on.
    std::vector<char> buf(4 * text.size() + 16);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buf.data();
        std::size_t outLeft = buf.size();
        const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf.data(), buf.size() - outLeft);
        // E2BIG only means the buffer is full; any other error, such as an invalid or
        // unconvertible sequence, ends the conversion with nullopt.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

} // namespace

Utf8Character DecodeUtf8At(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07u;
    } else return {};
    if (i + length > text.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // Example: C0 80 decodes to 0 in two bytes, which is an overlong form, so it is refused with
    // length 0.
    const bool overlong = (length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length};
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = DecodeUtf8At(text, i);
        if (c.length == 0) return false;
        i += c.length;
    }
    return true;
}

std::optional<std::string> Cp1251ToUtf8(std::string_view text)
{
    return Convert("UTF-8", "CP1251", text);
}

std::optional<std::string> Utf8ToCp1251(std::string_view text)
{
    return Convert("CP1251", "UTF-8", text);
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace orvane
