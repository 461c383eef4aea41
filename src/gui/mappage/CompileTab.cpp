#include "mappage/CompileTab.hpp"

#include "converter/JobRunner.hpp"
#include "mappage/MapPage.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "window/CoreServices.hpp"
#include "window/Prompts.hpp"
#include "window/Texts.hpp"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include <mutex>
#include <optional>
#include <vector>

namespace orvane::gui {

namespace {

using mapview::RegionEdit;

constexpr RegionEdit kEdits[] = {RegionEdit::Top, RegionEdit::Left, RegionEdit::Bottom, RegionEdit::Right};

char UserDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode()) : '.';
}

QLineEdit* EditOf(MapPage& page, RegionEdit edit)
{
    switch (edit) {
    case RegionEdit::Top: return page.topLatEdit;
    case RegionEdit::Left: return page.leftLonEdit;
    case RegionEdit::Bottom: return page.bottomLatEdit;
    case RegionEdit::Right: break;
    }
    return page.rightLonEdit;
}

QWidget* ProgressPageOf(MapPage& page)
{
    return page.findChild<QWidget*>(QStringLiteral("compileProgressPage"));
}

/// The compile's reports, handed from its worker to the progress page:
/// the latest count of waiting tiles is shown, a burst of reports costs one
/// update of the label.
class PageProgress final : public mapview::CompileProgress {
public:
    PageProgress(QLabel* label, const std::atomic<bool>& cancel) : m_label(label), m_cancel(cancel) {}

    void TilesToDownload(std::size_t queued, int /*running*/) override
    {
        {
            const std::lock_guard lock(m_pending->lock);
            m_pending->queued = queued;
            if (m_pending->posted) return;
            m_pending->posted = true;
        }
        QLabel* label = m_label.data();
        if (label == nullptr) return;
        QMetaObject::invokeMethod(
            label,
            [label, pending = m_pending] {
                std::size_t queuedNow = 0;
                {
                    const std::lock_guard lock(pending->lock);
                    queuedNow = pending->queued;
                    pending->posted = false;
                }
                label->setText(FromUtf8(msg::TilesLeft(queuedNow)));
            },
            Qt::QueuedConnection);
    }

    bool CancelRequested() override { return m_cancel.load(); }

private:
    struct Pending {
        std::mutex lock;
        std::size_t queued = 0;
        bool posted = false;
    };
    QPointer<QLabel> m_label;
    const std::atomic<bool>& m_cancel;
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};

} // namespace

CompileTab::CompileTab(MapPage& page, CoreServices& services, Prompts& prompts)
    : QObject(&page), m_page(page), m_services(services), m_prompts(prompts), m_model(UserDecimalSeparator()),
      m_runner(new JobRunner(this))
{
    for (const RegionEdit edit : kEdits)
        connect(EditOf(page, edit), &QLineEdit::textChanged, this,
                [this, edit](const QString& text) { EditChanged(edit, text); });
    connect(page.compileLevelSpin, &QSpinBox::valueChanged, this, &CompileTab::LevelChanged);
    connect(page.addRegionButton, &QToolButton::clicked, this, &CompileTab::AddRegion);
    connect(page.deleteRegionButton, &QToolButton::clicked, this, &CompileTab::DeleteRegion);
    connect(page.savePlanButton, &QToolButton::clicked, this, &CompileTab::SavePlan);
    connect(page.openPlanButton, &QToolButton::clicked, this, &CompileTab::LoadPlan);
    connect(page.compileList, &QListWidget::itemClicked, this, &CompileTab::ShowRegion);
    connect(page.compileMapButton, &QPushButton::clicked, this, &CompileTab::CompileMap);
    connect(page.compileCancelButton, &QPushButton::clicked, this, &CompileTab::CancelCompile);
    connect(&page, &MapPage::RegionMarked, this, &CompileTab::SelectionMade);
    connect(m_runner, &JobRunner::Finished, this, &CompileTab::CompileEnded);

    // The size captions keep their first texts until something is entered.
    if (page.compileLevelSpin->value() != m_model.Level()) m_model.SetLevel(page.compileLevelSpin->value());
    ShowEdits();
    ShowSizes();
    ShowList();
}

CompileTab::~CompileTab()
{
    m_cancel = true;
    delete m_runner; // waits for the worker, which stops at the flag
    m_runner = nullptr;
}

bool CompileTab::CompileRunning() const
{
    return m_runner != nullptr && m_runner->Running();
}

// ---- mirroring the model ----------------------------------------------------------------

void CompileTab::ShowEdits()
{
    for (const RegionEdit edit : kEdits) {
        QLineEdit* field = EditOf(m_page, edit);
        const QString text = FromUtf8(m_model.EditText(edit));
        if (field->text() != text) {
            const QSignalBlocker block(field);
            field->setText(text);
        }
        QPalette palette = m_page.palette();
        if (m_model.EditRed(edit)) palette.setColor(QPalette::Base, QColor(255, 0, 0));
        field->setPalette(palette);
    }
}

void CompileTab::ShowSizes()
{
    m_page.mapDimensionLabel->setText(FromUtf8(m_model.MapDimText()));
    m_page.tileCountLabel->setText(FromUtf8(m_model.TileCountText()));
}

void CompileTab::ShowList()
{
    QListWidget* list = m_page.compileList;
    list->clear();
    for (const std::string& caption : m_model.Captions()) list->addItem(FromUtf8(caption));
    m_page.compileMapButton->setEnabled(m_model.CompileEnabled() && !CompileRunning());
}

void CompileTab::ShowError(const QString& text)
{
    m_prompts.Message(m_page.window(), text, FromUtf8(msg::kApplicationName), PromptIcon::Error, PromptButtons::Ok);
}

// ---- the edits, the level and the map ------------------------------------------------------

void CompileTab::EditChanged(RegionEdit edit, const QString& text)
{
    m_model.SetEditText(edit, text.toStdString());
    ShowEdits();
    ShowSizes();
    m_page.Model().SetSelection(m_model.Selection());
    m_page.RepaintView();
}

void CompileTab::LevelChanged(int level)
{
    const auto error = m_model.SetLevel(level);
    ShowSizes();
    if (error) ShowError(FromUtf8(*error));
}

void CompileTab::SelectionMade(const mapview::RegionEdges& edges)
{
    m_model.SelectionMade(edges);
    ShowEdits();
    ShowSizes();
    m_page.Model().SetSelection(m_model.Selection());
    m_page.RepaintView();
}

// ---- the compile list ----------------------------------------------------------------------

void CompileTab::AddRegion()
{
    const auto result = m_model.Add(static_cast<std::uint8_t>(m_page.Model().GetMapType()),
                                    m_page.tileSourceCombo->currentText().toStdString());
    ShowSizes();
    if (result.status == mapview::CompilePageModel::AddStatus::Refused) return ShowError(FromUtf8(result.error));
    ShowList();
}

void CompileTab::DeleteRegion()
{
    const QListWidgetItem* current = m_page.compileList->currentItem();
    std::optional<std::size_t> selected;
    if (current != nullptr && current->isSelected())
        selected = static_cast<std::size_t>(m_page.compileList->row(current));
    if (const auto message = m_model.Delete(selected))
        return static_cast<void>(m_prompts.Message(m_page.window(), FromUtf8(message->text), FromUtf8(message->caption),
                                                   PromptIcon::Information, PromptButtons::Ok));
    ShowList();
}

void CompileTab::ShowRegion()
{
    const int row = m_page.compileList->currentRow();
    if (row < 0) return;
    const auto edges = m_model.Show(static_cast<std::size_t>(row));
    if (!edges) return;
    ShowEdits();
    ShowSizes();
    m_page.Model().SetSelection(*edges);
    m_page.Model().SetSelectionShown(true);
    m_page.RepaintView();
}

void CompileTab::SavePlan()
{
    const QString chosen =
        m_prompts.SaveFile(m_page.window(), FromUtf8(msg::kSavePlanTitle), FromUtf8(msg::kPlanFilter), m_lastPlanFile);
    if (chosen.isEmpty()) return;
    try {
        m_lastPlanFile = PathText(mapview::SavePlan(PathOf(chosen), m_model.Regions()));
    } catch (const Error& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void CompileTab::LoadPlan()
{
    const QString chosen =
        m_prompts.OpenFile(m_page.window(), FromUtf8(msg::kOpenPlanTitle), FromUtf8(msg::kPlanFilter), m_lastPlanFile);
    if (chosen.isEmpty()) return;
    m_lastPlanFile = chosen;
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
    if (CompileRunning() || !m_model.CompileEnabled()) return;
    const QString package = m_prompts.SaveFile(m_page.window(), FromUtf8(msg::kExportMapTitle),
                                               FromUtf8(msg::kExportMapFilter), m_lastPackageFile);
    if (package.isEmpty()) return;
    m_lastPackageFile = package;

    m_cancel = false;
    auto result = std::make_shared<mapview::CompileResult>();
    m_progress = std::make_unique<PageProgress>(m_page.tilesLeftLabel, m_cancel);
    m_page.tilesLeftLabel->setText(FromUtf8(msg::TilesLeft(0)));
    m_page.pages->setCurrentWidget(ProgressPageOf(m_page));
    m_page.compileMapButton->setEnabled(false);

    const bool started = m_runner->Start(
        [result, progress = m_progress.get(), context = m_services.TileContext(),
         regions = std::vector<mapview::CompileRegion>(m_model.Regions().begin(), m_model.Regions().end()),
         out = PathOf(package)] { *result = mapview::CompileRegions(*context, regions, out, *progress); });
    if (!started) {
        ShowMapView();
        ShowList();
        return;
    }
    m_result = std::move(result);
}

void CompileTab::CancelCompile()
{
    if (!CompileRunning()) return;
    m_cancel = true;
    // The worker stops on its own; the view is back at once.
    ShowMapView();
}

void CompileTab::ShowMapView()
{
    QWidget* progressPage = ProgressPageOf(m_page);
    if (m_page.pages->currentWidget() != progressPage) return;
    for (int i = 0; i < m_page.pages->count(); ++i)
        if (m_page.pages->widget(i) != progressPage) return m_page.pages->setCurrentIndex(i);
}

void CompileTab::CompileEnded(JobEnd end, const QString& errorText)
{
    const std::shared_ptr<mapview::CompileResult> result = std::move(m_result);
    m_progress.reset();
    ShowMapView();
    ShowList();
    if (end == JobEnd::Failed) ShowError(errorText);
    else if (end == JobEnd::Succeeded && result && result->written) {
        m_prompts.OpenWithDesktop(QUrl::fromLocalFile(QFileInfo(PathText(result->qvmFile)).absolutePath()));
        m_prompts.Message(m_page.window(), FromUtf8(result->message), FromUtf8(msg::kMapReadyCaption),
                          PromptIcon::Information, PromptButtons::Ok);
    }
    emit CompileFinished();
}

} // namespace orvane::gui
