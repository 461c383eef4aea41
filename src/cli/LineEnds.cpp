/*
 * Rewrites CR LF, LF CR and a lone CR as LF on the way to the wrapped buffer, holding a CR back
 * until the next character shows whether it pairs. Put decides one character at a time; xsputn
 * passes runs without line ends in one sputn call and uses Put at each CR or LF.
 */
#include "LineEnds.hpp"

namespace orvane::cli {

LineEndFilter::~LineEndFilter()
{
    // A trailing CR still becomes one LF: "a\r" ends as "a\n".
    if (m_pendingCr) m_out->sputc('\n');
    m_out->pubsync();
}

bool LineEndFilter::Put(char c)
{
    if (m_pendingCr) {
        m_pendingCr = false;
        m_afterLf = false;
        if (m_out->sputc('\n') == traits_type::eof()) return false;
        if (c == '\n') return true; // CR LF
    }
    if (c == '\r') {
        // "a\n\rb" gives "a\nb": the CR right after an LF is dropped.
        if (m_afterLf) { // LF CR
            m_afterLf = false;
            return true;
        }
        m_pendingCr = true;
        return true;
    }
    m_afterLf = c == '\n';
    return m_out->sputc(c) != traits_type::eof();
}

LineEndFilter::int_type LineEndFilter::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return Put(traits_type::to_char_type(c)) ? c : traits_type::eof();
}

std::streamsize LineEndFilter::xsputn(const char* text, std::streamsize count)
{
    std::streamsize done = 0;
    while (done < count) {
        // Plain runs go through in one piece.
        std::streamsize run = 0;
        // A pending CR keeps run at 0, so the next character goes through Put and settles it.
        if (!m_pendingCr)
            while (done + run < count && text[done + run] != '\r' && text[done + run] != '\n') ++run;
        if (run > 0) {
            m_afterLf = false;
            const std::streamsize written = m_out->sputn(text + done, run);
            done += written;
            // On a short write, returns how much got through, as sputn does.
            if (written < run) return done;
            continue;
        }
        if (!Put(text[done])) return done;
        ++done;
    }
    return done;
}

int LineEndFilter::sync()
{
    return m_out->pubsync();
}

} // namespace orvane::cli
