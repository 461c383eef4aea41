/*
 * Turns the arguments left after the toolkit's own into a request and a list of files.
 * EarlyRequest scans for help or version first, and ParseStudioCommandLine runs it again so that
 * either of them wins over any file or refusal.
 */
#include "shell/StudioCommandLine.hpp"

#include "automation/AutomationRules.hpp"
#include "util/msg/CommandLine.hpp"
#include "util/msg/Shell.hpp"

namespace orvane::shell {

StudioCommandLine::Request EarlyRequest(std::span<const std::string> arguments)
{
    for (const std::string& a : arguments) {
        // Arguments after "--" are files, so a file named "-h" there never asks for help.
        if (a == "--") break;
        // The first of these met decides: {"--version", "-h"} gives Version.
        if (a == "-h" || a == "--help") return StudioCommandLine::Request::Help;
        if (a == "--version") return StudioCommandLine::Request::Version;
    }
    return StudioCommandLine::Request::Run;
}

StudioCommandLine ParseStudioCommandLine(std::span<const std::string> arguments)
{
    StudioCommandLine line;
    line.request = EarlyRequest(arguments);
    if (line.request != StudioCommandLine::Request::Run) return line;
    bool onlyFiles = false;
    for (const std::string& a : arguments) {
        if (onlyFiles) {
            line.files.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (automation::IsStartSwitch(a)) {
            continue;
        } else if (a.size() > 1 && a[0] == '-') {
            line.request = StudioCommandLine::Request::Refused;
            line.error = msg::StudioUnknownOption(a);
            // A refusal carries no files, so none is opened alongside the error.
            line.files.clear();
            return line;
        } else {
            line.files.push_back(a);
        }
    }
    return line;
}

std::string StudioHelpText()
{
    return std::string(msg::kStudioHelp);
}

} // namespace orvane::shell
