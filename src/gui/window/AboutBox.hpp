#pragma once

// The about window: picture, product name, version, and a link to the
// maker's site. It opens with an animation that copies the finished window
// in growing strips onto a blank one, then shows its panel; the link turns
// aqua while the pointer is over it.

#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QVector>

class QFrame;
class QLabel;
class QPushButton;

namespace orvane::gui {

class Prompts;

class AboutBox : public QDialog {
    Q_OBJECT

public:
    AboutBox(Prompts& prompts, QWidget* parent = nullptr);
    ~AboutBox() override;

    /// The strips an animation step copies: for every cell of a 20-pixel
    /// grid over width x height, the rectangle from x = 20 i + step to
    /// 20 i + step + 4 and from y = 20 a to 20 a + step.
    static QVector<QRect> AnimationStrips(int step, int width, int height);
    /// The step after which the animation ends (the step then reaches 26).
    static constexpr int kLastAnimationStep = 24;

    QFrame* panel = nullptr;
    QLabel* linkLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QPushButton* okButton = nullptr;

    bool Animating() const { return m_animationTimer.isActive(); }
    bool HoverTimerActive() const { return m_hoverTimer.isActive(); }
    int AnimationStep() const { return m_step; }

public slots:
    void AnimationTick();
    void HoverTick();
    void OpenLink();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetLinkColour(const QColor& colour);

    Prompts& m_prompts;
    QPixmap m_snapshot; // the finished window, while animating
    QPixmap m_revealed; // what the animation has copied so far
    int m_step = 0;
    bool m_hovering = false;
    QTimer m_animationTimer;
    QTimer m_hoverTimer;
};

} // namespace orvane::gui
