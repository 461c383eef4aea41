#pragma once

// Runs the built `orvane` program in tests and captures what it prints.

#include "support/TempDir.hpp"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace orvane::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// `s` quoted for the shell.
inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/// The program's command line with `args`, quoted for the shell.
inline std::string OrvaneCommand(const std::vector<std::string>& args)
{
    std::string command = ShellQuote(ORVANE_CLI);
    for (const auto& a : args) command += " " + ShellQuote(a);
    return command;
}

/// Runs a shell script, standard output and error captured through files
/// in `dir`, standard input empty.
inline RunResult RunShell(const TempDir& dir, const std::string& script)
{
    const std::string command = "sh -c " + ShellQuote(script) + " </dev/null >" +
                                ShellQuote((dir / "stdout.txt").string()) + " 2>" +
                                ShellQuote((dir / "stderr.txt").string());
    const int status = std::system(command.c_str());
    RunResult r;
    if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = ReadFile(dir / "stdout.txt");
    r.err = ReadFile(dir / "stderr.txt");
    return r;
}

/// Runs the program with `args` (each quoted for the shell), standard
/// output and error captured through files in `dir`, environment extended
/// by `env` ("NAME=value" entries).
inline RunResult RunOrvane(const TempDir& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {})
{
    std::string command;
    for (const auto& e : env) command += ShellQuote(e) + " ";
    if (!env.empty()) command = "env " + command;
    return RunShell(dir, command + OrvaneCommand(args));
}

} // namespace orvane::test
