/*
 * Builds a fixed-size about dialog whose framed panel holds a picture, the product name, the
 * version and the maker's site. On the first show it snapshots the finished dialog, hides the
 * panel and OK button, and a 50 ms timer copies growing strips of the snapshot onto a blank pixmap
 * that paintEvent draws over the dialog; after the last step both pixmaps are dropped and the real
 * widgets shown. The link label's events pass through eventFilter, which turns it aqua and opens
 * the site on release, and a 100 ms timer turns it blue again once the pointer has left.
 */
#include "window/AboutBox.hpp"

#include "session/Texts.hpp"
#include "shell/FileVersion.hpp"
#include "shell/MakerSite.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "widgets/Prompts.hpp"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace orvane::gui {

namespace {

constexpr int kClientWidth = 345;
constexpr int kClientHeight = 223;
constexpr int kGridCell = 20;
constexpr int kStripWidth = 4;
constexpr int kStepGrowth = 2;
constexpr int kAnimationInterval = 50;
constexpr int kHoverInterval = 100;

const QColor kLinkBlue(0, 0, 255);
const QColor kLinkAqua(0, 255, 255);

} // namespace

AboutBox::AboutBox(Prompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_prompts(prompts)
{
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(Translated(msg::kAboutCaption));
    setFixedSize(kClientWidth, kClientHeight);

    panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("aboutPanel"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(2);
    // Leaves an 8-pixel margin on three sides and 44 pixels at the bottom, where the OK button
    // sits at kClientHeight - 36.
    panel->setGeometry(8, 8, kClientWidth - 16, kClientHeight - 52);

    auto* picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("aboutPicture"));
    picture->setPixmap(QPixmap(QStringLiteral(":/orvane/about-picture.jpg")));
    picture->setFixedSize(128, 161);
    picture->setScaledContents(true);

    auto* product = new QLabel(DisplayText(FromUtf8(msg::kAboutProductName)), panel);
    product->setObjectName(QStringLiteral("productNameLabel"));
    QFont large = product->font();
    large.setBold(true);
    large.setPointSize(large.pointSize() + 8);
    product->setFont(large);

    versionLabel = new QLabel(FromUtf8(msg::kProgramTitle) + u' ' + FromUtf8(shell::GetFileVersionString()), panel);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    QFont bold = versionLabel->font();
    bold.setBold(true);
    versionLabel->setFont(bold);

    auto* visit = new QLabel(Translated(msg::kVisitOurSite), panel);
    visit->setObjectName(QStringLiteral("visitLabel"));
    visit->setWordWrap(true);

    linkLabel = new QLabel(FromUtf8(shell::MakerSite()), panel);
    linkLabel->setObjectName(QStringLiteral("linkLabel"));
    QFont underlined = linkLabel->font();
    underlined.setUnderline(true);
    linkLabel->setFont(underlined);
    linkLabel->setCursor(Qt::PointingHandCursor);
    linkLabel->setMouseTracking(true);
    // Mouse tracking lets moves reach the filter with no button held.
    linkLabel->installEventFilter(this);
    SetLinkColour(kLinkBlue);

    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addWidget(versionLabel);
    texts->addStretch(1);
    texts->addWidget(visit);
    texts->addWidget(linkLabel);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(picture);
    panelLayout->addLayout(texts, 1);

    okButton = new QPushButton(FromUtf8(msg::kAboutOkButton), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    okButton->setGeometry((kClientWidth - 75) / 2, kClientHeight - 36, 75, 26);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    m_animationTimer.setInterval(kAnimationInterval);
    m_hoverTimer.setInterval(kHoverInterval);
    connect(&m_animationTimer, &QTimer::timeout, this, &AboutBox::AnimationTick);
    connect(&m_hoverTimer, &QTimer::timeout, this, &AboutBox::HoverTick);
}

AboutBox::~AboutBox()
{
    m_animationTimer.stop();
    m_hoverTimer.stop();
}

QVector<QRect> AboutBox::AnimationStrips(int step, int width, int height)
{
    QVector<QRect> strips;
    // For 345 x 223 the loops give 18 columns by 12 rows, 216 rectangles per step. At step 0 each
    // rectangle's bottom lies one row above its top, so it is invalid and AnimationTick skips it;
    // at step 4 cell (0,0) copies x 4 to 7, y 0 to 3.
    for (int a = 0; a <= height / kGridCell; ++a)
        for (int i = 0; i <= width / kGridCell; ++i)
            strips.push_back(QRect(QPoint(kGridCell * i + step, kGridCell * a),
                                   QPoint(kGridCell * i + step + kStripWidth - 1, kGridCell * a + step - 1)));
    return strips;
}

void AboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show animates: once the step has moved or the timer runs, a later show leaves
    // the dialog as it is.
    if (m_step != 0 || m_animationTimer.isActive()) return;
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Grabbed before the panel and button are hidden, so the snapshot holds the finished dialog.
    m_snapshot = grab();
    m_revealed = QPixmap(m_snapshot.size());
    m_revealed.fill(palette().color(QPalette::Window));
    panel->hide();
    okButton->hide();
    m_animationTimer.start();
}

void AboutBox::AnimationTick()
{
    {
        QPainter painter(&m_revealed);
        for (const QRect& strip : AnimationStrips(m_step, width(), height()))
            if (strip.isValid()) painter.drawPixmap(strip, m_snapshot, strip);
    }
    update();
    // Steps run 0, 2, … 24; after the tick at 24 the step is 26, so the animation takes 13 ticks,
    // about 650 ms.
    m_step += kStepGrowth;
    if (m_step > kLastAnimationStep) {
        m_animationTimer.stop();
        m_snapshot = QPixmap();
        m_revealed = QPixmap();
        panel->show();
        okButton->show();
        okButton->setFocus();
        // From here the hover timer runs; while the pointer is not over the link its ticks return
        // at once.
        m_hoverTimer.start();
    }
}

void AboutBox::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Once the animation has dropped m_revealed, the dialog paints normally.
    if (m_revealed.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_revealed);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == linkLabel) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            SetLinkColour(kLinkAqua);
            m_hovering = true;
            if (!m_hoverTimer.isActive()) m_hoverTimer.start();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            OpenLink();
        }
    }
    // The filter never stops an event; the label still receives it.
    return QDialog::eventFilter(watched, event);
}

void AboutBox::HoverTick()
{
    if (!m_hovering) return;
    // The label's rectangle on screen, grown by 3 pixels to the right and down, so a pointer on
    // its edge still counts as over it.
    const QRect labelOnScreen(linkLabel->mapToGlobal(QPoint(0, 0)), linkLabel->size() + QSize(3, 3));
    if (labelOnScreen.contains(QCursor::pos())) return;
    m_hovering = false;
    SetLinkColour(kLinkBlue);
    m_hoverTimer.stop();
}

void AboutBox::OpenLink()
{
    m_prompts.OpenWithDesktop(QUrl(linkLabel->text()));
}

void AboutBox::SetLinkColour(const QColor& colour)
{
    QPalette palette = linkLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    linkLabel->setPalette(palette);
}

} // namespace orvane::gui
