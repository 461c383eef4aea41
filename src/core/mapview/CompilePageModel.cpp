/*
 * Keeps the Compile tab's state apart from its widgets: the four edit texts with their red flags,
 * the selection edges, the level, the two size captions and the compile list. Edits are read with
 * the user's separator turned into '.'. Whenever edges or the level change, UpdateSizes parses all
 * four edits again and asks UpdateRegionSize for the captions. The captions stay as they were when
 * an edit is not a number or that call throws. Add runs UpdateSizes first, so a region is only
 * made from four edits that parse.
 */
#include "mapview/CompilePageModel.hpp"

#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <algorithm>

namespace orvane::mapview {

CompilePageModel::CompilePageModel(char decimalSeparator)
    : m_decimalSeparator(decimalSeparator), m_mapDimText(msg::kMapDimInitial), m_tileCountText(msg::kTileCountInitial)
{
    for (Edit& edit : m_edits) edit.text = msg::kRegionEditInitial;
}

double& CompilePageModel::EdgeOf(RegionEdges& edges, RegionEdit edit)
{
    switch (edit) {
    case RegionEdit::Top: return edges.topLat;
    case RegionEdit::Left: return edges.leftLon;
    case RegionEdit::Bottom: return edges.bottomLat;
    // Right breaks out so that the return after the switch serves it and any value outside the
    // four enumerators, so every path yields a reference.
    case RegionEdit::Right: break;
    }
    return edges.rightLon;
}

std::optional<double> CompilePageModel::ParseEditNumber(std::string_view text) const
{
    std::string normal(text);
    // With ',' as the separator, "12,5" becomes "12.5" and a typed "12.5" stays as it is, so
    // either form reads.
    if (m_decimalSeparator != '.') std::replace(normal.begin(), normal.end(), m_decimalSeparator, '.');
    return ParseDouble(normal);
}

std::optional<RegionEdges> CompilePageModel::ParsedEdits(std::string* error) const
{
    RegionEdges edges;
    // The loop's order decides which error is reported when several edits fail: the first of Top,
    // Left, Bottom, Right.
    for (const RegionEdit edit : {RegionEdit::Top, RegionEdit::Left, RegionEdit::Bottom, RegionEdit::Right}) {
        const auto value = ParseEditNumber(EditText(edit));
        if (!value) {
            if (error != nullptr) *error = msg::NotAFloatingPointValue(EditText(edit));
            return std::nullopt;
        }
        EdgeOf(edges, edit) = *value;
    }
    return edges;
}

std::optional<std::string> CompilePageModel::UpdateSizes()
{
    std::string error;
    const auto edges = ParsedEdits(&error);
    if (!edges) return error;
    try {
        // Both captions are assigned only after this returns, so an Error thrown here leaves both
        // unchanged and becomes the returned text.
        const RegionSize size = UpdateRegionSize(*edges, m_level);
        m_mapDimText = size.mapDimText;
        m_tileCountText = size.tileCountText;
    } catch (const Error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void CompilePageModel::SetEditText(RegionEdit edit, std::string_view text)
{
    Edit& e = m_edits[Index(edit)];
    e.text = std::string(text);
    const auto value = ParseEditNumber(text);
    // Only the edit's own text decides its colour: another edit that is not
    // a number keeps the sizes from being computed, but is red itself.
    e.red = !value.has_value();
    if (!value) return;
    EdgeOf(m_selection, edit) = *value;
    // The returned error is dropped: another edit that is not a number shows only through its own
    // red state.
    UpdateSizes();
}

void CompilePageModel::WriteEdits(const RegionEdges& edges)
{
    // As if typed: each text goes through the edit's own handling.
    RegionEdges values = edges;
    for (const RegionEdit edit : {RegionEdit::Top, RegionEdit::Left, RegionEdit::Bottom, RegionEdit::Right}) {
        Edit& e = m_edits[Index(edit)];
        // The formatted text is parsed back, so m_selection holds the rounded value the edit
        // shows, not the exact edge passed in.
        e.text = FormatFixed(EdgeOf(values, edit), 5, 1, m_decimalSeparator);
        const auto value = ParseEditNumber(e.text);
        e.red = !value.has_value();
        if (value) EdgeOf(m_selection, edit) = *value;
    }
}

void CompilePageModel::SelectionMade(const RegionEdges& selected)
{
    const RegionEdges edges = FillRegionEdits(selected);
    WriteEdits(edges);
    // Validity is judged on the clamped edges, so a region lying wholly east of 180 clamps to
    // equal left and right and counts as invalid.
    m_selectionValid = HasExtent(edges);
    UpdateSizes();
}

std::optional<std::string> CompilePageModel::SetLevel(std::int32_t level)
{
    // The level is stored before the sizes are computed, so it is kept even when an error text
    // comes back.
    m_level = level;
    return UpdateSizes();
}

CompilePageModel::AddResult CompilePageModel::Add(std::uint8_t mapType, std::string_view layerName)
{
    // A non-number edit is refused before validity is checked, so the user sees its error even
    // without a valid selection.
    if (auto error = UpdateSizes()) return {AddStatus::Refused, std::move(*error)};
    if (!m_selectionValid) return {AddStatus::NoValidSelection, {}};
    const auto edges = ParsedEdits(nullptr); // all four are numbers: the sizes were computed
    try {
        m_regions.push_back(MakeCompileRegion(*edges, m_level, mapType, layerName));
    } catch (const Error& e) {
        return {AddStatus::Refused, e.what()};
    }
    return {AddStatus::Added, {}};
}

std::optional<PageMessage> CompilePageModel::Delete(std::optional<std::size_t> selected)
{
    if (!selected || *selected >= m_regions.size())
        return PageMessage{std::string(msg::kSelectRegionToDelete), std::string(msg::kSelectRegionToDeleteCaption)};
    m_regions.erase(m_regions.begin() + static_cast<std::ptrdiff_t>(*selected));
    return std::nullopt;
}

std::optional<RegionEdges> CompilePageModel::Show(std::size_t index)
{
    if (index >= m_regions.size()) return std::nullopt;
    const CompileRegion& region = m_regions[index];
    // The returned m_selection holds the edges as parsed back from the five-decimal texts, not the
    // region's stored values.
    WriteEdits(RegionEdges{region.topLat, region.leftLon, region.bottomLat, region.rightLon});
    UpdateSizes();
    return m_selection;
}

std::vector<std::string> CompilePageModel::Captions() const
{
    std::vector<std::string> captions;
    captions.reserve(m_regions.size());
    // The captions keep the list's order, so row i here is index i for Delete and Show.
    for (const CompileRegion& region : m_regions) captions.push_back(region.caption);
    return captions;
}

} // namespace orvane::mapview
