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
#include <sstream>
#include <string>

namespace orvane::cli {

int RunInfo(Args& args)
{
    const bool json = args.Flag("--json");
    const auto files = args.Positionals();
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

} // namespace orvane::cli
