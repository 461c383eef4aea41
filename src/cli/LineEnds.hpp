#pragma once

// Line ends on the terminal. Some message texts end their lines with CR LF
// (or LF CR) for the window and the automation clients that show them; on
// the command line every line ends with LF alone.

#include <ostream>
#include <streambuf>

namespace orvane::cli {

/// A stream buffer in front of another that writes CR LF, LF CR and a lone
/// CR as LF. Its destructor writes a CR still waiting for its partner.
class LineEndFilter final : public std::streambuf {
public:
    explicit LineEndFilter(std::streambuf* out) : m_out(out) {}
    ~LineEndFilter() override;
    LineEndFilter(const LineEndFilter&) = delete;
    LineEndFilter& operator=(const LineEndFilter&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool Put(char c);

    std::streambuf* m_out;
    bool m_pendingCr = false; // a CR whose next character decides
    bool m_afterLf = false;   // the last character was LF: a CR now belongs to it
};

/// Puts a LineEndFilter in front of a stream's buffer while it lives.
class LineEndsOnStream {
public:
    explicit LineEndsOnStream(std::ostream& stream) : m_stream(stream), m_original(stream.rdbuf()), m_filter(m_original)
    {
        m_stream.rdbuf(&m_filter);
    }
    ~LineEndsOnStream()
    {
        m_stream.flush();
        m_stream.rdbuf(m_original);
    }
    LineEndsOnStream(const LineEndsOnStream&) = delete;
    LineEndsOnStream& operator=(const LineEndsOnStream&) = delete;

private:
    std::ostream& m_stream;
    std::streambuf* m_original;
    LineEndFilter m_filter;
};

} // namespace orvane::cli
