#pragma once

// Ways a GPS device goes away while it is read, shared by the receiver's
// tests and the command's: a terminal hung up, a pipe whose writer left, a
// recorded log read to its end.

#include <ostream>

namespace orvane::test {

enum class DeviceKind { kTerminal, kPipe, kRecordedFile };

struct ClosingCase {
    const char* name;
    DeviceKind kind;
    const char* cause;
};

inline void PrintTo(const ClosingCase& c, std::ostream* os)
{
    *os << c.name;
}

inline constexpr ClosingCase kClosingCases[] = {
    {"terminal_hung_up", DeviceKind::kTerminal, "end of data"},
    {"pipe_writer_gone", DeviceKind::kPipe, "end of data"},
    {"recorded_file_at_its_end", DeviceKind::kRecordedFile, "end of data"},
};

} // namespace orvane::test
