#include "CliCommon.hpp"

#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <system_error>

namespace orvane::cli {

std::filesystem::path ProgramDir()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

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
