#pragma once

// Fixed-width integers and doubles in a named byte order, for file formats:
// packages are big-endian, plan files little-endian. The pointer must have
// room for the whole field.

#include <bit>
#include <cstdint>

namespace orvane {

inline void PutBe32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

inline std::uint32_t GetBe32(const std::uint8_t* at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | at[i];
    return v;
}

inline void PutLe32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t GetLe32(const std::uint8_t* at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

inline void PutLe64(std::uint8_t* at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint64_t GetLe64(const std::uint8_t* at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

/// IEEE 754 double, little-endian.
inline void PutLeDouble(std::uint8_t* at, double v)
{
    PutLe64(at, std::bit_cast<std::uint64_t>(v));
}
inline double GetLeDouble(const std::uint8_t* at)
{
    return std::bit_cast<double>(GetLe64(at));
}

} // namespace orvane
