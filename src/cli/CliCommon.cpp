#include "CliCommon.hpp"

#include "util/Messages.hpp"
#include "util/NumberText.hpp"

namespace orvane::cli {

HttpProxy ProxyOption(const std::string& value)
{
    const std::string_view server = TrimBlanks(value);
    if (server.empty()) throw UsageError{msg::OptionNeedsProxyAddress("--proxy")};
    HttpProxy proxy;
    proxy.server = std::string(server);
    return proxy;
}

double DecimalInRange(const ParsedCommand& line, std::string_view option, double min, double max)
{
    const std::optional<double> value = line.Decimal(option);
    if (!value || !(*value >= min && *value <= max))
        throw UsageError{msg::OptionTakesNumberFromTo(option, min, max, line.Text(option))};
    return *value;
}

} // namespace orvane::cli
