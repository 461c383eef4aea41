/*
 * Supplies the --format option, turns it together with OUTPUT's name into the output that convert
 * writes, and words the Wrote line from that output's files.
 */
#include "OutputFormat.hpp"

#include "util/Error.hpp"

namespace orvane::cli {

namespace {

constexpr OptionSpec kFormatOptions[] = {
    {.name = "--format",
     .valueName = "qvm|mbtiles",
     .meaning = "the kind of OUTPUT where its extension names none: a package (.qvm + .qvo) or an MBTiles file",
     .kind = ValueKind::Choice,
     .choices = "qvm|mbtiles",
     .defaultText = "by the extension, else qvm"},
};

} // namespace

std::span<const OptionSpec> OutputFormatOptions()
{
    return kFormatOptions;
}

conversion::MapOutput ChooseOutput(const ParsedCommand& line, const std::filesystem::path& name)
{
    std::optional<conversion::MapFileKind> format;
    // A --format value is passed on only when given; otherwise ChooseMapOutput decides from the
    // name alone.
    if (const auto value = line.Value("--format")) format = conversion::MapFileKindByName(*value);
    try {
        return conversion::ChooseMapOutput(name, format);
    } catch (const Error& e) {
        // A name that clashes with the format is reported as a command-line mistake, not as a
        // conversion error.
        throw UsageError{e.what()};
    }
}

std::string WroteText(const conversion::MapOutput& output)
{
    std::string text = "Wrote";
    const auto files = output.Files();
    // Two files give "Wrote x.qvm and x.qvo"; a single file gives "Wrote x.mbtiles".
    for (std::size_t i = 0; i < files.size(); ++i) text += (i == 0 ? " " : " and ") + files[i].string();
    return text;
}

} // namespace orvane::cli
