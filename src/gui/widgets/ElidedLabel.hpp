#pragma once

// A label that shows as much of its text as fits, with "…" in the middle
// for the rest; its tooltip holds the whole text. Its size does not follow
// the text, so a long path never widens the window.

#include <QLabel>
#include <QString>

namespace orvane::gui {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    const QString& FullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    QString m_fullText;
};

} // namespace orvane::gui
