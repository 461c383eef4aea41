#pragma once

// Lets a test hold a test server's answers back: a handler calls Pass()
// first, which waits while the gate is closed, and the test sees how many
// requests are held. The server's handlers use the gate, so declare it
// before the server, and open it before the server ends (the server waits
// for the handlers it runs).

#include <condition_variable>
#include <mutex>

namespace orvane::test {

class AnswerGate {
public:
    AnswerGate() = default;
    AnswerGate(const AnswerGate&) = delete;
    AnswerGate& operator=(const AnswerGate&) = delete;

    /// Lets every held and later request through.
    void Open()
    {
        const std::lock_guard lock(m_mutex);
        m_closed = false;
        m_changed.notify_all();
    }
    /// Holds the requests that arrive from now on.
    void Close()
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    /// Requests being held now.
    int Waiting()
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    /// Called by a handler: returns once the gate is open.
    void Pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.wait(lock, [this] { return !m_closed; });
        --m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    int m_waiting = 0;
};

} // namespace orvane::test
