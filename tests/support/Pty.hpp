#pragma once

// A pseudo-terminal standing in for a serial GPS device: the test writes to
// the master side, the code under test opens the slave side by its name.
// Link with util (openpty).

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace orvane::test {

class Pty {
public:
    /// `raw`: start in raw mode, so that bytes written before the reader has
    /// set the device up arrive unchanged; otherwise the terminal starts
    /// cooked, as a freshly plugged device does. The test keeps the slave
    /// open too, to look at its settings.
    explicit Pty(bool raw)
    {
        termios settings{};
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B9600);
        ::cfsetospeed(&settings, B9600);
        if (::openpty(&m_master, &m_slave, nullptr, raw ? &settings : nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // A program the test starts must not hold the terminal open.
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        char name[256];
        if (::ttyname_r(m_slave, name, sizeof name) != 0) throw std::runtime_error("ttyname_r failed");
        m_name = name;
    }
    ~Pty()
    {
        CloseMaster();
        ::close(m_slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& Name() const { return m_name; }
    int Slave() const { return m_slave; }

    /// Writes all bytes; false when the reader stops taking them for
    /// `guardMs` milliseconds (a bound for broken code, not a timing).
    bool Write(std::string_view bytes, int guardMs = 10'000)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            pollfd wait{m_master, POLLOUT, 0};
            if (::poll(&wait, 1, guardMs) <= 0) return false;
        }
        return true;
    }

    /// Hangs the terminal up, as an unplugged device.
    void CloseMaster()
    {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_name;
};

} // namespace orvane::test
