// orvane: the command-line face of the core library.

#include "Commands.hpp"
#include "LineEnds.hpp"

#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <vector>

namespace orvane::cli {

namespace {

// "plan add" for a command with an action, the bare name otherwise; the usage list, the completion
// output and every usage-error prefix use this one form.
std::string CommandTitle(const Command& c)
{
    return c.action.empty() ? std::string(c.name) : std::string(c.name) + " " + std::string(c.action);
}

void PrintUsage(std::ostream& out)
{
    // Each command gets a synopsis line ("[OPTIONS]" only when it has options, "..." after a
    // repeating operand) and then its summary, wrapped and indented.
    out << "Usage: orvane COMMAND [OPTIONS] ARGS...\n"
           "       orvane COMMAND --help     a command's options, their ranges and defaults\n"
           "       orvane --help | --version\n\nCommands:\n";
    for (const Command* c : AllCommands()) {
        std::string synopsis = CommandTitle(*c);
        if (!c->options.empty()) synopsis += " [OPTIONS]";
        for (const OperandSpec& operand : c->operands)
            synopsis += " " + std::string(operand.name) + (operand.repeats ? "..." : "");
        out << "  " << synopsis << "\n";
        // The six-space indent plus a width of 73 keeps each summary line within 79 columns.
        for (const std::string& line : WrapText(c->summary, 79 - 6)) out << "      " << line << "\n";
    }
    out << "\nMissing folders on the way to an OUTPUT or FOLDER are created.\n"
           "Exit status: 0 success, 1 failure, 2 bad command line, 130 cancelled (Ctrl-C).\n"
           "See orvane(1) for the files and environment variables.\n";
}

/// The entries of a command: one, or one per action (`plan add`, `plan list`).
std::vector<const Command*> Entries(std::string_view name)
{
    std::vector<const Command*> found;
    for (const Command* c : AllCommands())
        if (c->name == name) found.push_back(c);
    return found;
}

// Joins action names with commas and "or" before the last: {add, list} gives "add or list", three
// give "a, b or c", and no entries give an empty text.
std::string ActionList(const std::vector<const Command*>& entries)
{
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += i + 1 == entries.size() ? " or " : ", ";
        text += entries[i]->action;
    }
    return text;
}

/// `orvane --completion [COMMAND [ACTION]]`, read by the bash completion:
/// the commands, or the options and operands of one.
int PrintCompletion(std::span<const std::string> words)
{
    // With no words, every command title is printed, one per line after "command ".
    if (words.empty()) {
        for (const Command* c : AllCommands()) std::cout << "command " << CommandTitle(*c) << "\n";
        return kExitOk;
    }
    for (const Command* c : Entries(words[0])) {
        // An entry with an action is printed only when the second word names that action, so
        // "plan" alone prints nothing, since both plan entries have actions.
        if (!c->action.empty() && (words.size() < 2 || words[1] != c->action)) continue;
        std::cout << CompletionWords(*c);
    }
    return kExitOk;
}

/// A command's result holds only when what it printed arrived: a full disk
/// or a closed pipe on standard output is a failure with its cause.
int CheckedExit(int code)
{
    // Cleared first so that the errno read after a failed flush comes from this flush and not from
    // an earlier call.
    errno = 0;
    std::cout.flush();
    if (std::cout) return code;
    const int cause = errno;
    std::cerr << orvane::msg::CannotWriteStandardOutput(cause != 0 ? orvane::SystemErrorText(cause) : "write error")
              << "\n";
    // A command that already failed keeps its own code; only a success becomes a failure.
    return code == kExitOk ? kExitFailure : code;
}

int Run(const std::vector<std::string>& all)
{
    if (all.empty()) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    // "help" on its own is the general usage; "help COMMAND" goes on below, which also means
    // all[1] exists when helpCommand is true.
    if (all[0] == "--help" || all[0] == "-h" || (all[0] == "help" && all.size() == 1)) {
        PrintUsage(std::cout);
        return kExitOk;
    }
    if (all[0] == "--version") {
        std::cout << "orvane " << ORVANE_VERSION << "\n";
        return kExitOk;
    }
    if (all[0] == "--completion") return PrintCompletion(std::span(all).subspan(1));

    // "orvane help COMMAND" is "orvane COMMAND --help".
    const bool helpCommand = all[0] == "help";
    const std::string& name = all[helpCommand ? 1 : 0];
    const std::vector<const Command*> entries = Entries(name);
    if (entries.empty()) {
        std::cerr << msg::UnknownCommand(name) << "\n\n";
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    // Drops "help" as well as the command name, so rest starts after the name in both spellings.
    std::span<const std::string> rest = std::span(all).subspan(helpCommand ? 2 : 1);
    const Command* command = entries.front();
    if (!command->action.empty()) {
        const bool wantsHelp = helpCommand || rest.empty() || rest[0] == "--help" || rest[0] == "-h";
        // Help for every action is printed for "help plan" or "plan --help"; a bare "plan" is not
        // a help request and falls through to the missing-action error.
        if (wantsHelp && (helpCommand || !rest.empty())) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                std::cout << (i > 0 ? "\n" : "") << CommandHelp(*entries[i]);
            return kExitOk;
        }
        // Only an entry whose action matches the first word after the name is kept; an unknown or
        // missing action leaves it null.
        command = nullptr;
        for (const Command* entry : entries)
            if (!rest.empty() && rest[0] == entry->action) command = entry;
        if (command == nullptr) {
            const std::string expected = ActionList(entries);
            std::cerr << "orvane " << name << ": "
                      << (rest.empty() ? msg::ExpectedOperands(expected) : msg::UnknownAction(rest[0], expected))
                      << "\n";
            for (const Command* entry : entries) std::cerr << "Usage: " << UsageLine(*entry) << "\n";
            return kExitUsage;
        }
        // The action word is removed so the parser sees only options and operands.
        rest = rest.subspan(1);
    }
    // "help plan add" prints the help of that one action only.
    if (helpCommand) {
        std::cout << CommandHelp(*command);
        return kExitOk;
    }
    try {
        bool helpAsked = false;
        // Parsing sets helpAsked when --help appears among the arguments; the command then shows
        // its help instead of running.
        const ParsedCommand line = ParseCommandLine(*command, rest, helpAsked);
        if (helpAsked) {
            std::cout << CommandHelp(*command);
            return kExitOk;
        }
        // The command's exit code goes through CheckedExit, so output lost on standard output
        // turns a success into a failure.
        return CheckedExit(command->run(line));
    } catch (const UsageError& e) {
        std::cerr << "orvane " << CommandTitle(*command) << ": " << e.message << "\nUsage: " << UsageLine(*command)
                  << "\n";
        return kExitUsage;
    } catch (const orvane::Cancelled&) {
        return kExitCancelled;
    } catch (const orvane::Error& e) {
        std::cerr << e.what() << "\n";
        return kExitFailure;
    } catch (const std::exception& e) {
        std::cerr << "orvane: " << e.what() << "\n";
        return kExitFailure;
    }
}

} // namespace
} // namespace orvane::cli

int main(int argc, char** argv)
{
    using namespace orvane::cli;
    // Messages carry CR LF for the window; here every line ends with LF.
    const LineEndsOnStream out(std::cout);
    const LineEndsOnStream err(std::cerr);
    // argv[0] is dropped, so all[0] is the command word or a top-level switch.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
