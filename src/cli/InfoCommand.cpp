// orvane info: a package's header and tile list, or an MBTiles file's
// metadata and tile list, as the readers see them.

#include "Commands.hpp"

#include "conversion/MBTilesReader.hpp"
#include "conversion/MapOutput.hpp"
#include "conversion/MapPackage.hpp"
#include "conversion/PackageDump.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <cerrno>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace orvane::cli {

namespace {

constexpr OptionSpec kInfoOptions[] = {
    {.name = "--json", .meaning = "print JSON instead of text"},
};

int RunInfo(const ParsedCommand& line)
{
    const bool json = line.Has("--json");
    const auto& files = line.Operands();
    if (files.size() != 1) throw UsageError{"expected one PACKAGE"};
    // Everything is read and checked before anything is printed, so a
    // malformed file prints only its error.
    std::string text;
    {
        std::ostringstream out;
        if (conversion::MapFileKindByExtension(files[0]) == conversion::MapFileKind::MBTiles) {
            conversion::MBTilesReader reader(files[0]);
            if (json) conversion::PrintMBTilesJson(reader, out);
            else conversion::PrintMBTilesText(reader, out);
        } else {
            const conversion::MapPackageReader reader = conversion::MapPackageReader::OpenChosen(files[0]);
            if (json) conversion::PrintPackageJson(reader, out);
            else conversion::PrintPackageText(reader, out);
        }
        text = std::move(out).str();
    }
    errno = 0;
    std::cout << text << std::flush;
    if (!std::cout) throw Error(msg::CannotWriteStandardOutput(SystemErrorText(errno != 0 ? errno : EIO)));
    return kExitOk;
}

} // namespace

const Command& InfoCommand()
{
    static const Command command{
        .name = "info",
        .summary = "Print a package's header and tile list (a .qvm as the internal layout, a .mbtiles as an MBTiles "
                   "file with its metadata, anything else as the external layout).",
        .options = {std::begin(kInfoOptions), std::end(kInfoOptions)},
        .operands = {{"PACKAGE", OperandKind::Package}},
        .run = RunInfo,
    };
    return command;
}

} // namespace orvane::cli
