#pragma once

// A loopback server for the answers a well-behaved test server cannot give:
// one that accepts and never answers, one whose body never ends, one that
// announces a huge body and then stalls. Each connection reads the request
// head, counts it, then plays its part until the test releases the server
// (or, for the endless body, until the client hangs up).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

class MisbehavingServer {
public:
    enum class Part {
        Silent,        // accepts, reads the request, never answers
        EndlessBody,   // 200 with a chunked body that never ends
        HugeAnnounced, // 200 announcing 1 GiB, a few bytes, then nothing
    };

    explicit MisbehavingServer(Part part) : m_part(part)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            ::pipe2(m_wake, O_CLOEXEC) != 0)
            throw std::runtime_error("MisbehavingServer: no loopback socket");
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~MisbehavingServer()
    {
        Release();
        m_acceptor.join();
        for (auto& t : m_connections) t.join();
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    int Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

    /// Blocks until `n` request heads have been read.
    void WaitForRequests(int n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_requests >= n; });
    }
    int Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    /// Ends every connection held and stops accepting.
    void Release()
    {
        if (m_released.exchange(true)) return;
        const char byte = 'x';
        (void)!::write(m_wake[1], &byte, 1); // stays readable for every poll
    }

    /// Body bytes sent over all connections so far.
    std::uint64_t BodyBytesSent() const { return m_bodyBytes.load(); }

private:
    /// Waits until `fd` is ready for `events` or the server is released.
    bool WaitFor(int fd, short events) const
    {
        pollfd fds[2] = {{fd, events, 0}, {m_wake[0], POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents != 0) return false;
            if (fds[0].revents != 0) return true;
        }
    }

    bool SendAll(int fd, const std::string& data) const
    {
        std::size_t done = 0;
        while (done < data.size()) {
            if (!WaitFor(fd, POLLOUT)) return false;
            const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void AcceptLoop()
    {
        while (WaitFor(m_listen, POLLIN)) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) m_connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!WaitFor(fd, POLLIN)) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        if (head.find("\r\n\r\n") != std::string::npos) {
            {
                std::lock_guard lock(m_mutex);
                ++m_requests;
            }
            m_changed.notify_all();
            Play(fd);
        }
        ::close(fd);
    }

    void Play(int fd)
    {
        switch (m_part) {
        case Part::Silent: break;
        case Part::EndlessBody: {
            if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n"))
                return;
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
            while (SendAll(fd, chunk)) m_bodyBytes += 0x10000;
            return;
        }
        case Part::HugeAnnounced:
            if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1073741824\r\n\r\n"
                             "\x89PNG"))
                return;
            m_bodyBytes += 4;
            break;
        }
        // Hold the connection until released; a client that hangs up only
        // makes the socket readable, which is ignored here.
        pollfd wake{m_wake[0], POLLIN, 0};
        while (::poll(&wake, 1, -1) <= 0) {}
    }

    Part m_part;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_released{false};
    std::atomic<std::uint64_t> m_bodyBytes{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_requests = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections; // touched by the acceptor only, joined after it
};

} // namespace orvane::test
