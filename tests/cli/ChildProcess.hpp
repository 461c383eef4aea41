#pragma once

// Runs the built `orvane` program as a child that a test talks to while it
// runs: its standard input is a pipe the test writes (or leaves open), its
// standard error a pipe the test reads up to a text it waits for, and the
// test sends it signals at points it has observed (never after a sleep).

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::test {

class OrvaneProcess {
public:
    /// Starts the program with `args`; `env` entries ("NAME=value") are
    /// added to the environment; standard output goes to `stdoutFile`.
    OrvaneProcess(const std::vector<std::string>& args, const std::string& stdoutFile,
                  const std::vector<std::string>& env = {})
    {
        std::signal(SIGPIPE, SIG_IGN); // a write to a program that ended fails instead
        int in[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
        std::vector<std::string> all = {ORVANE_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            const int out = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(err[1]);
        m_in = in[1];
        m_err = err[0];
    }

    ~OrvaneProcess()
    {
        if (!m_exited) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        CloseInput();
        ::close(m_err);
    }

    OrvaneProcess(const OrvaneProcess&) = delete;
    OrvaneProcess& operator=(const OrvaneProcess&) = delete;

    /// Reads standard error until `text` has appeared; false when the
    /// program closed it first.
    bool WaitForError(std::string_view text)
    {
        while (m_errText.find(text) == std::string::npos)
            if (!ReadSomeError()) return false;
        return true;
    }

    /// Waits until the program has stopped itself (SIGSTOP); false when it
    /// ended instead.
    bool WaitStopped()
    {
        int status = 0;
        if (::waitpid(m_pid, &status, WUNTRACED) != m_pid) return false;
        if (WIFSTOPPED(status)) return true;
        m_exited = true;
        m_status = status;
        return false;
    }

    void Signal(int signal) { ::kill(m_pid, signal); }

    void WriteInput(std::string_view text)
    {
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "write";
    }

    void CloseInput()
    {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }

    /// Reads the rest of standard error and waits for the end; the exit
    /// code, or -1 when a signal ended the program.
    int Wait()
    {
        while (ReadSomeError()) {}
        if (!m_exited) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) == m_pid && WIFSTOPPED(status)) {}
            m_status = status;
            m_exited = true;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

    const std::string& Err() const { return m_errText; }

private:
    bool ReadSomeError()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_err, buf, sizeof buf);
            if (n > 0) {
                m_errText.append(buf, static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_err = -1;
    std::string m_errText;
    bool m_exited = false;
    int m_status = 0;
};

} // namespace orvane::test
