#pragma once

// The "Compile" tab without its widgets: the four region edits with their
// red state, the level, the two size captions, whether the last region
// marked on the map was valid, and the compile list behind "+", "-", the
// plan files and "Compile map...".
//
// The widget owns one and mirrors it:
//   selection notification of the view -> SelectionMade(edges); copy the
//       four EditText()s into the edits (without running their handlers)
//       and Selection() into the view's selection;
//   an edit's change -> SetEditText(edit, text); colour it red when
//       EditRed(edit); copy Selection() into the view's selection; repaint;
//   seLevel's change -> SetLevel(value); a returned text goes to the general
//       error message;
//   "+" -> Add(view's map type, cbMT's text); "-" -> Delete(selected row);
//   a click on the list -> Show(row), then the view's selection := the
//       result, selection shown, repaint;
//   plan loaded -> ReplaceRegions(regions); plan saved from Regions();
//   lbMapDim, lbTileCount, LBMapBlocks and ACompileMap's enabled state
//       from MapDimText(), TileCountText(), Captions() and CompileEnabled().
//
// Numbers in the edits are written with the user's decimal separator and
// read with it or with '.'.

#include "mapview/PlanFile.hpp"
#include "mapview/RegionSize.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::mapview {

/// The four region edits: edTL, edLL, edBL, edRL.
enum class RegionEdit { Top = 0, Left = 1, Bottom = 2, Right = 3 };

/// A message box's text and caption.
struct PageMessage {
    std::string text;
    std::string caption;
};

class CompilePageModel {
public:
    explicit CompilePageModel(char decimalSeparator = '.');

    // ---- the edits --------------------------------------------------------------
    const std::string& EditText(RegionEdit edit) const { return m_edits[Index(edit)].text; }
    /// The edit holds text that is not a decimal number.
    bool EditRed(RegionEdit edit) const { return m_edits[Index(edit)].red; }
    /// The user changed an edit. A number becomes that edge of Selection()
    /// and the size captions follow (once all four edits hold numbers); any
    /// other text turns this edit red and changes nothing else.
    void SetEditText(RegionEdit edit, std::string_view text);
    /// The edges the edits last gave (the view's selection edges).
    const RegionEdges& Selection() const { return m_selection; }

    // ---- the map --------------------------------------------------------------------
    /// The view reported a marked region: the edges are clamped (latitudes
    /// to 85, longitudes to 180) and written with five decimals, become
    /// Selection(), and the sizes follow. The region counts as valid until
    /// the next report when its clamped top differs from its bottom and its
    /// left from its right.
    void SelectionMade(const RegionEdges& selected);
    bool LastSelectionValid() const { return m_selectionValid; }

    // ---- level and sizes --------------------------------------------------------------
    std::int32_t Level() const { return m_level; }
    /// seLevel changed. With an edit that is not a number the sizes cannot
    /// be computed: its error text is returned (the level is still taken).
    std::optional<std::string> SetLevel(std::int32_t level);
    /// lbMapDim ("10000x?" at first, then e.g. "768x768") and lbTileCount
    /// ("a x b", then e.g. "9").
    const std::string& MapDimText() const { return m_mapDimText; }
    const std::string& TileCountText() const { return m_tileCountText; }

    // ---- the compile list ------------------------------------------------------------
    enum class AddStatus { Added, NoValidSelection, Refused };
    struct AddResult {
        AddStatus status = AddStatus::NoValidSelection;
        std::string error; // for Refused: the general error message
    };
    /// "+": adds the region of the edits at Level() with the view's map type
    /// and the layer's name, captioned "level/tiles:layer". Nothing happens
    /// unless the last region marked on the map was valid; an edit that is
    /// not a number, or edges without extent, refuse with an error text.
    AddResult Add(std::uint8_t mapType, std::string_view layerName);

    /// "-" with list row `selected` (nullopt: no row selected). Without a
    /// row, returns the message to show ("Select region in list to delete",
    /// caption "Information") and removes nothing.
    std::optional<PageMessage> Delete(std::optional<std::size_t> selected);

    /// A click on list row `index`: its edges go into the edits and
    /// Selection(), the sizes follow, and the edges are returned for the
    /// view. Level and layer of the entry are not applied; the validity of
    /// the last marked region does not change. nullopt for a row the list
    /// does not have.
    std::optional<RegionEdges> Show(std::size_t index);

    /// A plan was loaded: the list becomes its regions.
    void ReplaceRegions(std::vector<CompileRegion> regions) { m_regions = std::move(regions); }
    std::span<const CompileRegion> Regions() const { return m_regions; }
    std::vector<std::string> Captions() const;
    /// "Compile map..." is enabled exactly when the list is not empty.
    bool CompileEnabled() const { return !m_regions.empty(); }

    /// An edit's text read as a number: the user's separator or '.' as the
    /// decimal point, blanks around it ignored.
    std::optional<double> ParseEditNumber(std::string_view text) const;

private:
    struct Edit {
        std::string text;
        bool red = false;
    };
    static std::size_t Index(RegionEdit edit) { return static_cast<std::size_t>(edit); }
    static double& EdgeOf(RegionEdges& edges, RegionEdit edit);

    /// Edges of the four edits when all of them hold numbers; otherwise the
    /// error text of the first that does not.
    std::optional<RegionEdges> ParsedEdits(std::string* error) const;
    /// Recomputes the size captions from the edits; the error text when an
    /// edit is not a number or the level is out of range.
    std::optional<std::string> UpdateSizes();
    void WriteEdits(const RegionEdges& edges);

    char m_decimalSeparator;
    std::array<Edit, 4> m_edits;
    RegionEdges m_selection;
    bool m_selectionValid = false;
    std::int32_t m_level = 10;
    std::string m_mapDimText;
    std::string m_tileCountText;
    std::vector<CompileRegion> m_regions;
};

} // namespace orvane::mapview
