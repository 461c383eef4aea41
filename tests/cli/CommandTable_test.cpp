// The option tables of the commands against the parser that reads them,
// the help that shows them and the completion words: every option a table
// holds is parsed, shown with its meaning, range and default, and offered
// for completion, so none of them can drift from the others.

#include "CommandLine.hpp"
#include "Commands.hpp"
#include "LineEnds.hpp"
#include "TerminalProgress.hpp"
#include "support/CaseName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace orvane::cli {
namespace {

// Checks that each command's option table agrees with the parser, the help, the usage line, the
// completion words and the man page, then pins down the parser's rules and messages, the redrawn
// status line and the line-end filter. The first test parses sample spellings of every option from
// AllCommands() and searches the help text, flattened by OneLine, for its synopsis, meaning and
// range. Title gives "name action", which labels traces and keys man-page sections. RoffText and
// ManPageOptions turn the roff source into the same option-line-to-description pairs that the help
// shows.
std::string Title(const Command& c)
{
    return std::string(c.name) + (c.action.empty() ? "" : " " + std::string(c.action));
}

/// A value the option takes.
std::string SampleValue(const OptionSpec& o)
{
    switch (o.kind) {
    case ValueKind::None: return {};
    // Takes the maximum unless it is unbounded, then the minimum; --levels, ranging from 1 to 6,
    // gives "6". The parsed Text must equal this string exactly, so the sample must already be in
    // the parser's own spelling.
    case ValueKind::Integer: return std::to_string(o.max != std::numeric_limits<std::int64_t>::max() ? o.max : o.min);
    // A negative sample also checks that a value starting with '-' is taken as the value, not as
    // an option.
    case ValueKind::Decimal: return "-12.5";
    // The first alternative before '|', or the whole list if it has no '|'.
    case ValueKind::Choice: return std::string(o.choices.substr(0, o.choices.find('|')));
    case ValueKind::Text: return "0";
    case ValueKind::File: return "some file";
    case ValueKind::Folder: return "some folder";
    }
    // Reached only for a kind that the switch does not list.
    return {};
}

/// Runs of blanks and line ends as one blank, so wrapped help reads as one line.
std::string OneLine(const std::string& text)
{
    // Leading blanks are dropped, and a run of blanks and line ends becomes one blank; "a\n  b"
    // gives "a b". A single trailing blank can remain.
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

ParsedCommand Parse(const Command& command, std::vector<std::string> args)
{
    bool help = false;
    // Help is reported through the out parameter. None of these argument lists asks for it.
    ParsedCommand line = ParseCommandLine(command, args, help);
    EXPECT_FALSE(help);
    return line;
}

TEST(CommandTable, EveryOptionIsParsedShownAndOffered)
{
    for (const Command* command : AllCommands()) {
        const std::string help = OneLine(CommandHelp(*command));
        const std::string usage = UsageLine(*command);
        const std::string words = CompletionWords(*command);
        for (const OptionSpec& o : command->options) {
            SCOPED_TRACE(Title(*command) + " " + std::string(o.name));
            const std::string value = SampleValue(o);
            std::vector<std::vector<std::string>> spellings;
            // A switch is tried alone. An option with a value is tried both as two arguments and
            // as NAME=VALUE.
            if (o.kind == ValueKind::None) spellings = {{std::string(o.name)}};
            else spellings = {{std::string(o.name), value}, {std::string(o.name) + "=" + value}};
            // A short name is tried alone, with no value after it.
            if (!o.shortName.empty()) spellings.push_back({std::string(o.shortName)});
            for (auto args : spellings) {
                // The trailing operand shows the option did not swallow it and that operands
                // survive the option.
                args.push_back("operand");
                const ParsedCommand line = Parse(*command, args);
                EXPECT_TRUE(line.Has(o.name));
                EXPECT_EQ(line.Text(o.name), value);
                EXPECT_EQ(line.Operands(), std::vector<std::string>{"operand"});
            }

            std::string shown = OptionSynopsis(o) + " " + std::string(o.meaning);
            if (const std::string extra = OptionRangeAndDefault(o); !extra.empty()) shown += " (" + extra + ")";
            // Blanks on both sides make the match a whole phrase. shown is built just as the
            // man-page test builds its expected text.
            EXPECT_NE(help.find(" " + OneLine(shown) + " "), std::string::npos) << help;
            const std::string item = std::string(o.name) + (o.valueName.empty() ? "" : " ") + std::string(o.valueName);
            // A required option stands bare between blanks, an optional one inside brackets. For
            // example, "--level N" in plan add appears as " --level N ".
            EXPECT_NE(usage.find(o.required ? " " + item + " " : "[" + item + "]"), std::string::npos) << usage;
            // The completion words must hold a line fragment "option NAME " for every option.
            EXPECT_NE(words.find("option " + std::string(o.name) + " "), std::string::npos) << words;
        }
        for (const OperandSpec& operand : command->operands)
            EXPECT_NE(usage.find(operand.name), std::string::npos) << usage;
    }
}

TEST(CommandTable, RowsAreWellFormed)
{
    std::set<std::string> titles;
    for (const Command* command : AllCommands()) {
        SCOPED_TRACE(Title(*command));
        // insert returns false for a title already seen.
        EXPECT_TRUE(titles.insert(Title(*command)).second) << "declared twice";
        EXPECT_NE(command->run, nullptr);
        EXPECT_FALSE(command->summary.empty());
        std::set<std::string_view> names;
        for (const OptionSpec& o : command->options) {
            SCOPED_TRACE(std::string(o.name));
            EXPECT_TRUE(o.name.starts_with("--") && o.name.size() > 2);
            EXPECT_TRUE(names.insert(o.name).second) << "option declared twice";
            if (!o.shortName.empty()) {
                EXPECT_TRUE(names.insert(o.shortName).second) << "short name taken";
            }
            EXPECT_FALSE(o.meaning.empty());
            // A switch has no value name, while an option that takes a value needs one.
            EXPECT_EQ(o.kind == ValueKind::None, o.valueName.empty()) << "a value needs a name, a switch none";
            if (o.kind == ValueKind::Integer) {
                EXPECT_LE(o.min, o.max);
                // A default the parser would refuse must say what it means.
                if (!o.required && (o.defaultValue < o.min || o.defaultValue > o.max)) {
                    EXPECT_FALSE(o.defaultText.empty());
                }
            }
            if (o.kind == ValueKind::Choice) {
                // A choice needs at least two alternatives, separated by '|'.
                EXPECT_NE(o.choices.find('|'), std::string_view::npos);
            }
        }
    }
}

TEST(CommandTable, AskingForAnUndeclaredOptionIsAProgrammingError)
{
    const ParsedCommand line = Parse(InfoCommand(), {"x.qvm"});
    // A misspelled name and a switch read as an integer both count as programming errors, not
    // usage errors.
    EXPECT_THROW((void)line.Has("--jsn"), std::logic_error);
    EXPECT_THROW((void)line.Integer("--json"), std::logic_error);
}

// ---- the parser's rules, on convert's table -------------------------------

TEST(CommandLineParser, OptionsAndOperandsInAnyOrderUntilTheDoubleDash)
{
    // "--levels" appears twice and "--dx" takes a negative value. After "--", even "--png" is an
    // operand.
    const ParsedCommand line =
        Parse(ConvertCommand(), {"a.map", "--levels", "2", "--dx", "-5", "--levels=3", "--", "--png", "b.qvm"});
    EXPECT_EQ(line.Integer("--levels"), 3); // the last one wins
    EXPECT_EQ(line.Integer("--dx"), -5);    // a value may start with '-'
    EXPECT_FALSE(line.Has("--png"));
    EXPECT_EQ(line.Operands(), (std::vector<std::string>{"a.map", "--png", "b.qvm"}));
    EXPECT_EQ(line.Integer("--quality"), 30); // not given: the table's default
    EXPECT_FALSE(line.Has("--threads"));
}

TEST(CommandLineParser, HelpAnywhereBeforeTheDoubleDash)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"a.map", "--png", "--help"}, {"--bogus-after", "--help"}}) {
        bool help = false;
        try {
            (void)ParseCommandLine(ConvertCommand(), args, help);
        } catch (const UsageError&) {}
        // Help must be noticed even when an unknown option such as --bogus-after could make the
        // parser throw. That is why UsageError is caught and ignored.
        EXPECT_EQ(help, args.back() == "--help" || args.back() == "-h") << args.back();
    }
    bool help = true;
    (void)ParseCommandLine(ConvertCommand(), std::vector<std::string>{"--", "--help"}, help);
    EXPECT_FALSE(help);
}

struct ParserFault {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

// Each row is a bad convert line and the exact message it must produce. The ranges shown come from
// convert's table.
const ParserFault kParserFaults[] = {
    {"unknown", {"--fast"}, "unknown option --fast"},
    {"unknown_with_value", {"--fast=1"}, "unknown option --fast=1"},
    {"missing_value", {"a", "--quality"}, "option --quality needs a value"},
    {"switch_with_value", {"--png=yes"}, "option --png takes no value"},
    {"above_range", {"--levels", "9"}, "option --levels takes a whole number from 1 to 6, not \"9\""},
    {"below_range", {"--fit=-1"}, "option --fit takes a whole number from 0 to 2, not \"-1\""},
    {"not_a_number", {"--quality", "high"}, "option --quality takes a whole number from 0 to 100, not \"high\""},
    {"unit_without_maximum",
     {"--max-pixels", "0"},
     "option --max-pixels takes a whole number of pixels from 1, not \"0\""},
    {"beyond_64_bits",
     {"--max-pixels", "99999999999999999999"},
     "option --max-pixels takes a whole number of pixels from 1, not \"99999999999999999999\""},
};

class CommandLineParserFaults : public ::testing::TestWithParam<ParserFault> {};

TEST_P(CommandLineParserFaults, SayWhatIsWrong)
{
    const ParserFault& fault = GetParam();
    bool help = false;
    try {
        (void)ParseCommandLine(ConvertCommand(), fault.args, help);
        // Reached only if the parser accepted the line.
        FAIL() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_EQ(e.message, fault.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineParserFaults, ::testing::ValuesIn(kParserFaults), test::CaseName{});

TEST(CommandLineParser, DecimalAndRequiredOptionsOfPlanAdd)
{
    bool help = false;
    try {
        (void)ParseCommandLine(PlanAddCommand(), std::vector<std::string>{"--top", "1,5"}, help);
        FAIL() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_EQ(e.message, "option --top takes a decimal number of degrees, not \"1,5\"");
    }
    const std::string usage = UsageLine(PlanAddCommand());
    // Required options are shown without brackets, in table order, before the operand.
    EXPECT_EQ(usage, "orvane plan add --top LAT --left LON --bottom LAT --right LON --level N --map-type MT PLAN");
}

TEST(CommandHelp, ShowsRangeAndDefault)
{
    const std::string help = CommandHelp(ConvertCommand());
    EXPECT_TRUE(help.starts_with("Usage: orvane convert [--quality N] [--levels N] [--png]")) << help;
    EXPECT_NE(OneLine(help).find("(0 to 100; default 30)"), std::string::npos) << help;
    EXPECT_NE(OneLine(help).find("-q, --quiet"), std::string::npos) << help;
    EXPECT_NE(help.find("  -h, --help"), std::string::npos) << help;
    // Each line of the help, up to its '\n', must be at most 79 characters.
    for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
        end = help.find('\n', start);
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    }
}

// ---- the man page ---------------------------------------------------------------

/// A roff line as text: font escapes dropped, "\-" a minus; the arguments of
/// a font macro joined (.B with blanks, the alternating ones without).
std::string RoffText(const std::string& line)
{
    std::string text = line;
    std::string macro;
    if (!text.empty() && text[0] == '.') {
        const std::size_t blank = text.find(' ');
        // The macro name runs from after the '.' to the first blank, and the rest of the line
        // holds its arguments.
        macro = text.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
        text = blank == std::string::npos ? "" : text.substr(blank + 1);
        std::vector<std::string> words;
        bool quoted = false;
        std::string word;
        for (const char c : text) {
            // Blanks inside double quotes stay part of the word, and the quotes themselves are
            // dropped.
            if (c == '"') quoted = !quoted;
            else if (c == ' ' && !quoted) {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else word += c;
        }
        if (!word.empty()) words.push_back(word);
        text.clear();
        // For example, the line .BI \-\-levels " N" has the words \-\-levels and " N", which join
        // without a blank into \-\-levels N; the loop below then makes it --levels N.
        for (const std::string& w : words) text += (text.empty() || macro != "B" ? "" : " ") + w;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // \f followed by one font letter, as in \fB, is dropped; longer font names are not
            // handled.
            if (text[i + 1] == 'f' && i + 2 < text.size()) i += 2;
            else if (text[i + 1] == '-') out += '-', ++i;
            else out += text[++i];
        } else out += text[i];
    }
    return out;
}

/// Each command section of the man page (".SS "orvane plan add ...""):
/// its options as tagged paragraphs, option line to description.
std::map<std::string, std::map<std::string, std::string>> ManPageOptions(const std::string& page)
{
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string section;
    std::string option;
    bool tag = false;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        // A new .SH ends the command section, so later text is not filed under the last command.
        if (line.starts_with(".SH")) section.clear();
        if (line.starts_with(".SS \"orvane ")) {
            std::istringstream words(line.substr(5));
            std::string word;
            section.clear();
            // The first word is always taken, and words continue while they are only lowercase
            // letters and '-'. So ".SS "orvane plan add \-\-top ..."" gives "orvane plan add",
            // stopping at the backslash.
            while (words >> word &&
                   (section.empty() || word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos))
                section += (section.empty() ? "" : " ") + word;
            // The section is created even when no option follows, so a command without options
            // still finds its section.
            sections[section];
            option.clear();
        } else if (line == ".TP") {
            tag = true;
        } else if (tag) {
            option = RoffText(line);
            tag = false;
        } else if (!section.empty() && !option.empty() && !line.starts_with(".")) {
            std::string& text = sections[section][option];
            // The description's lines are joined with one blank between them.
            text += (text.empty() ? "" : " ") + RoffText(line);
        } else if (line.starts_with(".SS") || line.starts_with(".SH")) {
            option.clear();
        }
    }
    return sections;
}

TEST(CommandTable, TheManPageShowsEveryCommandAndOptionAsTheHelpDoes)
{
    // The man page is read from the source tree, not from an installed copy.
    const auto sections = ManPageOptions(orvane::test::ReadFile(std::string(ORVANE_SOURCE_DIR) + "/docs/man/orvane.1"));
    for (const Command* command : AllCommands()) {
        SCOPED_TRACE(Title(*command));
        const auto section = sections.find("orvane " + Title(*command));
        ASSERT_NE(section, sections.end()) << "no section .SS \"orvane " << Title(*command) << " ...\"";
        for (const OptionSpec& o : command->options) {
            const auto entry = section->second.find(OptionSynopsis(o));
            ASSERT_NE(entry, section->second.end()) << OptionSynopsis(o);
            std::string shown(o.meaning);
            if (const std::string extra = OptionRangeAndDefault(o); !extra.empty()) shown += " (" + extra + ")";
            // Each man-page description must end with a full stop after the range and default.
            EXPECT_EQ(entry->second, shown + ".");
        }
        // Nor does it keep an option the command no longer has.
        EXPECT_EQ(section->second.size(), command->options.size());
    }
}

// ---- the progress line ------------------------------------------------------------

TEST(StatusLine, AShorterTextBlanksWhatTheLongerOneLeft)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        StatusLine line(file);
        // Each Draw starts with '\r' and pads with blanks up to the previous text's length. The
        // second text has 32 characters against 33, so it gets one blank. "Done" is padded to 32
        // with 28 blanks, and End adds '\n' only once.
        line.Draw("[#####] 12/100 tiles 1:00:00 left");
        line.Draw("[######] 13/100 tiles 59:58 left");
        line.Draw("Done");
        line.End();
        line.End(); // once only
    }
    std::rewind(file);
    // 200 bytes is enough for the output here, and the string is resized to what fread actually
    // read.
    std::string written(200, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_EQ(written, "\r[#####] 12/100 tiles 1:00:00 left"
                       "\r[######] 13/100 tiles 59:58 left "
                       "\rDone                            \n");
}

// ---- line ends on the terminal ----------------------------------------------

TEST(LineEndFilter, EveryLineEndsWithLfAlone)
{
    struct Row {
        std::vector<std::string> pieces; // written one after another
        std::string shown;
    };
    // CR LF, LF CR and a lone CR each become one LF. Because a CR may be half of a pair, the
    // filter holds it until the next byte arrives or the filter is destroyed.
    const Row rows[] = {
        {{"a\r\nb\n"}, "a\nb\n"},
        {{"Map ready.\n\rUsed\n"}, "Map ready.\nUsed\n"},
        {{"x:\r\n\r\nRussian\n"}, "x:\n\nRussian\n"},
        {{"a\r", "\nb"}, "a\nb"},       // a pair split between two writes
        {{"a\r", "b"}, "a\nb"},         // a lone CR
        {{"a\n", "\n"}, "a\n\n"},       // two line ends stay two
        {{"a\r"}, "a\n"},               // written when the filter goes
        {{"plain text"}, "plain text"}, // untouched
    };
    for (const Row& row : rows) {
        std::ostringstream sink;
        {
            LineEndFilter filter(sink.rdbuf());
            std::ostream out(&filter);
            for (const std::string& piece : row.pieces) out << piece << std::flush;
        }
        EXPECT_EQ(sink.str(), row.shown);
    }
}

} // namespace
} // namespace orvane::cli
