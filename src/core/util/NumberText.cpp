/*
 * Turns text into numbers and numbers into text without depending on the C locale. The parsers
 * trim blanks, drop one leading '+', and hand the rest to std::from_chars, which must consume
 * every remaining character. FormatFixed prints the absolute value with 40 more decimals than
 * asked for, rounds that decimal digit string by hand, then strips or pads the integer part and
 * puts the sign back.
 */
#include "util/NumberText.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace orvane {

std::string_view TrimBlanks(std::string_view text)
{
    auto isBlank = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Controls and the space count as blanks, but code 0 does not, so a NUL inside the text is
        // kept and makes the parse fail.
        return u >= 1 && u <= 32;
    };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> ParseDouble(std::string_view text)
{
    text = TrimBlanks(text);
    // from_chars accepts a leading '-' but not '+', so one '+' is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Rejects trailing characters ("1.5x"), values out of double range, and the "inf"/"nan"
    // spellings that from_chars would otherwise accept.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

template <class Integer>
std::optional<Integer> ParseInteger(std::string_view text)
{
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    Integer value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An overflow such as "2147483648" for int32 returns result_out_of_range, and "1.0" stops at
    // '.', so both give nullopt.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    return ParseInteger<std::int32_t>(text);
}

std::optional<std::int64_t> ParseInt64(std::string_view text)
{
    return ParseInteger<std::int64_t>(text);
}

std::string FormatFixed(double value, int decimals, int minIntDigits, char decimalSeparator)
{
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    // Minus zero prints without a sign; further down, a value that rounds to all zeros (-0.0004
    // with 3 decimals) loses its sign too.
    const bool negative = std::signbit(value) && value != 0.0;
    const double a = std::fabs(value);
    // Print the exact binary value with plenty of digits and round the
    // decimal text ourselves, ties away from zero.
    constexpr int kExtra = 40;
    // The largest double has 309 integer digits, so 400 plus all requested decimals leaves room
    // for the fixed text.
    std::vector<char> buf(static_cast<std::size_t>(400 + decimals + kExtra));
    // to_chars, unlike printf, ignores the C locale's decimal separator.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed, decimals + kExtra);
    std::string digits(buf.data(), res.ptr);
    // At least kExtra decimals are requested, so the text always has a '.', and frac has more than
    // decimals digits, which keeps frac[decimals] in range.
    const auto dot = digits.find('.');
    std::string intPart = digits.substr(0, dot);
    std::string frac = digits.substr(dot + 1);
    std::string kept = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
    // Only the first dropped digit decides. 2.675 is stored as 2.67499999..., so with 2 decimals
    // the digit is '4' and the result is "2.67"; 0.125 is exact, the digit is '5', and it becomes
    // "0.13".
    if (frac[static_cast<std::size_t>(decimals)] >= '5') {
        // The carry runs from the right. For 9.996 with 2 decimals, kept is "999"; every 9 turns
        // to 0, i drops below 0, and a '1' is prepended to give "1000", which prints as "10.00".
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[static_cast<std::size_t>(i)] == '9') {
                kept[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++kept[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) kept.insert(kept.begin(), '1');
    }
    std::string whole = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
    const std::string fraction = kept.substr(kept.size() - static_cast<std::size_t>(decimals));
    while (whole.size() > 1 && whole.front() == '0') whole.erase(whole.begin());
    while (static_cast<int>(whole.size()) < minIntDigits) whole.insert(whole.begin(), '0');
    std::string out;
    bool allZero =
        whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    if (negative && !allZero) out += '-';
    out += whole;
    if (decimals > 0) {
        out += decimalSeparator;
        out += fraction;
    }
    return out;
}

} // namespace orvane
