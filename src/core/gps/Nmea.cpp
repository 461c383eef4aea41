/*
 * Parses NMEA sentences into updates of a GpsFix and manages the fixed-size line buffer.
 * HandleSentence verifies the checksum, picks GGA or RMC by the three type characters and splits
 * the body into Fields. It then hands them to HandleGga or HandleRmc, which return a changed copy
 * of the current fix, or nullopt, so a rejected sentence leaves the caller's fix untouched. The
 * number readers collect digits into integers, checked against kNumberLimit, and convert to double
 * only at the end. LineBuffer::Append keeps the newest bytes when input overflows the buffer.
 */
#include "gps/Nmea.hpp"

#include <algorithm>
#include <cstdint>

namespace orvane::gps {

namespace {

constexpr double kMinutesToDegrees = 0.01666666666667;
constexpr double kKnotsToKmh = 1.852;
// The course is taken only above this speed (km/h); slower, it is noise.
constexpr double kCourseMinSpeed = 3.0;
// Longer digit runs are not numbers a receiver sends; refusing them keeps
// the integer arithmetic far from overflow.
constexpr std::int64_t kNumberLimit = 100'000'000;
// GGA and RMC use fields up to 12; later ones are never looked at.
constexpr std::size_t kMaxFields = 16;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/// The fields of the text before '*': field k starts after the k-th comma.
class Fields {
public:
    // Field 0 is the address, such as "$GPGGA"; empty fields between commas are kept as empty
    // views, so "a,,b" gives three fields, and splitting stops after kMaxFields fields.
    explicit Fields(std::string_view body)
    {
        std::size_t start = 0;
        while (m_count < kMaxFields) {
            const auto comma = body.find(',', start);
            // With no comma left, npos as the length takes the rest of the body.
            m_fields[m_count++] = body.substr(start, comma == std::string_view::npos ? comma : comma - start);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    std::optional<std::string_view> operator[](std::size_t k) const
    {
        // A field past the end of a short sentence is nullopt, unlike an empty field, which is
        // present; the handlers drop the sentence on nullopt.
        if (k >= m_count) return std::nullopt;
        return m_fields[k];
    }

private:
    std::array<std::string_view, kMaxFields> m_fields{};
    std::size_t m_count = 0;
};

/// Satellites in use: the digits up to '.', or -1 for an empty field.
std::optional<std::int64_t> ReadSatellites(std::string_view text)
{
    // The fraction is ignored: "08.5" counts 8.
    text = text.substr(0, text.find('.'));
    // -1 marks an empty field and lets GGA through, since only 0 rejects it.
    if (text.empty()) return -1;
    std::int64_t value = 0;
    for (const char c : text) {
        // The limit is checked before each multiply, so the value stays well within int64.
        if (!IsDigit(c) || value > kNumberLimit) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

/// An angle in the fixed form (d)ddmm.mmmm: `degreeDigits` digits of
/// degrees, two of whole minutes, then optionally the decimal point and
/// digits of which the first four count (missing ones count as zero).
std::optional<double> ReadAngle(std::string_view text, std::size_t degreeDigits)
{
    // An empty field reads as 0 degrees, not as a failure.
    if (text.empty()) return 0.0;
    const std::size_t wholeDigits = degreeDigits + 2;
    if (text.size() < wholeDigits) return std::nullopt;
    std::int32_t degrees = 0;
    std::int32_t minutes = 0;
    for (std::size_t i = 0; i < wholeDigits; ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        // Example: latitude "4807.038" with degreeDigits 2 gives degrees 48 and minutes 07; the
        // fraction 038 is padded below to 0380, giving 7.038 minutes and 48 + 7.038/60 ≈ 48.1173
        // degrees.
        std::int32_t& part = i < degreeDigits ? degrees : minutes;
        part = part * 10 + (text[i] - '0');
    }
    std::int32_t fraction = 0; // ten-thousandths of a minute
    std::size_t used = 0;
    text.remove_prefix(wholeDigits);
    if (!text.empty()) {
        if (text.front() != '.') return std::nullopt;
        text.remove_prefix(1);
        // Digits after the fourth are still checked but not counted, so "07.123456" keeps 1234.
        for (const char c : text) {
            if (!IsDigit(c)) return std::nullopt;
            if (used < 4) {
                fraction = fraction * 10 + (c - '0');
                ++used;
            }
        }
    }
    // Pads the fraction to exactly four decimals: "07.5" gives 5000.
    for (; used < 4; ++used) fraction *= 10;
    // minutes * 10000 + fraction is at most 999999, well inside int32.
    const double minutesValue = static_cast<double>(minutes * 10000 + fraction) / 10000.0;
    return degrees + minutesValue * kMinutesToDegrees;
}

/// A decimal number truncated to tenths: an optional '-', the integer
/// digits, and of the fraction only its first digit.
std::optional<double> ReadTenths(std::string_view text)
{
    // Examples: "12.34" gives 123 tenths, 12.3; "-5" gives -50 tenths, -5.0; "" and "." have no
    // digit and are refused.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    std::int64_t tenths = 0;
    bool anyDigit = false;
    while (!text.empty() && IsDigit(text.front())) {
        if (tenths > kNumberLimit) return std::nullopt;
        tenths = tenths * 10 + (text.front() - '0');
        anyDigit = true;
        text.remove_prefix(1);
    }
    // Shifts the integer part to tenths before the first fraction digit is added.
    tenths *= 10;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        if (!text.empty() && IsDigit(text.front())) {
            tenths += text.front() - '0';
            anyDigit = true;
        }
        // The later fraction digits must still be digits, though they are not used.
        if (!std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
        text = {};
    }
    // Anything left after the number, as in "12a", rejects it.
    if (!text.empty() || !anyDigit) return std::nullopt;
    return static_cast<double>(negative ? -tenths : tenths) / 10.0;
}

std::optional<GpsFix> HandleGga(const Fields& fields, GpsFix fix)
{
    // GGA field 7 is satellites in use; a missing field rejects the sentence, while an empty one
    // reads as -1 and passes.
    const auto satellitesField = fields[7];
    if (!satellitesField) return std::nullopt;
    const auto satellites = ReadSatellites(*satellitesField);
    if (!satellites || *satellites == 0) return std::nullopt;

    const auto latField = fields[2];
    const auto latSign = fields[3];
    const auto lonField = fields[4];
    const auto lonSign = fields[5];
    if (!latField || !latSign || !lonField || !lonSign) return std::nullopt;
    const auto latitude = ReadAngle(*latField, 2);
    const auto longitude = ReadAngle(*lonField, 3);
    if (!latitude || !longitude) return std::nullopt;
    // Only the first character of a hemisphere field counts; any other letter, or an empty field,
    // keeps the value positive.
    fix.Latitude = latSign->starts_with('S') ? -*latitude : *latitude;
    fix.Longitude = lonSign->starts_with('W') ? -*longitude : *longitude;
    // GGA changes only the position; speed and course keep the values of the current fix.
    return fix;
}

std::optional<GpsFix> HandleRmc(const Fields& fields, GpsFix fix)
{
    const auto status = fields[2];
    // Any status other than one starting with "A", such as "V", drops the sentence, so no speed is
    // taken from it.
    if (!status || !status->starts_with('A')) return std::nullopt;

    const auto speedField = fields[7];
    if (!speedField) return std::nullopt;
    double knots = 0;
    if (!speedField->empty()) {
        const auto value = ReadTenths(*speedField);
        if (!value) return std::nullopt;
        knots = *value;
    }
    // Example: "5.27" knots is truncated to 5.2 and stored as 9.6304 km/h.
    fix.Speed = knots * kKnotsToKmh;

    // At or below 3 km/h the course field is not read, and Course and WholeCourse keep their
    // previous values.
    if (fix.Speed > kCourseMinSpeed) {
        const auto courseField = fields[8];
        if (!courseField) return std::nullopt;
        if (!courseField->empty()) {
            auto course = ReadTenths(*courseField);
            if (!course) return std::nullopt;
            // Example: "-90.0" becomes 270.0, and WholeCourse becomes 270.
            if (*course < 0) *course += 360;
            fix.Course = *course;
            // The cast truncates toward zero: 359.9 gives 359.
            fix.WholeCourse = static_cast<std::int32_t>(*course);
        }
    }
    return fix;
}

} // namespace

std::optional<GpsFix> HandleSentence(std::string_view sentence, const GpsFix& current) noexcept
{
    const auto star = sentence.find('*');
    // Two characters must follow '*'; anything after them, such as a carriage return, is not
    // looked at.
    if (star == std::string_view::npos || sentence.size() < star + 3) return std::nullopt;
    unsigned sum = 0;
    // Starts at 1, so the leading '$' is left out of the sum.
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    const int high = HexValue(sentence[star + 1]);
    const int low = HexValue(sentence[star + 2]);
    if (high < 0 || low < 0 || static_cast<unsigned>(high * 16 + low) != sum) return std::nullopt;

    const auto body = sentence.substr(0, star);
    // At least six characters, so the type at positions 3..5 exists, as in "$GPGGA".
    if (body.size() < 6) return std::nullopt;
    const auto type = body.substr(3, 3);
    if (type == "GGA") return HandleGga(Fields(body), current);
    if (type == "RMC") return HandleRmc(Fields(body), current);
    return std::nullopt;
}

void LineBuffer::Append(std::span<const char> bytes) noexcept
{
    // When more than the whole buffer arrives at once, only its last kCapacity bytes are kept and
    // everything held before is dropped.
    if (bytes.size() >= kCapacity) {
        std::memcpy(m_bytes.data(), bytes.data() + (bytes.size() - kCapacity), kCapacity);
        m_count = kCapacity;
        return;
    }
    // Moves the oldest bytes out to make room, keeping the rest in order at the front.
    if (m_count + bytes.size() > kCapacity) {
        const std::size_t drop = m_count + bytes.size() - kCapacity;
        std::memmove(m_bytes.data(), m_bytes.data() + drop, m_count - drop);
        m_count -= drop;
    }
    // memcpy is skipped for an empty span, whose data pointer may be null.
    if (!bytes.empty()) std::memcpy(m_bytes.data() + m_count, bytes.data(), bytes.size());
    m_count += bytes.size();
}

} // namespace orvane::gps
