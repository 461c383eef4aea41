/*
 * Keeps the whole text in m_fullText and shows a middle-elided copy fitted to the contents
 * rectangle, redone on each new text and each resize; both size hints take their width from
 * minimumWidth, so the text never sets it.
 */
#include "widgets/ElidedLabel.hpp"

#include <QFontMetrics>
#include <QResizeEvent>

namespace orvane::gui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {}

void ElidedLabel::SetFullText(const QString& text)
{
    m_fullText = text;
    setToolTip(text);
    Elide();
}

QSize ElidedLabel::sizeHint() const
{
    return {minimumWidth(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::Elide()
{
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, std::max(contentsRect().width(), 0));
    if (shown != text()) setText(shown);
}

} // namespace orvane::gui
