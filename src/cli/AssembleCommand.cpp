// orvane assemble: several packages and MBTiles files into one package or
// MBTiles file. Inputs that are neither are skipped with a warning; an
// assembly with none among its inputs, or whose OUTPUT would replace one of
// them, is refused before anything is written. Ctrl-C cancels: nothing is
// written, the earlier output stays.

#include "Commands.hpp"
#include "OutputFormat.hpp"
#include "TerminalProgress.hpp"

#include "conversion/AssembleMaps.hpp"
#include "conversion/MapTileInput.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <system_error>

namespace orvane::cli {

namespace fs = std::filesystem;

namespace {

/// Whether two names are one file: the same file when both exist, else the
/// same path once made absolute and normal.
bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    const fs::path left = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path right = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !left.empty() && left == right;
}

int RunAssemble(const ParsedCommand& line)
{
    const bool quiet = line.Has("--quiet");
    const auto& names = line.Operands();
    if (names.size() < 2) throw UsageError{"expected OUTPUT and at least one INPUT"};
    const fs::path output = names.front();
    const std::vector<fs::path> inputs(names.begin() + 1, names.end());

    const conversion::MapOutput chosen = ChooseOutput(line, output);
    std::size_t maps = 0;
    for (const fs::path& input : inputs) {
        for (const fs::path& out : chosen.Files())
            if (SameFile(input, out)) throw UsageError{msg::OutputIsAnInput(output.string(), input.string())};
        if (conversion::IsAssemblyInput(input)) ++maps;
        else std::cerr << msg::AssemblySkipsInput(input.string()) << "\n";
    }
    if (maps == 0) throw Error(std::string(msg::kNoAssemblyInput));

    InterruptWatch interrupt;
    interrupt.KeepRunningUntilChecked(); // every step checks, and cleans up
    conversion::AssembleResult r;
    try {
        r = conversion::AssembleMaps(
            inputs, output,
            [&interrupt] {
                StopHereForTest();
                return interrupt.Interrupted();
            },
            chosen.kind);
    } catch (const Cancelled&) {
        std::cerr << msg::kAssemblyCancelled << "\n";
        return kExitCancelled;
    }
    if (r.unusableTiles > 0)
        std::cerr << msg::TilesNotImagesLeftOut(r.unusableTiles, r.firstUnusable.string()) << "\n";
    if (quiet) return kExitOk;
    std::cout << msg::AssembledMapContains(r.keptTiles, r.totalTiles) << "\n" << WroteText(r.output) << "\n";
    return kExitOk;
}

constexpr OptionSpec kAssembleOptions[] = {
    {.name = "--quiet", .shortName = "-q", .meaning = "print only errors and warnings: no summary"},
};

} // namespace

const Command& AssembleCommand()
{
    static const Command command{
        .name = "assemble",
        .summary = "Assemble packages (.qvm or .qvo) and MBTiles files (.mbtiles) into the package OUTPUT.qvm + "
                   "OUTPUT.qvo, or into the MBTiles file OUTPUT.mbtiles; where tiles coincide, the earlier input wins.",
        .options = JoinOptions(kAssembleOptions, OutputFormatOptions()),
        .operands = {{"OUTPUT", OperandKind::PackageOutput}, {"INPUT", OperandKind::Package, true}},
        .run = RunAssemble,
        .notes = "Inputs that are neither are skipped with a warning, and tiles of the inputs that an MBTiles file "
                 "cannot hold (neither JPEG nor PNG) are left out with a count. Ctrl-C stops at the next tile and "
                 "leaves an earlier OUTPUT as it was.",
    };
    return command;
}

} // namespace orvane::cli
