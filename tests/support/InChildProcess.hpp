#pragma once

// Runs a piece of a test in a forked child process, for what must not touch
// the test's own process: a resource limit, a mount namespace.

#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::test {

/// Forks; in the child, `prepare` sets the child up (returning a text when
/// it cannot, which is then the result), then `job` runs. Returns the text
/// the child ended with ("(unexpected exception)" when the job threw).
inline std::string InChildProcess(const std::function<std::optional<std::string>()>& prepare,
                                  const std::function<std::string()>& job)
{
    int out[2];
    if (::pipe(out) != 0) return "(no pipe)";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string text;
        if (const std::optional<std::string> refused = prepare()) {
            text = *refused;
        } else {
            try {
                text = job();
            } catch (...) {
                text = "(unexpected exception)";
            }
        }
        const ssize_t n = ::write(out[1], text.data(), text.size());
        ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

} // namespace orvane::test
