#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace orvane::test {

/// Everything written to file descriptors 1 and 2 while it lives, so a test
/// can show that a library printed nothing (nor the default handlers it
/// falls back on).
class OutputCapture {
public:
    OutputCapture()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_file = std::tmpfile();
        if (m_file == nullptr) return;
        m_saved[0] = ::dup(1);
        m_saved[1] = ::dup(2);
        ::dup2(::fileno(m_file), 1);
        ::dup2(::fileno(m_file), 2);
    }
    ~OutputCapture()
    {
        Restore();
        if (m_file != nullptr) std::fclose(m_file);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    /// Stops capturing and returns what was written.
    std::string Text()
    {
        Restore();
        std::string text;
        if (m_file == nullptr) return "(no temporary file to capture into)";
        std::rewind(m_file);
        for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file)) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    void Restore()
    {
        if (m_saved[0] < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_saved[0], 1);
        ::dup2(m_saved[1], 2);
        ::close(m_saved[0]);
        ::close(m_saved[1]);
        m_saved[0] = m_saved[1] = -1;
    }

    std::FILE* m_file = nullptr;
    int m_saved[2] = {-1, -1};
};

} // namespace orvane::test
