#include "CommandLine.hpp"

#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orvane::cli {

namespace {

constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpColumn = 24;

constexpr bool HasMaximum(const OptionSpec& o)
{
    return o.max != std::numeric_limits<std::int64_t>::max();
}

/// "a, b or c" from "a|b|c".
std::string ChoiceList(std::string_view choices)
{
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = choices.find('|', start);
        items.push_back(choices.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
        text += items[i];
    }
    return text;
}

bool IsChoice(std::string_view choices, std::string_view value)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = choices.find('|', start);
        if (choices.substr(start, bar == std::string_view::npos ? bar : bar - start) == value) return true;
        if (bar == std::string_view::npos) return false;
        start = bar + 1;
    }
}

/// Throws UsageError when `value` is not what the option takes.
void CheckValue(const OptionSpec& o, const std::string& value)
{
    switch (o.kind) {
    case ValueKind::Integer:
        if (const auto v = ParseInt64(value); !v || *v < o.min || *v > o.max)
            throw UsageError{msg::OptionTakesWholeNumber(o.name, o.unit, o.min, o.max, value)};
        break;
    case ValueKind::Decimal:
        if (!ParseDouble(value)) throw UsageError{msg::OptionTakesDecimal(o.name, o.unit, value)};
        break;
    case ValueKind::Choice:
        if (!IsChoice(o.choices, value)) throw UsageError{msg::OptionTakesOneOf(o.name, ChoiceList(o.choices), value)};
        break;
    case ValueKind::None:
    case ValueKind::Text:
    case ValueKind::File:
    case ValueKind::Folder: break;
    }
}

const OptionSpec* FindOption(const Command& command, std::string_view name)
{
    for (const OptionSpec& o : command.options)
        if (o.name == name || (!o.shortName.empty() && o.shortName == name)) return &o;
    return nullptr;
}

} // namespace

std::vector<std::string> WrapText(std::string_view text, std::size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

namespace {

void AppendHelpEntry(std::string& out, const std::string& synopsis, std::string_view text)
{
    std::string head = "  " + synopsis;
    const std::vector<std::string> lines = WrapText(text, kHelpWidth - kHelpColumn);
    if (head.size() + 2 > kHelpColumn) {
        out += head + "\n";
        head.clear();
    }
    for (const std::string& line : lines) {
        head.resize(kHelpColumn, ' ');
        out += head + line + "\n";
        head.clear();
    }
    if (lines.empty()) out += head + "\n";
}

std::string_view ValueKindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::None: return "flag";
    case ValueKind::Integer:
    case ValueKind::Decimal: return "number";
    case ValueKind::Choice: return "choice";
    case ValueKind::Text: return "text";
    case ValueKind::File: return "file";
    case ValueKind::Folder: return "folder";
    }
    return "text";
}

/// "orvane", the command, its action, each option ("[--png]") and operand.
std::vector<std::string> UsageItems(const Command& command)
{
    std::vector<std::string> items = {"orvane", std::string(command.name)};
    if (!command.action.empty()) items.emplace_back(command.action);
    for (const OptionSpec& o : command.options) {
        std::string item = std::string(o.name);
        if (!o.valueName.empty()) item += " " + std::string(o.valueName);
        items.push_back(o.required ? item : "[" + item + "]");
    }
    for (const OperandSpec& operand : command.operands)
        items.push_back(std::string(operand.name) + (operand.repeats ? "..." : ""));
    return items;
}

} // namespace

ParsedCommand::ParsedCommand(const Command& command, std::map<std::string, std::string, std::less<>> values,
                             std::vector<std::string> operands)
    : m_command(&command), m_values(std::move(values)), m_operands(std::move(operands))
{}

const OptionSpec& ParsedCommand::Find(std::string_view name) const
{
    for (const OptionSpec& o : m_command->options)
        if (o.name == name) return o;
    throw std::logic_error("orvane " + std::string(m_command->name) + " has no option " + std::string(name));
}

bool ParsedCommand::Has(std::string_view name) const
{
    return m_values.find(Find(name).name) != m_values.end();
}

std::optional<std::string> ParsedCommand::Value(std::string_view name) const
{
    const auto it = m_values.find(Find(name).name);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

std::int64_t ParsedCommand::Integer(std::string_view name) const
{
    const OptionSpec& o = Find(name);
    if (o.kind != ValueKind::Integer) throw std::logic_error(std::string(name) + " is not a whole-number option");
    const auto it = m_values.find(o.name);
    if (it == m_values.end()) return o.defaultValue;
    return ParseInt64(it->second).value_or(o.defaultValue); // checked by the parser
}

std::optional<double> ParsedCommand::Decimal(std::string_view name) const
{
    const OptionSpec& o = Find(name);
    if (o.kind != ValueKind::Decimal) throw std::logic_error(std::string(name) + " is not a decimal option");
    const auto it = m_values.find(o.name);
    if (it == m_values.end()) return std::nullopt;
    return ParseDouble(it->second);
}

std::string ParsedCommand::Text(std::string_view name) const
{
    return Value(name).value_or(std::string());
}

ParsedCommand ParseCommandLine(const Command& command, std::span<const std::string> arguments, bool& helpAsked)
{
    // Help wins over anything wrong on the line.
    helpAsked = false;
    for (const std::string& a : arguments) {
        if (a == "--") break;
        if (a == "-h" || a == "--help") {
            helpAsked = true;
            return ParsedCommand(command, {}, {});
        }
    }
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> operands;
    bool onlyOperands = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (onlyOperands || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyOperands = true;
            continue;
        }
        std::string_view name = a;
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = a.find('='); a.starts_with("--") && equals != std::string::npos) {
            name = std::string_view(a).substr(0, equals);
            inlineValue = a.substr(equals + 1);
        }
        const OptionSpec* option = FindOption(command, name);
        if (option == nullptr) throw UsageError{msg::UnknownOption(a)};
        if (option->kind == ValueKind::None) {
            if (inlineValue) throw UsageError{msg::OptionTakesNoValue(option->name)};
            values.insert_or_assign(std::string(option->name), std::string());
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) throw UsageError{msg::OptionNeedsValue(option->name)};
            inlineValue = arguments[++i];
        }
        CheckValue(*option, *inlineValue);
        values.insert_or_assign(std::string(option->name), std::move(*inlineValue));
    }
    return ParsedCommand(command, std::move(values), std::move(operands));
}

std::vector<OptionSpec> JoinOptions(std::span<const OptionSpec> options, std::span<const OptionSpec> more)
{
    std::vector<OptionSpec> all(options.begin(), options.end());
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

std::string OptionSynopsis(const OptionSpec& o)
{
    std::string text;
    if (!o.shortName.empty()) text += std::string(o.shortName) + ", ";
    text += o.name;
    if (!o.valueName.empty()) text += " " + std::string(o.valueName);
    return text;
}

std::string OptionRangeAndDefault(const OptionSpec& o)
{
    std::string range;
    switch (o.kind) {
    case ValueKind::Integer:
        range =
            HasMaximum(o) ? std::to_string(o.min) + " to " + std::to_string(o.max) : "from " + std::to_string(o.min);
        break;
    case ValueKind::Choice: range = ChoiceList(o.choices); break;
    default: range = o.range; break;
    }
    std::string fallback;
    if (o.required) fallback = "required";
    else if (!o.defaultText.empty()) fallback = "default " + std::string(o.defaultText);
    else if (o.kind == ValueKind::Integer) fallback = "default " + std::to_string(o.defaultValue);
    if (range.empty()) return fallback;
    if (fallback.empty()) return range;
    return range + "; " + fallback;
}

std::string UsageLine(const Command& command)
{
    std::string text;
    for (const std::string& item : UsageItems(command)) text += (text.empty() ? "" : " ") + item;
    return text;
}

std::string CommandHelp(const Command& command)
{
    // The usage line, wrapped under the command's name.
    const std::vector<std::string> items = UsageItems(command);
    std::string out = "Usage:";
    std::size_t column = out.size();
    const std::size_t indent = out.size() + 1 + items[0].size() + 1 + items[1].size();
    for (const std::string& item : items) {
        if (column > indent && column + 1 + item.size() > kHelpWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        }
        out += " " + item;
        column += 1 + item.size();
    }
    out += "\n";
    for (const std::string& line : WrapText(command.summary, kHelpWidth)) out += line + "\n";
    out += "\nOptions:\n";
    for (const OptionSpec& o : command.options) {
        std::string text(o.meaning);
        if (const std::string extra = OptionRangeAndDefault(o); !extra.empty()) text += " (" + extra + ")";
        AppendHelpEntry(out, OptionSynopsis(o), text);
    }
    AppendHelpEntry(out, "-h, --help", "show this help and exit");
    if (!command.notes.empty()) {
        out += "\n";
        std::size_t start = 0;
        while (start <= command.notes.size()) {
            std::size_t end = command.notes.find('\n', start);
            if (end == std::string_view::npos) end = command.notes.size();
            const std::string_view paragraph = command.notes.substr(start, end - start);
            if (paragraph.empty()) out += "\n";
            for (const std::string& line : WrapText(paragraph, kHelpWidth)) out += line + "\n";
            start = end + 1;
        }
    }
    return out;
}

std::string_view OperandKindName(OperandKind kind)
{
    switch (kind) {
    case OperandKind::MapSource: return "map";
    case OperandKind::GeoTiff: return "geotiff";
    case OperandKind::PackageOutput: return "package-output";
    case OperandKind::Package: return "package";
    case OperandKind::Plan: return "plan";
    case OperandKind::Folder: return "folder";
    case OperandKind::Device: return "device";
    case OperandKind::Word: return "word";
    }
    return "word";
}

std::string CompletionWords(const Command& command)
{
    std::string out;
    for (const OptionSpec& o : command.options) {
        std::string values;
        if (o.kind == ValueKind::Choice) {
            values = std::string(o.choices);
            std::replace(values.begin(), values.end(), '|', ' ');
        } else if (o.kind == ValueKind::Integer && HasMaximum(o) && o.max - o.min < 10) {
            for (std::int64_t v = o.min; v <= o.max; ++v) values += (values.empty() ? "" : " ") + std::to_string(v);
        }
        for (const std::string_view name : {o.name, o.shortName}) {
            if (name.empty()) continue;
            out += "option " + std::string(name) + " " + std::string(ValueKindName(o.kind));
            if (!values.empty()) out += " " + values;
            out += "\n";
        }
    }
    for (const OperandSpec& operand : command.operands)
        out += "operand " + std::string(OperandKindName(operand.kind)) + (operand.repeats ? " repeats" : "") + "\n";
    return out;
}

} // namespace orvane::cli
