/*
 * A tab for collecting map regions into a compile list and compiling them. It mirrors a
 * CompilePageModel. Every edit, level change, map selection or list action goes into the model
 * first; the Show methods then copy the model's texts, colours, sizes and list back into the
 * widgets, and the selection is passed to the map view model with a repaint request. Compiling
 * hands a copy of the regions to the session, which runs it after any job already queued, and
 * reports back through a callback guarded against the tab's destruction. The compile button is
 * enabled only while the model allows compiling and no session job runs.
 */
#include "mappage/CompileTab.hpp"

#include "mapview/MapViewModel.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "util/msg/MapControls.hpp"
#include "widgets/Named.hpp"
#include "widgets/Prompts.hpp"

#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvane::gui {

namespace {

using mapview::RegionEdit;

// The four edits in the order the loops visit them. m_edits is indexed by each value's integer, so
// the four values must cast to valid, distinct slots.
constexpr RegionEdit kEdits[] = {RegionEdit::Top, RegionEdit::Left, RegionEdit::Bottom, RegionEdit::Right};

// A tool button with its object name and hint; the text may be empty for a button that shows only
// an icon.
QToolButton* MakeToolButton(const QString& text, std::string_view hint, const char* name, QWidget* parent)
{
    auto* button = Named(new QToolButton(parent), name, hint);
    button->setText(text);
    return button;
}

QLabel* MakeLabel(std::string_view text, QWidget* parent)
{
    // A plain label whose caption passes through the translation before it is shown.
    return new QLabel(Translated(text), parent);
}

} // namespace

CompileTab::CompileTab(EditorSession& session, mapview::MapViewModel& view, Prompts& prompts,
                       std::function<QString()> layerName, QWidget* parent)
    : QWidget(parent), m_session(session), m_view(view), m_prompts(prompts), m_layerName(std::move(layerName)),
      m_model(UserDecimalSeparator())
{
    setObjectName(QStringLiteral("compileTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* header = Named(new QLabel(Translated(msg::kRegionBoundariesCaption), this), "regionBoundariesHeader");
    QFont headerFont = header->font();
    headerFont.setBold(true);
    header->setFont(headerFont);
    header->setAlignment(Qt::AlignHCenter);
    header->setWordWrap(true);
    layout->addWidget(header);
    // makeCorner writes its two new edits into m_edits through references. The two calls below
    // fill the top, left, bottom and right slots, which is every slot kEdits walks.
    auto makeCorner = [&](std::string_view caption, const char* groupName, RegionEdit lat, const char* latName,
                          RegionEdit lon, const char* lonName) {
        auto* group = Named(new QGroupBox(Translated(caption), this), groupName);
        auto* form = new QFormLayout(group);
        QLineEdit*& latEdit = m_edits[static_cast<int>(lat)];
        QLineEdit*& lonEdit = m_edits[static_cast<int>(lon)];
        latEdit = Named(new QLineEdit(group), latName, msg::kLatHint);
        lonEdit = Named(new QLineEdit(group), lonName, msg::kLonHint);
        form->addRow(MakeLabel(msg::kLatCaption, group), latEdit);
        form->addRow(MakeLabel(msg::kLonCaption, group), lonEdit);
        layout->addWidget(group);
    };
    makeCorner(msg::kTopLeftCornerCaption, "topLeftGroup", RegionEdit::Top, "topLatEdit", RegionEdit::Left,
               "leftLonEdit");
    makeCorner(msg::kBottomRightCornerCaption, "bottomRightGroup", RegionEdit::Bottom, "bottomLatEdit",
               RegionEdit::Right, "rightLonEdit");
    auto* setOnMapButton =
        Named(new QPushButton(Translated(msg::kSetOnMapCaption), this), "setOnMapButton", msg::kSetOnMapHint);
    layout->addWidget(setOnMapButton);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->addWidget(MakeLabel(msg::kMapZoomCaption, this));
    m_levelSpin = Named(new QSpinBox(this), "compileLevelSpin", msg::kMapZoomHint);
    m_levelSpin->setRange(mapview::kMinViewLevel, mapview::kMaxViewLevel);
    // The spin starts at 10, and the model may hold another level; the check at the end of the
    // constructor brings the two into line.
    m_levelSpin->setValue(10);
    zoomRow->addWidget(m_levelSpin);
    layout->addLayout(zoomRow);
    layout->addWidget(MakeLabel(msg::kMapDimensionCaption, this));
    m_mapDimensionLabel = Named(new QLabel(FromUtf8(msg::kMapDimInitial), this), "mapDimensionLabel");
    layout->addWidget(m_mapDimensionLabel);
    layout->addWidget(MakeLabel(msg::kTileCountCaption, this));
    m_tileCountLabel = Named(new QLabel(FromUtf8(msg::kTileCountInitial), this), "tileCountLabel");
    layout->addWidget(m_tileCountLabel);
    auto* listButtons = new QHBoxLayout;
    QToolButton* addRegionButton =
        MakeToolButton(Translated(msg::kAddRegionCaption), msg::kAddRegionHint, "addRegionButton", this);
    QToolButton* deleteRegionButton =
        MakeToolButton(Translated(msg::kDeleteRegionCaption), msg::kDeleteRegionHint, "deleteRegionButton", this);
    // Save and open carry no text, only the style's standard icons; their accessible names below
    // give them words.
    QToolButton* savePlanButton = MakeToolButton({}, msg::kSavePlanHint, "savePlanButton", this);
    savePlanButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    QToolButton* openPlanButton = MakeToolButton({}, msg::kOpenPlanHint, "openPlanButton", this);
    openPlanButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    for (QToolButton* b : {addRegionButton, deleteRegionButton, savePlanButton, openPlanButton})
        listButtons->addWidget(b);
    listButtons->addStretch(1);
    layout->addLayout(listButtons);
    m_list = Named(new QListWidget(this), "compileList", msg::kCompileListHint);
    layout->addWidget(m_list, 1);
    m_compileButton =
        Named(new QPushButton(Translated(msg::kCompileMapCaption), this), "compileMapButton", msg::kCompileMapHint);
    m_compileButton->setEnabled(false); // enabled while the compile list is not empty
    // The caption above its choice: beside it, it would be cut at the
    // tab's width.
    QLabel* refreshLabel = MakeLabel(msg::kRefreshOlderCaption, this);
    refreshLabel->setWordWrap(true);
    layout->addWidget(refreshLabel);
    m_refreshDaysSpin = Named(new QSpinBox(this), "refreshDaysSpin", msg::kRefreshOlderHint);
    // Value 0 shows the "never" text instead of a number; CompileMap treats 0 as no refresh age.
    m_refreshDaysSpin->setRange(0, mapview::kMaxRefreshOlderThanDays);
    m_refreshDaysSpin->setSpecialValueText(Translated(msg::kRefreshOlderNever));
    m_refreshDaysSpin->setSuffix(Translated(msg::kRefreshOlderSuffix));
    refreshLabel->setBuddy(m_refreshDaysSpin);
    layout->addWidget(m_refreshDaysSpin);
    layout->addWidget(m_compileButton);

    // Names a screen reader speaks where a control shows a sign, an icon or
    // a caption shared with its neighbour.
    EditOf(RegionEdit::Top)->setAccessibleName(tr("Top edge latitude"));
    EditOf(RegionEdit::Left)->setAccessibleName(tr("Left edge longitude"));
    EditOf(RegionEdit::Bottom)->setAccessibleName(tr("Bottom edge latitude"));
    EditOf(RegionEdit::Right)->setAccessibleName(tr("Right edge longitude"));
    m_levelSpin->setAccessibleName(Translated(msg::kMapZoomCaption));
    addRegionButton->setAccessibleName(tr("Add the region to the compile list"));
    deleteRegionButton->setAccessibleName(tr("Delete the selected region"));
    savePlanButton->setAccessibleName(tr("Save the compile list"));
    openPlanButton->setAccessibleName(tr("Load a compile list"));
    m_list->setAccessibleName(tr("Compile list"));

    // Each edit forwards its text together with its own RegionEdit. ShowEdits blocks these signals
    // while it writes, so text written from the model does not loop back into EditChanged.
    for (const RegionEdit edit : kEdits)
        connect(EditOf(edit), &QLineEdit::textChanged, this,
                [this, edit](const QString& text) { EditChanged(edit, text); });
    connect(m_levelSpin, &QSpinBox::valueChanged, this, &CompileTab::LevelChanged);
    connect(setOnMapButton, &QPushButton::clicked, this, &CompileTab::MarkRegionRequested);
    connect(addRegionButton, &QToolButton::clicked, this, &CompileTab::AddRegion);
    connect(deleteRegionButton, &QToolButton::clicked, this, &CompileTab::DeleteRegion);
    connect(savePlanButton, &QToolButton::clicked, this, &CompileTab::SavePlan);
    connect(openPlanButton, &QToolButton::clicked, this, &CompileTab::LoadPlan);
    // A click, or the keyboard moving the selection, shows the entry's region.
    connect(m_list, &QListWidget::itemClicked, this, &CompileTab::ShowRegion);
    // Clearing and refilling the list moves the current row. m_fillingList keeps those moves from
    // selecting regions on the map while ShowList runs.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && !m_fillingList) ShowRegion();
    });
    connect(m_compileButton, &QPushButton::clicked, this, &CompileTab::CompileMap);
    // No compile starts while another job of the window runs.
    connect(&m_session, &EditorSession::JobRunningChanged, this, &CompileTab::ShowCompileButton);

    // The size captions keep their first texts until something is entered.
    if (m_levelSpin->value() != m_model.Level()) m_model.SetLevel(m_levelSpin->value());
    // The first sync, after every widget exists and every signal is connected.
    ShowEdits();
    ShowSizes();
    ShowList();
}

QLineEdit* CompileTab::EditOf(RegionEdit edit) const
{
    // Indexed by the enum's integer value, matching the slots makeCorner filled.
    return m_edits[static_cast<int>(edit)];
}

// ---- mirroring the model ----------------------------------------------------------------

void CompileTab::ShowEdits()
{
    for (const RegionEdit edit : kEdits) {
        QLineEdit* field = EditOf(edit);
        const QString text = FromUtf8(m_model.EditText(edit));
        // The text is rewritten only when it differs, so the field being typed into is not reset
        // to the same text. The blocker keeps textChanged from calling EditChanged again.
        if (field->text() != text) {
            const QSignalBlocker block(field);
            field->setText(text);
        }
        // The palette is rebuilt from the tab's own on every pass, so a field the model no longer
        // marks loses its red base.
        QPalette palette = this->palette();
        if (m_model.EditRed(edit)) palette.setColor(QPalette::Base, QColor(255, 0, 0));
        field->setPalette(palette);
    }
}

void CompileTab::ShowSizes()
{
    m_mapDimensionLabel->setText(FromUtf8(m_model.MapDimText()));
    m_tileCountLabel->setText(FromUtf8(m_model.TileCountText()));
}

void CompileTab::ShowList()
{
    // The flag holds for the clear and the refill, the span in which the current row changes
    // without the user.
    m_fillingList = true;
    m_list->clear();
    for (const std::string& caption : m_model.Captions()) m_list->addItem(FromUtf8(caption));
    m_fillingList = false;
    // The list may have become empty or non-empty, so the button follows it.
    ShowCompileButton();
}

void CompileTab::ShowCompileButton()
{
    // Both conditions at once: an allowed compile and no running job in the session.
    m_compileButton->setEnabled(m_model.CompileEnabled() && !m_session.JobRunning());
}

void CompileTab::ShowError(const QString& text)
{
    m_prompts.Message(window(), text, FromUtf8(msg::kApplicationName), PromptIcon::Error, PromptButtons::Ok);
}

// ---- the edits, the level and the map ------------------------------------------------------

void CompileTab::EditChanged(RegionEdit edit, const QString& text)
{
    // The model takes the text first; the edits are then reshown, since the model decides each
    // field's text and colour. After that come the sizes, the selection for the map and a repaint.
    m_model.SetEditText(edit, text.toStdString());
    ShowEdits();
    ShowSizes();
    m_view.SetSelection(m_model.Selection());
    emit RepaintRequested();
}

void CompileTab::LevelChanged(int level)
{
    // SetLevel returns an optional error text; the sizes are refreshed whether or not the level
    // was accepted.
    const auto error = m_model.SetLevel(level);
    ShowSizes();
    if (error) ShowError(FromUtf8(*error));
}

void CompileTab::SelectionMade(const mapview::RegionEdges& edges)
{
    // The edges drawn on the map go to the model, which fills the edits and sizes from them.
    m_model.SelectionMade(edges);
    ShowEdits();
    ShowSizes();
    m_view.SetSelection(m_model.Selection());
    emit RepaintRequested();
}

// ---- the compile list ----------------------------------------------------------------------

void CompileTab::AddRegion()
{
    // The map type is narrowed to one byte for the region. Without a layer name callback the layer
    // name is empty.
    const auto result =
        m_model.Add(static_cast<std::uint8_t>(m_view.GetMapType()), m_layerName ? m_layerName().toStdString() : "");
    // Sizes are refreshed before the status check, so they are updated even when the region is
    // refused.
    ShowSizes();
    // A refused region leaves the list as it was and shows the model's error text.
    if (result.status == mapview::CompilePageModel::AddStatus::Refused) return ShowError(FromUtf8(result.error));
    ShowList();
}

void CompileTab::DeleteRegion()
{
    const QListWidgetItem* current = m_list->currentItem();
    std::optional<std::size_t> selected;
    // Only a current item that is also selected counts; otherwise nullopt reaches the model, which
    // may answer with a message.
    if (current != nullptr && current->isSelected()) selected = static_cast<std::size_t>(m_list->row(current));
    // A message from the model means nothing was deleted; it is shown as information and the list
    // is not redrawn.
    if (const auto message = m_model.Delete(selected))
        return static_cast<void>(m_prompts.Message(window(), FromUtf8(message->text), FromUtf8(message->caption),
                                                   PromptIcon::Information, PromptButtons::Ok));
    ShowList();
}

void CompileTab::ShowRegion()
{
    const int row = m_list->currentRow();
    if (row < 0) return;
    // Show may return no edges for the row, and then nothing on the tab or the map changes.
    const auto edges = m_model.Show(static_cast<std::size_t>(row));
    if (!edges) return;
    ShowEdits();
    ShowSizes();
    m_view.SetSelection(*edges);
    // The selection is also made visible, since the entry's region is shown even when no selection
    // was on the map.
    m_view.SetSelectionShown(true);
    emit RepaintRequested();
}

void CompileTab::SavePlan()
{
    const QString chosen =
        m_prompts.SaveFile(window(), FromUtf8(msg::kSavePlanTitle), FromUtf8(msg::kPlanFilter), m_lastPlanFile);
    // An empty answer means the dialog was cancelled.
    if (chosen.isEmpty()) return;
    try {
        // The path SavePlan returns becomes the starting point of the next plan dialog; a failed
        // save keeps the previous one.
        m_lastPlanFile = PathText(mapview::SavePlan(PathOf(chosen), m_model.Regions()));
    } catch (const Error& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void CompileTab::LoadPlan()
{
    const QString chosen =
        m_prompts.OpenFile(window(), FromUtf8(msg::kOpenPlanTitle), FromUtf8(msg::kPlanFilter), m_lastPlanFile);
    if (chosen.isEmpty()) return;
    // Stored before loading, so the next dialog starts at this file even when the load fails.
    m_lastPlanFile = chosen;
    // LoadPlan fills a copy of the current regions, so a failed load leaves the model's list
    // untouched.
    std::vector<mapview::CompileRegion> regions(m_model.Regions().begin(), m_model.Regions().end());
    try {
        mapview::LoadPlan(PathOf(chosen), regions);
    } catch (const Error& e) {
        return ShowError(QString::fromUtf8(e.what()));
    }
    m_model.ReplaceRegions(std::move(regions));
    ShowList();
}

// ---- compiling -----------------------------------------------------------------------------

void CompileTab::CompileMap()
{
    // Checked again here because the dialog can be reached while a job runs or the list is empty,
    // not only through an enabled button.
    if (m_session.JobRunning() || !m_model.CompileEnabled()) return;
    const QString package = m_prompts.SaveFile(window(), FromUtf8(msg::kExportMapTitle),
                                               FromUtf8(msg::kExportMapOrMBTilesFilter), m_lastPackageFile);
    if (package.isEmpty()) return;
    m_lastPackageFile = package;
    mapview::CompileOptions options;
    // With 0 days ("never") the options keep their default refresh age.
    if (m_refreshDaysSpin->value() > 0)
        options.refreshOlderThan = mapview::RefreshAgeOfDays(m_refreshDaysSpin->value());
    // The regions as they are now; a job that began during the dialog runs
    // first, and this one waits for its turn.
    m_session.CompileRegions(
        std::vector<mapview::CompileRegion>(m_model.Regions().begin(), m_model.Regions().end()), package, options,
        [tab = QPointer<CompileTab>(this)](JobEnd end, const QString& errorText, const mapview::CompileResult& result) {
            // QPointer turns null when the tab is destroyed before the job ends, and then the
            // callback does nothing.
            if (tab) tab->CompileEnded(end, errorText, result);
        });
}

void CompileTab::CompileEnded(JobEnd end, const QString& errorText, const mapview::CompileResult& result)
{
    // The list is redrawn at every end, which also enables the button again now that the job is
    // over.
    ShowList();
    // Only a failure or a success that wrote output shows a prompt; any other end shows nothing.
    if (end == JobEnd::Failed) ShowError(errorText);
    else if (end == JobEnd::Succeeded && result.written) {
        // The folder of what was written: the package's files or the MBTiles file.
        const std::vector<std::filesystem::path> written = result.output.Files();
        // The folder of the first written file is opened on the desktop; with no files listed only
        // the message appears.
        if (!written.empty())
            m_prompts.OpenWithDesktop(QUrl::fromLocalFile(QFileInfo(PathText(written.front())).absolutePath()));
        m_prompts.Message(window(), FromUtf8(result.message), FromUtf8(msg::kMapReadyCaption), PromptIcon::Information,
                          PromptButtons::Ok);
    }
    // Emitted for every end, whether the compile failed, succeeded or did neither.
    emit CompileFinished();
}

} // namespace orvane::gui
