// orvane plan add PLAN --top LAT --left LON --bottom LAT --right LON --level N --map-type MT
// orvane plan list PLAN
//
// The compile list of the "Compile" page kept in a plan file (.mapp): add
// appends one region as the page's "+" does (edges clamped and rounded as
// the region edits show them), creating the plan when it is missing; list
// prints one line per region.

#include "Commands.hpp"

#include "mapview/PlanFile.hpp"
#include "mapview/RegionSize.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;
using mapview::CompileRegion;

/// A map type number 0 to 255, or the caption of a layer selector item.
std::uint8_t MapTypeValue(const std::string& value)
{
    if (const auto v = ParseInt32(value); v && *v >= 0 && *v <= 255) return static_cast<std::uint8_t>(*v);
    for (const auto& item : mapview::kMapTypeItems)
        if (value == item.caption) return item.mapType;
    std::string names;
    for (const auto& item : mapview::kMapTypeItems)
        names += std::string(names.empty() ? "" : ", ") + "\"" + std::string(item.caption) + "\"";
    throw UsageError{"option --map-type takes a map type from 0 to 255 or one of " + names + ", not \"" + value + "\""};
}

constexpr OptionSpec kPlanAddOptions[] = {
    {.name = "--top",
     .valueName = "LAT",
     .meaning = "latitude of the region's north edge, in decimal degrees",
     .kind = ValueKind::Decimal,
     .unit = "degrees",
     .required = true},
    {.name = "--left",
     .valueName = "LON",
     .meaning = "longitude of its west edge",
     .kind = ValueKind::Decimal,
     .unit = "degrees",
     .required = true},
    {.name = "--bottom",
     .valueName = "LAT",
     .meaning = "latitude of its south edge",
     .kind = ValueKind::Decimal,
     .unit = "degrees",
     .required = true},
    {.name = "--right",
     .valueName = "LON",
     .meaning = "longitude of its east edge",
     .kind = ValueKind::Decimal,
     .unit = "degrees",
     .required = true},
    {.name = "--level",
     .valueName = "N",
     .meaning = "level of the tiles to compile",
     .kind = ValueKind::Integer,
     .min = mapview::kMinRegionLevel,
     .max = mapview::kMaxRegionLevel,
     .required = true},
    {.name = "--map-type",
     .valueName = "MT",
     .meaning = "tile source: its map type number or the name of an item of the window's layer list",
     .kind = ValueKind::Text,
     .range = "0 to 255, or a name such as \"Google Map\"",
     .required = true},
};

int RunPlanAdd(const ParsedCommand& line)
{
    const auto& positionals = line.Operands();
    if (positionals.size() != 1) throw UsageError{"expected one PLAN"};
    for (const OptionSpec& option : kPlanAddOptions)
        if (option.required && !line.Has(option.name)) throw UsageError{msg::OptionRequired(option.name)};
    const double top = *line.Decimal("--top");
    const double left = *line.Decimal("--left");
    const double bottom = *line.Decimal("--bottom");
    const double right = *line.Decimal("--right");
    const auto level = static_cast<int>(line.Integer("--level"));
    const std::uint8_t mapType = MapTypeValue(line.Text("--map-type"));

    const fs::path plan = mapview::PlanFileName(positionals[0]);
    std::vector<CompileRegion> regions;
    std::error_code ec;
    if (fs::exists(plan, ec)) mapview::LoadPlan(plan, regions); // a damaged plan stops here, untouched
    const CompileRegion region =
        mapview::MakeCompileRegion({top, left, bottom, right}, level, mapType, mapview::LayerName(mapType));
    regions.push_back(region);
    mapview::SavePlan(plan, regions);
    std::cout << plan.string() << ": region " << regions.size() << " added: " << region.caption << "\n";
    return kExitOk;
}

/// One region: its edges as the region edits show them, level, map type,
/// the texts of lbMapDim and lbTileCount, and last its caption.
std::string RegionLine(std::size_t index, const CompileRegion& r)
{
    std::string mapDim = "?";
    std::string tileCount = "?";
    try {
        const auto size = mapview::UpdateRegionSize({r.topLat, r.leftLon, r.bottomLat, r.rightLon}, r.level);
        mapDim = size.mapDimText;
        tileCount = size.tileCountText;
    } catch (const Error&) {
        // a level no selector offers: the size stays unknown
    }
    return std::to_string(index) + ": top=" + mapview::RegionEditText(r.topLat) +
           " left=" + mapview::RegionEditText(r.leftLon) + " bottom=" + mapview::RegionEditText(r.bottomLat) +
           " right=" + mapview::RegionEditText(r.rightLon) + " level=" + std::to_string(r.level) +
           " map-type=" + std::to_string(r.mapType) + " size=" + mapDim + " tiles=" + tileCount +
           " caption=" + r.caption + "\n";
}

int RunPlanList(const ParsedCommand& line)
{
    const auto& positionals = line.Operands();
    if (positionals.size() != 1) throw UsageError{"expected one PLAN"};
    std::vector<CompileRegion> regions;
    mapview::LoadPlan(positionals[0], regions);
    for (std::size_t i = 0; i < regions.size(); ++i) std::cout << RegionLine(i + 1, regions[i]);
    return kExitOk;
}

} // namespace

const Command& PlanAddCommand()
{
    static const Command command{
        .name = "plan",
        .action = "add",
        .summary = "Append a region to a plan file (.mapp; created when missing), as the Compile tab's \"+\" does: "
                   "its edges are clamped and rounded as the region fields show them.",
        .options = {std::begin(kPlanAddOptions), std::end(kPlanAddOptions)},
        .operands = {{"PLAN", OperandKind::Plan}},
        .run = RunPlanAdd,
    };
    return command;
}

const Command& PlanListCommand()
{
    static const Command command{
        .name = "plan",
        .action = "list",
        .summary = "List the regions of a plan file: edges, level, map type, size in pixels and tiles, caption.",
        .operands = {{"PLAN", OperandKind::Plan}},
        .run = RunPlanList,
    };
    return command;
}

} // namespace orvane::cli
