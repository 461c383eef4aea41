/*
 * Turns the position service's text response into users and keeps the running list of them.
 * ParseVistrelResponse splits the text at LF and hands each line to ParseVistrelLine, which splits
 * it at commas, converts the numeric fields strictly and drops the whole line if any of them
 * fails. VistrelUserList::Merge then folds each poll's users into one vector. A hash map from the
 * packed identifier pair to the vector index finds repeats, and its hash is seeded randomly for
 * each list.
 */
#include "vistrel/VistrelUsers.hpp"

#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

namespace orvane::vistrel {

namespace {

// Fields 0 through 10; a line with more fields is still accepted and the extra ones are ignored.
constexpr std::size_t kFieldCount = 11;

/// Blanks (spaces only) around a number are allowed; any other character,
/// a carriage return included, makes the number invalid.
std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Drops one leading '+' because from_chars for integers takes only '-'; a second '+' fails. The
// whole trimmed text must be consumed, so "12a" or "1.5" fail, and a value outside Int's range
// fails through ec.
template <class Int>
std::optional<Int> ParseWhole(std::string_view text)
{
    text = TrimSpaces(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    Int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Accepts fixed and exponent forms such as "12.5" or "1e3"; a value too large for a double fails
// through ec, and a non-finite result is also refused.
std::optional<double> ParseReal(std::string_view text)
{
    text = TrimSpaces(text);
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // from_chars would also take "inf" and "nan": a number starts with a
    // digit or a point after at most one sign.
    const std::string_view body = (!plus && !text.empty() && text.front() == '-') ? text.substr(1) : text;
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

/// `text` cut to kMaxVistrelTextBytes, not inside a UTF-8 sequence.
std::string Capped(std::string_view text)
{
    // A 300-byte name whose byte 256 is the second byte of a two-byte character is cut to 255
    // bytes, so no half character is kept.
    if (text.size() <= kMaxVistrelTextBytes) return std::string(text);
    std::size_t end = kMaxVistrelTextBytes;
    // Back over continuation bytes (10xxxxxx) to the start of a character.
    for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
    return std::string(text.substr(0, end));
}

// Packs FirstId into the high 32 bits and SecondId into the low ones. The cast through uint32
// stops a negative id from sign-extending over the other half: FirstId -1 and SecondId 2 give
// 0xFFFFFFFF00000002.
std::uint64_t IdentifierKey(const VistrelUser& user)
{
    return std::uint64_t{static_cast<std::uint32_t>(user.FirstId)} << 32 | static_cast<std::uint32_t>(user.SecondId);
}

} // namespace

// Trace for "\n\nA\nB\n": the two leading delimiters are skipped, "A" and "B" are pushed, and then
// start equals the size, so no empty last field is added.
std::vector<std::string_view> SplitFields(std::string_view text, char delimiter)
{
    std::vector<std::string_view> fields;
    const std::size_t first = text.find_first_not_of(delimiter);
    if (first == std::string_view::npos) return fields;
    text.remove_prefix(first);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            if (start < text.size()) fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<VistrelUser> ParseVistrelLine(std::string_view line)
{
    const auto f = SplitFields(line, ',');
    // The short-circuit order makes sure f[0] exists before it is compared.
    if (f.empty() || f[0] != "VL" || f.size() < kFieldCount) return std::nullopt;
    const auto firstId = ParseWhole<std::int32_t>(f[8]);
    const auto secondId = ParseWhole<std::int32_t>(f[10]);
    const auto lat = ParseReal(f[2]);
    const auto lon = ParseReal(f[3]);
    const auto value4 = ParseReal(f[4]);
    const auto speed = ParseReal(f[5]);
    const auto course = ParseReal(f[6]);
    const auto value7 = ParseWhole<std::int64_t>(f[7]);
    // A single failed conversion drops the whole line, not just that field.
    if (!firstId || !secondId || !lat || !lon || !value4 || !speed || !course || !value7) return std::nullopt;
    VistrelUser user;
    user.FirstId = *firstId;
    user.SecondId = *secondId;
    user.Name = Capped(f[1]);
    user.Lat = *lat;
    user.Lon = *lon;
    user.Value4 = *value4;
    user.Speed = *speed;
    user.Course = *course;
    user.Value7 = *value7;
    user.TimeText = Capped(f[9]);
    return user;
}

// Rejected lines are skipped without notice; an empty response, or one with no accepted line,
// gives an empty vector.
std::vector<VistrelUser> ParseVistrelResponse(std::string_view text)
{
    std::vector<VistrelUser> users;
    for (const std::string_view line : SplitFields(text, '\n'))
        if (auto user = ParseVistrelLine(line)) users.push_back(std::move(*user));
    return users;
}

// The seed comes from std::random_device, so two lists, or two runs, place the same identifiers in
// different buckets.
VistrelUserList::VistrelUserList() : m_indexOf(0, IdentifierHash{std::random_device{}()}) {}

// The seed is added to the packed key before mixing, so the result depends on both the identifiers
// and this list's seed.
std::size_t VistrelUserList::IdentifierHash::operator()(std::uint64_t identifiers) const
{
    // The finaliser of splitmix64.
    std::uint64_t z = identifiers + seed + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::size_t>(z ^ (z >> 31));
}

void VistrelUserList::Merge(std::span<const VistrelUser> reported)
{
    // Room for the users not known yet, made once (and grown geometrically,
    // so that many small polls do not copy the list each time).
    std::size_t unknown = 0;
    // A user that appears twice in one report and is not known yet counts twice here, so the room
    // reserved can be more than needed, never less.
    for (const VistrelUser& user : reported) unknown += m_indexOf.count(IdentifierKey(user)) == 0 ? 1 : 0;
    if (const std::size_t needed = m_users.size() + unknown; needed > m_users.capacity()) {
        // Example: size and capacity 100 with 3 unknown users reserves 200, not 103. The index is
        // then reserved to the same capacity so that the inserts below do not rehash it.
        m_users.reserve(std::max(needed, 2 * m_users.capacity()));
        m_indexOf.reserve(m_users.capacity());
    }
    for (const VistrelUser& user : reported) {
        // try_emplace records the index the user is about to take. The vector only grows and is
        // never reordered, so stored indices stay valid. A user repeated later in the same report
        // finds the entry just added and overwrites it.
        const auto [known, added] = m_indexOf.try_emplace(IdentifierKey(user), m_users.size());
        if (added) m_users.push_back(user);
        else m_users[known->second] = user;
    }
}

std::string VistrelSpeedText(double speed)
{
    // FormatFixed with zero decimals does the rounding; msg::VistrelSpeed builds the final text
    // around it.
    return msg::VistrelSpeed(FormatFixed(speed, 0));
}

} // namespace orvane::vistrel
