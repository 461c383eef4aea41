// orvane assemble: several packages into one. Inputs that are not packages
// are skipped with a warning; an assembly with no package among its inputs,
// or whose OUTPUT would replace one of them, is refused before anything is
// written. Ctrl-C cancels: no package is written, the earlier one stays.

#include "Commands.hpp"
#include "TerminalProgress.hpp"

#include "conversion/AssembleMaps.hpp"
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

    const fs::path outputFiles[] = {fs::path(output).replace_extension(".qvm"),
                                    fs::path(output).replace_extension(".qvo")};
    std::size_t packages = 0;
    for (const fs::path& input : inputs) {
        for (const fs::path& out : outputFiles)
            if (SameFile(input, out)) throw UsageError{msg::OutputIsAnInput(output.string(), input.string())};
        if (conversion::LayoutByExtension(input)) ++packages;
        else std::cerr << msg::AssemblySkipsInput(input.string()) << "\n";
    }
    if (packages == 0) throw Error(std::string(msg::kNoAssemblyInput));

    InterruptWatch interrupt;
    interrupt.KeepRunningUntilChecked(); // every step checks, and cleans up
    conversion::AssembleResult r;
    try {
        r = conversion::AssembleMaps(inputs, output, [&interrupt] {
            StopHereForTest();
            return interrupt.Interrupted();
        });
    } catch (const Cancelled&) {
        std::cerr << msg::kAssemblyCancelled << "\n";
        return kExitCancelled;
    }
    if (quiet) return kExitOk;
    std::cout << msg::AssembledMapContains(r.keptTiles, r.totalTiles) << "\n"
              << "Wrote " << r.qvmFile.string() << " and " << r.qvoFile.string() << "\n";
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
        .summary = "Assemble packages (.qvm or .qvo) into the package OUTPUT.qvm + OUTPUT.qvo; where tiles "
                   "coincide, the earlier input wins.",
        .options = {std::begin(kAssembleOptions), std::end(kAssembleOptions)},
        .operands = {{"OUTPUT", OperandKind::PackageOutput}, {"INPUT", OperandKind::Package, true}},
        .run = RunAssemble,
        .notes = "Inputs that are not packages are skipped with a warning. Ctrl-C stops at the next tile and "
                 "leaves an earlier OUTPUT as it was.",
    };
    return command;
}

} // namespace orvane::cli
