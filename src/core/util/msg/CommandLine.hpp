#pragma once

// Texts of the `orvane` command line's parser: what is wrong with an
// option or an operand. The command prints them after "orvane COMMAND: ",
// followed by its usage line.

#include "util/NumberText.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace orvane::msg {

inline std::string UnknownOption(std::string_view option)
{
    return "unknown option " + std::string(option);
}

inline std::string OptionNeedsValue(std::string_view option)
{
    return "option " + std::string(option) + " needs a value";
}

inline std::string OptionTakesNoValue(std::string_view option)
{
    return "option " + std::string(option) + " takes no value";
}

inline std::string OptionRequired(std::string_view option)
{
    return "option " + std::string(option) + " is required";
}

/// "option --quality takes a whole number from 0 to 100, not "x"";
/// `unit` ("pixels") follows "whole number of"; an unbounded maximum is
/// left out ("from 1").
inline std::string OptionTakesWholeNumber(std::string_view option, std::string_view unit, std::int64_t min,
                                          std::int64_t max, std::string_view value)
{
    std::string text = "option " + std::string(option) + " takes a whole number";
    if (!unit.empty()) text += " of " + std::string(unit);
    text += " from " + std::to_string(min);
    if (max != std::numeric_limits<std::int64_t>::max()) text += " to " + std::to_string(max);
    return text + ", not \"" + std::string(value) + "\"";
}

/// "option --top takes a decimal number of degrees, not "1,5"".
inline std::string OptionTakesDecimal(std::string_view option, std::string_view unit, std::string_view value)
{
    std::string text = "option " + std::string(option) + " takes a decimal number";
    if (!unit.empty()) text += " of " + std::string(unit);
    return text + ", not \"" + std::string(value) + "\"";
}

/// "option --rate takes a number from 0.01 to 1000, not "0""; the bounds
/// written as short as they are.
inline std::string OptionTakesNumberFromTo(std::string_view option, double min, double max, std::string_view value)
{
    auto shortest = [](double v) {
        std::string text = FormatFixed(v, 2);
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    };
    return "option " + std::string(option) + " takes a number from " + shortest(min) + " to " + shortest(max) +
           ", not \"" + std::string(value) + "\"";
}

inline std::string OptionNeedsProxyAddress(std::string_view option)
{
    return "option " + std::string(option) + " needs a proxy address, e.g. http://proxy:3128";
}

/// "option --format takes qvm or mbtiles, not "x""; `choices` as listed
/// ("qvm, mbtiles").
inline std::string OptionTakesOneOf(std::string_view option, std::string_view choices, std::string_view value)
{
    return "option " + std::string(option) + " takes " + std::string(choices) + ", not \"" + std::string(value) + "\"";
}

inline std::string UnknownAction(std::string_view action, std::string_view expected)
{
    return "unknown action \"" + std::string(action) + "\"; expected " + std::string(expected);
}

inline std::string ExpectedOperands(std::string_view what)
{
    return "expected " + std::string(what);
}

inline std::string UnknownCommand(std::string_view command)
{
    return "orvane: unknown command \"" + std::string(command) + "\"";
}

} // namespace orvane::msg
