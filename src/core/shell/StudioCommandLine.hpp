#pragma once

// The command line of the desktop program orvane-studio: the start
// switches of the automation server, --help and --version (answered before
// any window is made), and the packages to open.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct StudioCommandLine {
    enum class Request {
        Run,     // make the window (and open `files`)
        Help,    // print StudioHelpText() and end
        Version, // print "orvane-studio VERSION" and end
        Refused, // print `error` and end with status 2
    };
    Request request = Request::Run;
    std::vector<std::string> files; // packages to open, in order
    std::string error;
};

/// Reads the arguments after the program name, once the window toolkit has
/// taken its own options (-platform, -style...): -h or --help and --version
/// anywhere before "--" win; the start switches ("-" or "/" names of
/// automation) are left to the automation server; "--" ends the options;
/// any other argument starting with '-' is refused; everything else is a
/// file to open.
StudioCommandLine ParseStudioCommandLine(std::span<const std::string> arguments);

/// Whether the raw command line asks for help or the version, which are
/// answered before the toolkit starts (it may need a display).
StudioCommandLine::Request EarlyRequest(std::span<const std::string> arguments);

/// The text of --help.
std::string StudioHelpText();

} // namespace orvane::shell
