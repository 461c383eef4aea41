#include "vistrel/CodePage.hpp"

#include "util/TextCodec.hpp"

#include <cstdint>
#include <unordered_map>

namespace orvane::vistrel {

namespace {

/// Code point -> byte for the upper half of the code page, built once from
/// the converter of util/TextCodec.
const std::unordered_map<char32_t, char>& UpperHalf()
{
    static const std::unordered_map<char32_t, char> table = [] {
        std::unordered_map<char32_t, char> t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            const auto utf8 = Cp1251ToUtf8(std::string_view(&byte, 1));
            if (!utf8 || utf8->empty()) continue; // a hole in the code page
            const Utf8Character d = DecodeUtf8At(*utf8, 0);
            if (d.length == utf8->size()) t.emplace(d.codePoint, byte);
        }
        return t;
    }();
    return table;
}

/// Walks the text and calls keep(byte, utf8) for each character the code
/// page holds, replace() for everything else.
template <class Keep, class Replace>
void Walk(std::string_view utf8, Keep keep, Replace replace)
{
    const auto& upper = UpperHalf();
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Utf8Character d = DecodeUtf8At(utf8, i);
        if (d.length == 0) {
            replace();
            ++i;
            continue;
        }
        const std::string_view character = utf8.substr(i, d.length);
        if (d.codePoint < 0x80) {
            keep(static_cast<char>(d.codePoint), character);
        } else if (const auto it = upper.find(d.codePoint); it != upper.end()) {
            keep(it->second, character);
        } else {
            replace();
        }
        i += d.length;
    }
}

} // namespace

std::string ToCodePage(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    Walk(
        utf8, [&](char byte, std::string_view) { out += byte; }, [&] { out += '?'; });
    return out;
}

std::string FitToCodePage(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    Walk(
        utf8, [&](char, std::string_view character) { out += character; }, [&] { out += '?'; });
    return out;
}

} // namespace orvane::vistrel
