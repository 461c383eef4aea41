#include "OutputFormat.hpp"

#include "util/Error.hpp"

namespace orvane::cli {

conversion::MapFileKind ParseFormatOption(const std::string& value)
{
    const std::optional<conversion::MapFileKind> kind = conversion::MapFileKindByName(value);
    if (!kind) throw UsageError{"option --format takes qvm or mbtiles, not \"" + value + "\""};
    return *kind;
}

conversion::MapOutput ChooseOutput(const std::filesystem::path& name, std::optional<conversion::MapFileKind> format)
{
    try {
        return conversion::ChooseMapOutput(name, format);
    } catch (const Error& e) {
        throw UsageError{e.what()};
    }
}

std::string WroteText(const conversion::MapOutput& output)
{
    std::string text = "Wrote";
    const auto files = output.Files();
    for (std::size_t i = 0; i < files.size(); ++i) text += (i == 0 ? " " : " and ") + files[i].string();
    return text;
}

} // namespace orvane::cli
