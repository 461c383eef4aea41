#include "window/ToolIcons.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace orvane::gui {

namespace {

constexpr int kSide = 48; // drawn at 48 px; the toolbar scales it down

QIcon Drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap picture(kSide, kSide);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return QIcon(picture);
}

void Sheet(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(fill);
    painter.drawRect(rect);
}

} // namespace

QIcon AssembleIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("merge"));
    if (!themed.isNull()) return themed;
    // Two maps on the left, joined by an arrow into one on the right.
    return Drawn([](QPainter& p) {
        Sheet(p, QRectF(3, 5, 16, 16), QColor(120, 170, 230));
        Sheet(p, QRectF(3, 27, 16, 16), QColor(140, 200, 120));
        Sheet(p, QRectF(29, 14, 16, 20), QColor(230, 210, 130));
        p.setPen(QPen(QColor(40, 40, 40), 2.5));
        p.drawLine(QPointF(20, 13), QPointF(27, 22));
        p.drawLine(QPointF(20, 35), QPointF(27, 26));
    });
}

QIcon GeoTiffIcon()
{
    for (const char* name : {"image-tiff", "image-x-generic"}) {
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
        if (!themed.isNull()) return themed;
    }
    // A picture with the grid of meridians and parallels over it.
    return Drawn([](QPainter& p) {
        Sheet(p, QRectF(4, 6, 40, 36), QColor(150, 200, 150));
        p.setPen(QPen(QColor(30, 80, 160), 1.5));
        for (const int x : {14, 24, 34}) p.drawLine(QPointF(x, 6), QPointF(x, 42));
        for (const int y : {15, 24, 33}) p.drawLine(QPointF(4, y), QPointF(44, y));
        p.setPen(QPen(QColor(200, 30, 30), 3));
        p.drawPoint(QPointF(24, 24));
    });
}

} // namespace orvane::gui
