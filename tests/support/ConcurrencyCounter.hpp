#pragma once

// Counts the requests a test server answers at once. A handler calls
// Enter() before it answers: the request waits (within a guard, for broken
// code only) until `fill` requests are inside together, so that a client
// that would send more at once than it may has every chance to; a client
// that keeps to the limit fills it and passes.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvane::test {

class ConcurrencyCounter {
public:
    explicit ConcurrencyCounter(int fill) : m_fill(fill) {}
    ConcurrencyCounter(const ConcurrencyCounter&) = delete;
    ConcurrencyCounter& operator=(const ConcurrencyCounter&) = delete;

    /// Called by a handler: returns once `fill` requests were inside at once
    /// (or the guard ran out).
    void Enter()
    {
        std::unique_lock lock(m_mutex);
        m_most = std::max(m_most, ++m_inside);
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_most >= m_fill; });
        --m_inside;
        ++m_answered;
    }
    /// The most requests that were inside at once.
    int Most()
    {
        const std::lock_guard lock(m_mutex);
        return m_most;
    }
    int Answered()
    {
        const std::lock_guard lock(m_mutex);
        return m_answered;
    }

private:
    const int m_fill;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_inside = 0;
    int m_most = 0;
    int m_answered = 0;
};

} // namespace orvane::test
