/*
 * Builds the converter tab: a toolbar filled from outside, a bar with the two offset fields, and a
 * stacked area that switches between the settings page and the progress page. The controls are
 * bound to the editor session, so a change in a control or in the session shows in the other. The
 * session's job signals switch the pages and feed the progress labels and bar. The quality preview
 * re-encodes a bundled sample tile whenever the quality slider or the grayscale switch changes. An
 * event filter limits what can be typed into the offset fields, and a drop is passed on only when
 * it names a map and no job runs.
 */
#include "converter/ConverterPage.hpp"

#include "image/ImageCodecs.hpp"
#include "session/EditorSession.hpp"
#include "session/Texts.hpp"
#include "shell/DroppedFiles.hpp"
#include "shell/UserSettings.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "widgets/SettingBindings.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace orvane::gui {

namespace {

// Side in pixels of the sample tile and of both preview pictures; the RGB copy of the tile is
// therefore 256 * 256 * 3 = 196608 bytes.
constexpr int kTileSide = 256;

// The object name is set only when one is given; the text goes through Translated and then
// DisplayText.
QLabel* MakeLabel(std::string_view text, QWidget* parent, const char* name = nullptr)
{
    auto* label = new QLabel(DisplayText(Translated(text)), parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel* MakeBoldLabel(std::string_view text, QWidget* parent, const char* name = nullptr)
{
    // The label's current font is copied and changed, because setFont replaces the whole font.
    QLabel* label = MakeLabel(text, parent, name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QCheckBox* MakeCheck(std::string_view caption, std::string_view hint, const char* name, QWidget* parent)
{
    // The caption is translated, and the hint becomes the tooltip through ToolTipOf.
    auto* check = new QCheckBox(Translated(caption), parent);
    check->setObjectName(QString::fromLatin1(name));
    check->setToolTip(ToolTipOf(hint));
    return check;
}

/// A coloured bar under a slider marking the part [from, to] of its range
/// [min, max], with a hint.
QFrame* MakeRangeMark(const QColor& colour, std::string_view hint, const char* name, QWidget* parent)
{
    auto* mark = new QFrame(parent);
    mark->setObjectName(QString::fromLatin1(name));
    mark->setFixedHeight(4);
    // Without autoFillBackground the palette's Window colour is not painted for this frame, and
    // the 4-pixel bar would not show.
    mark->setAutoFillBackground(true);
    QPalette palette = mark->palette();
    palette.setColor(QPalette::Window, colour);
    mark->setPalette(palette);
    mark->setToolTip(ToolTipOf(hint));
    return mark;
}

/// A row of marks below a slider of range [min, max]: each mark covers
/// [from, to] and the rest stays empty.
struct MarkSpan {
    int from;
    int to;
    QFrame* mark;
};
// Each piece's stretch factor is its width in slider units, so the marks line up in proportion.
// For a range [0, 100] with one span [20, 50], the row gets stretch 20, the mark with stretch 30,
// then stretch 50. Spans must be given in ascending, non-overlapping order: a span that starts
// before the end of the last one gets no stretch in front of it.
QWidget* MakeMarkRow(int min, int max, std::initializer_list<MarkSpan> spans, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    // The slider value where the last placed piece ended, and so where the next gap starts.
    int at = min;
    for (const MarkSpan& span : spans) {
        if (span.from > at) layout->addStretch(span.from - at);
        layout->addWidget(span.mark, span.to - span.from);
        at = span.to;
    }
    // The rest of the range after the last mark stays empty.
    if (max > at) layout->addStretch(max - at);
    return row;
}

QLabel* MakePicture(const char* name, QWidget* parent)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString::fromLatin1(name));
    // The fixed size matches the scaled sample tile, so the original and the compressed tile show
    // at the same size.
    picture->setFixedSize(kTileSide, kTileSide);
    picture->setFrameShape(QFrame::Box);
    picture->setAlignment(Qt::AlignCenter);
    return picture;
}

} // namespace

// The sample tile must be loaded before MakeSettingsPage runs, because that page shows it as the
// original tile.
ConverterPage::ConverterPage(EditorSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("converterPage"));
    setAcceptDrops(true);
    // Converted to RGB888 and stretched to exactly 256 x 256, ignoring its aspect, so that
    // UpdateQualityPreview can copy 768 bytes per row. If the resource cannot be loaded the image
    // is null, and the preview returns early.
    m_sampleTile = QImage(QStringLiteral(":/orvane/sample-tile.jpg"))
                       .convertToFormat(QImage::Format_RGB888)
                       .scaled(kTileSide, kTileSide);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Filled from outside through AddToolBarAction, AddToolBarWidget and AddToolBarSeparator.
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("converterToolBar"));
    m_toolBar->setIconSize(QSize(24, 24));
    layout->addWidget(m_toolBar);
    // MakeOffsetBar fills m_offsetEdits, which BindControls uses below.
    layout->addWidget(MakeOffsetBar());

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("converterPages"));
    // Both pages create the widgets that BindControls and the connections below use, so they are
    // built first.
    m_settingsPage = MakeSettingsPage();
    m_progressPage = MakeProgressPage();
    m_pages->addWidget(m_settingsPage);
    m_pages->addWidget(m_progressPage);
    layout->addWidget(m_pages, 1);

    // The progress page is laid out now, so that a run shows it at once.
    m_progressPage->ensurePolished();

    // Runs only after all controls exist, since it reads and connects every one of them.
    BindControls();
    connect(m_qualitySlider, &QSlider::valueChanged, this, &ConverterPage::UpdateQualityPreview);
    connect(m_grayscaleCheck, &QCheckBox::toggled, this, &ConverterPage::UpdateQualityPreview);
    // ShowProgressPage itself ignores jobs that are not conversions.
    connect(&m_session, &EditorSession::JobStarted, this, &ConverterPage::ShowProgressPage);
    // Back to the settings page as soon as no job runs, before the end is
    // shown.
    connect(&m_session, &EditorSession::JobRunningChanged, this, [this](bool running) {
        // Only the change to not running acts here; the switch to the progress page comes from
        // JobStarted, which also tells the job's kind.
        if (!running) m_pages->setCurrentWidget(m_settingsPage);
    });
    // The session's datum and label texts go straight into the labels of the progress page.
    connect(&m_session, &EditorSession::ConversionDatum, m_datumLabel, &QLabel::setText);
    connect(&m_session, &EditorSession::ConversionLabel, m_progressLabel, &QLabel::setText);
    connect(&m_session, &EditorSession::ConversionProgressed, this, &ConverterPage::ShowConversionProgress);
}

void ConverterPage::BindControls()
{
    using shell::Setting;
    // The sliders and the first four switches go through the shared binding helpers; the
    // temporary-tiles switch below is wired by hand.
    BindSlider(m_session, Setting::Quality, m_qualitySlider);
    BindSlider(m_session, Setting::MapLevels, m_levelsSlider);
    BindCheckBox(m_session, Setting::Gray, m_grayscaleCheck);
    BindCheckBox(m_session, Setting::Png, m_pngCheck);
    BindCheckBox(m_session, Setting::IgnoreBorder, m_ignoreBorderCheck);
    BindCheckBox(m_session, Setting::MakePause, m_pauseCheck);
    // The session's value is read once at start; after that the box writes to the session on each
    // toggle.
    m_leaveTmpCheck->setChecked(m_session.LeaveTemporaryTiles());
    connect(m_leaveTmpCheck, &QCheckBox::toggled, &m_session, &EditorSession::SetLeaveTemporaryTiles);

    // Shows the stored choice at start, then follows every later change of MapFit in the session.
    ShowMapFit();
    connect(&m_session, &EditorSession::SettingChanged, this, [this](Setting setting) {
        if (setting == Setting::MapFit) ShowMapFit();
    });
    connect(m_mapFitButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Only the button that becomes checked writes its id, so the unchecking of the previous
        // button does not store a second value.
        if (checked) m_session.SetInteger(Setting::MapFit, id);
    });

    // Both fields are handled alike; MakeOffsetBar stores the X field at index 0 and the Y field
    // at index 1, and the array is indexed by the enum's value.
    for (const Offset offset : {Offset::X, Offset::Y}) {
        QLineEdit* edit = m_offsetEdits[static_cast<int>(offset)];
        edit->setText(m_session.OffsetText(offset));
        connect(edit, &QLineEdit::textChanged, &m_session,
                [this, offset](const QString& text) { m_session.SetOffsetText(offset, text); });
        connect(&m_session, &EditorSession::OffsetChanged, edit, [this, offset, edit](Offset changed) {
            // Rewriting only when the text differs keeps the session's echo of the user's own
            // typing from resetting the field and its cursor.
            if (changed == offset && edit->text() != m_session.OffsetText(offset))
                edit->setText(m_session.OffsetText(offset));
        });
    }
}

void ConverterPage::ShowMapFit()
{
    // The ids of the buttons are 0 to 2, as given in MakeSettingsPage.
    const int item = m_session.Integer(shell::Setting::MapFit);
    // button() gives null for an id not in the group; then every button is unchecked below.
    if (QAbstractButton* button = m_mapFitButtons->button(item)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it for a moment.
    if (QAbstractButton* checked = m_mapFitButtons->checkedButton()) {
        m_mapFitButtons->setExclusive(false);
        // The unchecking emits idToggled with checked false, which the handler in BindControls
        // ignores.
        checked->setChecked(false);
        m_mapFitButtons->setExclusive(true);
    }
}

void ConverterPage::AddToolBarAction(QAction* action)
{
    // The page's toolbar only holds what the caller adds; the page adds nothing to it itself.
    m_toolBar->addAction(action);
}

void ConverterPage::AddToolBarWidget(QWidget* widget)
{
    m_toolBar->addWidget(widget);
}

void ConverterPage::AddToolBarSeparator()
{
    m_toolBar->addSeparator();
}

QWidget* ConverterPage::MakeOffsetBar()
{
    // A strip with the dX and dY fields, a divider between them and a note with a hint; the labels
    // and fields are drawn in red.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("offsetBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);

    QPalette red = bar->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Text, Qt::red);
    // One filter object serves both fields; it is parented to the page, which owns it.
    auto* keyFilter = new OffsetKeyFilter(this);
    auto makeField = [&](std::string_view caption, const char* labelName, const char* editName) {
        QLabel* label = MakeLabel(caption, bar, labelName);
        label->setPalette(red);
        // Starts at "0"; BindControls then replaces the text with the session's offset.
        auto* edit = new QLineEdit(QStringLiteral("0"), bar);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setPalette(red);
        edit->setFixedWidth(60);
        edit->installEventFilter(keyFilter);
        row->addWidget(label);
        row->addWidget(edit);
        return edit;
    };
    m_offsetEdits[0] = makeField(msg::kOffsetXLabel, "offsetXLabel", "offsetXEdit");
    auto* divider = new QFrame(bar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    // 4 pixels of space, then a sunken vertical line, separate the X pair from the Y pair.
    row->addSpacing(4);
    row->addWidget(divider);
    m_offsetEdits[1] = makeField(msg::kOffsetYLabel, "offsetYLabel", "offsetYEdit");
    // The fields get accessible names of their own, since the red labels beside them are not set
    // as their buddies.
    m_offsetEdits[0]->setAccessibleName(tr("Horizontal correction dX"));
    m_offsetEdits[1]->setAccessibleName(tr("Vertical correction dY"));
    QLabel* note = MakeLabel(msg::kOffsetNote, bar, "offsetNote");
    note->setToolTip(ToolTipOf(msg::kOffsetNoteHint));
    row->addWidget(note);
    row->addStretch(1);
    return bar;
}

// Lays out a grid: column 0 holds quality in rows 0 to 3 and levels in rows 4 to 7, columns 1 and
// 2 hold the switches and the map fit choice across rows 0 to 7, and row 8 holds the two tile
// pictures across all three columns.
QWidget* ConverterPage::MakeSettingsPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settingsPage"));
    auto* pageLayout = new QVBoxLayout(page);
    auto* group = new QGroupBox(Translated(msg::kSettingsGroupCaption), page);
    group->setObjectName(QStringLiteral("settingsGroup"));
    pageLayout->addWidget(group);
    auto* grid = new QGridLayout(group);

    // JPEG quality.
    auto* qualityRow = new QHBoxLayout;
    QLabel* qualityCaption = MakeLabel(msg::kJpegCompressionLabel, group, "qualityCaption");
    qualityRow->addWidget(qualityCaption);
    // Placeholder text; UpdateQualityPreview writes the slider's value here.
    m_qualityNumberLabel = MakeBoldLabel("30", group, "qualityNumberLabel");
    qualityRow->addWidget(m_qualityNumberLabel);
    qualityRow->addStretch(1);
    grid->addLayout(qualityRow, 0, 0);

    // The mark row below is scaled to the range in the setting's rule; the slider's own range is
    // not set on this page.
    const shell::IntRange qualityRange = shell::RuleOf(shell::Setting::Quality).range;
    m_qualitySlider = new QSlider(Qt::Horizontal, group);
    m_qualitySlider->setObjectName(QStringLiteral("qualitySlider"));
    m_qualitySlider->setTickPosition(QSlider::TicksBelow);
    m_qualitySlider->setTickInterval(10);
    m_qualitySlider->setToolTip(ToolTipOf(msg::kQualityHint));
    qualityCaption->setBuddy(m_qualitySlider);
    grid->addWidget(m_qualitySlider, 1, 0);
    // Marks the values 20 to 50 of the quality range as recommended, in green.
    grid->addWidget(
        MakeMarkRow(
            qualityRange.min, qualityRange.max,
            {{20, 50, MakeRangeMark(QColor(0, 160, 0), msg::kRecommendedRangeHint, "qualityRecommendedMark", group)}},
            group),
        2, 0);
    auto* qualityEnds = new QHBoxLayout;
    qualityEnds->addWidget(MakeLabel(msg::kQualityLowEnd, group, "qualityLowEnd"));
    qualityEnds->addStretch(1);
    qualityEnds->addWidget(MakeLabel(msg::kQualityHighEnd, group, "qualityHighEnd"));
    grid->addLayout(qualityEnds, 3, 0);

    // Switches.
    auto* switches = new QVBoxLayout;
    m_grayscaleCheck = MakeCheck(msg::kGrayscaleCaption, msg::kGrayscaleHint, "grayscaleCheck", group);
    m_pngCheck = MakeCheck(msg::kPngCaption, msg::kPngHint, "pngCheck", group);
    m_ignoreBorderCheck = MakeCheck(msg::kIgnoreBorderCaption, msg::kIgnoreBorderHint, "ignoreBorderCheck", group);
    m_pauseCheck = MakeCheck(msg::kPauseAtBuildCaption, msg::kPauseAtBuildHint, "pauseCheck", group);
    m_leaveTmpCheck = MakeCheck(msg::kLeaveTmpTilesCaption, msg::kLeaveTmpTilesHint, "leaveTmpCheck", group);
    for (QCheckBox* check : {m_grayscaleCheck, m_pngCheck, m_ignoreBorderCheck, m_pauseCheck, m_leaveTmpCheck})
        switches->addWidget(check);
    switches->addStretch(1);
    // The switches span rows 0 to 7 in column 1, beside both sliders.
    grid->addLayout(switches, 0, 1, 8, 1);

    // Levels of scaling.
    QLabel* levelsCaption = MakeLabel(msg::kLevelsLabel, group, "levelsCaption");
    grid->addWidget(levelsCaption, 4, 0);
    const shell::IntRange levelsRange = shell::RuleOf(shell::Setting::MapLevels).range;
    m_levelsSlider = new QSlider(Qt::Horizontal, group);
    m_levelsSlider->setObjectName(QStringLiteral("levelsSlider"));
    m_levelsSlider->setTickPosition(QSlider::TicksBelow);
    m_levelsSlider->setTickInterval(1);
    // A page step of 1, like the tick interval, so paging moves one level at a time.
    m_levelsSlider->setPageStep(1);
    m_levelsSlider->setToolTip(ToolTipOf(msg::kLevelsHint));
    levelsCaption->setBuddy(m_levelsSlider);
    grid->addWidget(m_levelsSlider, 5, 0);
    grid->addWidget(
        MakeMarkRow(
            levelsRange.min, levelsRange.max,
            {{1, 4, MakeRangeMark(QColor(0, 160, 0), msg::kRecommendedRangeHint, "levelsRecommendedMark", group)},
             {5, 6, MakeRangeMark(QColor(220, 0, 0), msg::kExtremeMemoryHint, "levelsExtremeMark", group)}},
            group),
        6, 0);
    auto* levelsEnds = new QHBoxLayout;
    levelsEnds->addWidget(MakeLabel(msg::kLevelsLowEnd, group, "levelsLowEnd"));
    levelsEnds->addStretch(1);
    levelsEnds->addWidget(MakeLabel(msg::kLevelsHighEnd, group, "levelsHighEnd"));
    grid->addLayout(levelsEnds, 7, 0);

    // Map fit.
    auto* mapFitGroup = new QGroupBox(Translated(msg::kMapFitCaption), group);
    mapFitGroup->setObjectName(QStringLiteral("mapFitGroup"));
    mapFitGroup->setToolTip(ToolTipOf(msg::kMapFitHint));
    // The group is exclusive by default, so at most one fit can be checked; ShowMapFit relies on
    // this.
    m_mapFitButtons = new QButtonGroup(mapFitGroup);
    auto* fitLayout = new QVBoxLayout(mapFitGroup);
    // The order of these arrays fixes the button ids 0, 1 and 2, which are the values written to
    // the MapFit setting.
    const std::string_view fitItems[] = {msg::kMapFitSmaller, msg::kMapFitEvenSmaller, msg::kMapFitGreater};
    const char* fitNames[] = {"mapFitSmallerRadio", "mapFitEvenSmallerRadio", "mapFitGreaterRadio"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(Translated(fitItems[i]), mapFitGroup);
        radio->setObjectName(QString::fromLatin1(fitNames[i]));
        m_mapFitButtons->addButton(radio, i);
        fitLayout->addWidget(radio);
    }
    grid->addWidget(mapFitGroup, 0, 2, 8, 1);

    // The JPEG preview.
    auto* pictures = new QGridLayout;
    pictures->addWidget(MakeBoldLabel(msg::kOriginalTileCaption, group, "originalTileCaption"), 0, 0);
    m_compressedTileCaption = MakeBoldLabel(msg::kCompressedTileCaption, group, "compressedTileCaption");
    pictures->addWidget(m_compressedTileCaption, 0, 1);
    QLabel* originalTileImage = MakePicture("originalTileImage", group);
    // The original tile is set once; only the compressed picture changes with the settings.
    originalTileImage->setPixmap(QPixmap::fromImage(m_sampleTile));
    m_compressedTileImage = MakePicture("compressedTileImage", group);
    m_compressedTileImage->setToolTip(ToolTipOf(msg::kCompressedTileHint));
    pictures->addWidget(originalTileImage, 1, 0);
    pictures->addWidget(m_compressedTileImage, 1, 1);
    pictures->setColumnStretch(2, 1);
    // Row 8 spans all three columns; column 2 of the inner grid takes the extra width, so both
    // pictures stay at the left.
    grid->addLayout(pictures, 8, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    // The empty row 9 takes the free height, so the controls stay at the top.
    grid->setRowStretch(9, 1);
    return page;
}

QWidget* ConverterPage::MakeProgressPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("progressPage"));
    auto* layout = new QVBoxLayout(page);
    // A stretch of 1 above and 2 below places the content in the upper part of the page.
    layout->addStretch(1);
    QLabel* preparing = MakeBoldLabel(msg::kPreparing, page, "preparingLabel");
    preparing->setAlignment(Qt::AlignCenter);
    layout->addWidget(preparing);
    m_progressLabel = MakeLabel(msg::kProgressLabelInitial, page, "progressLabel");
    m_progressLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progressLabel);
    auto* datumRow = new QHBoxLayout;
    datumRow->addStretch(1);
    datumRow->addWidget(MakeLabel(msg::kUsedDatum, page, "usedDatumCaption"));
    // Starts empty; ConversionDatum fills it during a run, and ShowProgressPage clears it for each
    // new run.
    m_datumLabel = MakeBoldLabel("", page, "datumLabel");
    datumRow->addWidget(m_datumLabel);
    datumRow->addStretch(1);
    layout->addLayout(datumRow);
    // All tiles of all levels, with the time left once it can be told.
    m_progressBar = new QProgressBar(page);
    m_progressBar->setObjectName(QStringLiteral("conversionProgressBar"));
    // 0 to 100 matches the percent passed to ShowConversionProgress.
    m_progressBar->setRange(0, 100);
    m_progressBar->setFixedWidth(272);
    layout->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    auto* copyAnimation = new QProgressBar(page);
    copyAnimation->setObjectName(QStringLiteral("copyAnimation"));
    // A range of 0 to 0 makes Qt show a busy bar that moves with no value.
    copyAnimation->setRange(0, 0);
    copyAnimation->setTextVisible(false);
    copyAnimation->setFixedWidth(272);
    layout->addWidget(copyAnimation, 0, Qt::AlignHCenter);
    auto* cancelButton = new QPushButton(Translated(msg::kCancelCaption), page);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // The button only asks the session to cancel; the page goes back to the settings page through
    // JobRunningChanged.
    connect(cancelButton, &QPushButton::clicked, &m_session, &EditorSession::CancelJob);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return page;
}

void ConverterPage::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptProposedAction the drag is refused, and the cursor shows that the page takes
    // no drop.
    if (!m_session.JobRunning() && shell::MapToConvertOf(LocalPathsOf(event->mimeData()->urls())))
        event->acceptProposedAction();
}

void ConverterPage::dropEvent(QDropEvent* event)
{
    const auto map = shell::MapToConvertOf(LocalPathsOf(event->mimeData()->urls()));
    // Checked again at drop time, because a job can start between entering and dropping.
    if (!map || m_session.JobRunning()) return;
    event->acceptProposedAction();
    // The page does not open the map itself; the receiver of MapDropped does.
    emit MapDropped(PathText(*map));
}

void ConverterPage::ShowConversionProgress(int percent, const QString& text)
{
    m_progressBar->setValue(percent);
    // setFormat replaces Qt's default percent text, so the given text is shown as it is;
    // ShowProgressPage passes "0%".
    m_progressBar->setFormat(text);
}

bool ConverterPage::ProgressShown() const
{
    // True only while the progress page is the visible page of the stack.
    return m_pages->currentWidget() == m_progressPage;
}

void ConverterPage::ShowProgressPage(JobKind kind)
{
    // Other kinds of job leave the page as it is.
    if (!IsConversion(kind)) return;
    // Everything left from the previous run is reset before the page shows.
    m_progressLabel->setText(FromUtf8(msg::kProgressLabelInitial));
    m_datumLabel->clear();
    ShowConversionProgress(0, QStringLiteral("0%"));
    m_pages->setCurrentWidget(m_progressPage);
}

void ConverterPage::UpdateQualityPreview()
{
    const int quality = m_qualitySlider->value();
    // The number follows the slider even when no sample tile could be loaded.
    m_qualityNumberLabel->setText(QString::number(quality));
    if (m_sampleTile.isNull()) return;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kTileSide) * kTileSide * 3);
    // Copies row by row, because a QImage row can be padded beyond width * 3 bytes; here each row
    // holds 768 bytes of pixel data.
    for (int y = 0; y < kTileSide; ++y)
        std::copy_n(m_sampleTile.constScanLine(y), kTileSide * 3,
                    rgb.data() + static_cast<std::size_t>(y) * kTileSide * 3);
    // The tile is encoded at the slider's quality, in grey when the grayscale switch is on, and
    // then decoded again below to show the result.
    const std::vector<std::uint8_t> jpeg =
        image::EncodeJpeg(rgb.data(), kTileSide, kTileSide, quality,
                          m_grayscaleCheck->isChecked() ? image::JpegColour::Grey : image::JpegColour::Rgb);
    // The size of the encoded bytes is kept in m_previewBytes.
    m_previewBytes = static_cast<qsizetype>(jpeg.size());
    QImage compressed;
    compressed.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG");
    m_compressedTileImage->setPixmap(QPixmap::fromImage(compressed));
    // Integer division gives whole kilobytes: 15000 bytes show as 14.
    m_compressedTileCaption->setText(tr("Compressed map image tile %1 kb").arg(jpeg.size() / 1024));
}

bool OffsetKeyFilter::Accepts(QChar c)
{
    // Digits, minus, decimal point and the backspace control character (code 8).
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == QChar(8);
}

bool OffsetKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are filtered; every other event takes the base path.
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Editing keys and shortcuts carry no typed character and pass.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    for (const QChar c : text) {
        // Printable means code 32 or more and not DEL (127). Other control characters, such as the
        // carriage return of Enter, pass, and keys with empty text, such as arrows, never enter
        // this loop.
        const bool typed = c.unicode() >= 32 && c.unicode() != 127;
        // Returning true swallows the key press: "a" is blocked, while "5" or "-" reaches the
        // field.
        if ((typed || c == QChar(8)) && !Accepts(c)) return true;
    }
    return false;
}

} // namespace orvane::gui
