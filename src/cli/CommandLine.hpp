#pragma once

// The command line of `orvane`: every command declares its options and
// operands once, in a table in the command's own file, and everything else
// reads that table: the parser (which accepts exactly those options and
// checks their ranges), the per-command help and usage lines, the bash
// completion (through `orvane --completion`) and the man page's test.
//
// Syntax: options and operands may come in any order; `--name VALUE` and
// `--name=VALUE` give a value; `--` ends the options; `-h` / `--help`
// anywhere before `--` prints the command's help. The last of a repeated
// option wins.

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCancelled = 130;

/// Thrown for a malformed command line: main prints the message and the
/// command's usage and exits with kExitUsage.
struct UsageError {
    std::string message;
};

/// What an option's value is; the parser checks it before the command runs.
enum class ValueKind {
    None,    // a switch without a value
    Integer, // a whole number in [min, max]
    Decimal, // a decimal number with '.'
    Choice,  // one of `choices` ("qvm|mbtiles")
    Text,    // any text, checked by the command
    File,    // a file name
    Folder,  // a folder name
};

/// One option of a command. `meaning` says what it does; `range` is shown
/// after it when the kind does not say it already; `defaultText` is the
/// default as the help shows it (empty for an Integer: `defaultValue`).
struct OptionSpec {
    std::string_view name{};      // "--quality"
    std::string_view shortName{}; // "-q", or empty
    std::string_view valueName{}; // "N", "DIR"; empty for ValueKind::None
    std::string_view meaning{};
    ValueKind kind = ValueKind::None;
    std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::string_view unit{};        // "pixels": "a whole number of pixels from 1"
    std::string_view choices{};     // ValueKind::Choice: "qvm|mbtiles"
    std::string_view range{};       // shown range for Text options ("0 to 255 or a layer name")
    std::int64_t defaultValue = 0;  // an Integer option that is not given
    std::string_view defaultText{}; // shown default; overrides defaultValue in the help
    bool required = false;          // the command refuses to run without it
};

/// What an operand names, for the completion.
enum class OperandKind {
    MapSource,     // a calibrated map: .map, .tif and the images GDAL reads
    GeoTiff,       // a .tif
    PackageOutput, // a package to write (.qvm)
    Package,       // a package to read (.qvm or .qvo)
    Plan,          // a plan file (.mapp)
    Folder,
    Device, // a serial device
    Word,   // a number or name, nothing to complete
};

struct OperandSpec {
    std::string_view name{}; // "SOURCE"
    OperandKind kind = OperandKind::Word;
    bool repeats = false; // "INPUT..."
};

class ParsedCommand;

/// One command (or one action of a command, as `plan add`).
struct Command {
    std::string_view name{};   // "convert"
    std::string_view action{}; // "add" for `orvane plan add`, else empty
    std::string_view summary{};
    std::vector<OptionSpec> options{};
    std::vector<OperandSpec> operands{};
    int (*run)(const ParsedCommand& line) = nullptr;
    /// More lines for the help, after the options (may be empty).
    std::string_view notes{};
};

/// The options and operands of one command line, checked against its
/// command's table. Asking for an option the table does not hold is a
/// programming error (std::logic_error).
class ParsedCommand {
public:
    ParsedCommand(const Command& command, std::map<std::string, std::string, std::less<>> values,
                  std::vector<std::string> operands);

    /// The command whose table this line was checked against.
    const Command& Declaration() const { return *m_command; }
    /// Whether the option was given.
    bool Has(std::string_view name) const;
    /// The option's value as given, or nothing.
    std::optional<std::string> Value(std::string_view name) const;
    /// An Integer option's value (checked), or its default.
    std::int64_t Integer(std::string_view name) const;
    /// A Decimal option's value (checked), or nothing.
    std::optional<double> Decimal(std::string_view name) const;
    /// The option's value, or empty.
    std::string Text(std::string_view name) const;
    const std::vector<std::string>& Operands() const { return m_operands; }

private:
    const OptionSpec& Find(std::string_view name) const;

    const Command* m_command;
    std::map<std::string, std::string, std::less<>> m_values;
    std::vector<std::string> m_operands;
};

/// Parses `arguments` (those after the command and its action) against the
/// command's table; throws UsageError. `helpAsked` is set, and nothing else
/// checked, when -h or --help comes anywhere before `--`.
ParsedCommand ParseCommandLine(const Command& command, std::span<const std::string> arguments, bool& helpAsked);

/// A copy of `options` followed by `more`.
std::vector<OptionSpec> JoinOptions(std::span<const OptionSpec> options, std::span<const OptionSpec> more);

/// `text` broken into lines of at most `width` characters at blanks.
std::vector<std::string> WrapText(std::string_view text, std::size_t width);

/// "orvane convert [--quality N] ... SOURCE OUTPUT"
std::string UsageLine(const Command& command);
/// The command's whole help: usage, summary, every option with its
/// meaning, range and default, then the notes.
std::string CommandHelp(const Command& command);
/// One option as the help shows it: "--quality N" or "-q, --quiet".
std::string OptionSynopsis(const OptionSpec& option);
/// The option's range and default as the help words them, for example
/// "0 to 100; default 30" (empty when there is nothing to say).
std::string OptionRangeAndDefault(const OptionSpec& option);

/// Lines for the bash completion: "option NAME KIND [CHOICES...]" for every
/// option and "operand KIND [repeats]" for every operand; KIND is one of
/// flag, number, text, file, folder, choice and the operand kinds' names.
std::string CompletionWords(const Command& command);
/// The name of an operand kind as CompletionWords writes it.
std::string_view OperandKindName(OperandKind kind);

} // namespace orvane::cli
