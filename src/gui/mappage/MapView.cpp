/*
 * Paints the map view into a 24-bit back buffer and turns widget events into calls on the view
 * model. Render clears the buffer to white, draws each paint cell as a placeholder or a copied
 * tile image, inverts the selection, then draws the overlay shapes. Solid horizontal and vertical
 * lines are written straight into the pixel rows, and everything else goes through QPainter. After
 * each paint, WatchArrivals keeps the tiles that are still downloading. A repeating timer then
 * polls them and schedules a repaint when any has changed. Pointer, wheel and focus events go to
 * the model, and the widget is updated only when the model reports a change or a marking ends.
 */
#include "mappage/MapView.hpp"

#include "mapview/Attribution.hpp"
#include "mapview/MapMarkers.hpp"
#include "mapview/MapOverlays.hpp"
#include "mapview/RegionSize.hpp"
#include "session/Texts.hpp"
#include "util/Messages.hpp"
#include "util/msg/RegionCompile.hpp"
#include "util/msg/Tiles.hpp"
#include "widgets/Prompts.hpp"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace orvane::gui {

namespace {

/// Placeholder of a tile without an image: the pen of its framed cross.
constexpr QColor kPlaceholderColour(224, 16, 15);
// The tile side as a 64-bit value, so sums with cell offsets and clip bounds stay in 64-bit
// arithmetic.
constexpr std::int64_t kTileSide = mapview::kTileSide;

QColor ColourOf(Rgb rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QPen PenOf(const mapview::Pen& pen)
{
    QPen qpen(ColourOf(pen.colour));
    qpen.setWidth(0); // one pixel whatever the transformation
    // Only Dotted maps to a dotted line; every other style is drawn solid.
    qpen.setStyle(pen.style == mapview::LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    return qpen;
}

QPoint PointOf(mapview::ViewPoint p)
{
    return {p.x, p.y};
}

/// The rows [top, bottom) and columns [left, right) of a box clipped to a
/// width x height image; empty when nothing is left.
struct Clip {
    // Half-open bounds in pixels: left and top are included, right and bottom are not.
    std::int64_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
};

// Clamps each edge separately and never checks order; a box wholly off the image comes out
// inverted and Empty. For example, box -10..50 on a 40-wide image gives columns 0..40, while box
// -30..-5 gives 0..-5, which is empty.
Clip ClipTo(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, std::int64_t width,
            std::int64_t height)
{
    return {std::max<std::int64_t>(left, 0), std::max<std::int64_t>(top, 0), std::min(right, width),
            std::min(bottom, height)};
}

/// XORs `colour` into the pixels of the one-pixel outline of the box
/// [left, left + side) x [top, top + side).
void XorOutline(QImage& image, std::int64_t left, std::int64_t top, std::int64_t side, Rgb colour)
{
    const std::int64_t w = image.width();
    const std::int64_t h = image.height();
    // Pixels off the image are skipped one by one, so an outline may hang partly outside. Each
    // pixel is three bytes in red, green, blue order.
    auto xorPixel = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uchar* p = image.scanLine(static_cast<int>(y)) + x * 3;
        p[0] ^= colour.red;
        p[1] ^= colour.green;
        p[2] ^= colour.blue;
    };
    // The top and bottom rows take the full side, and the side columns skip their end rows. No
    // corner is XORed twice, which would cancel it. With left 0 and side 256, rows 0 and 255 get
    // all 256 columns, and columns 0 and 255 get rows 1 to 254.
    for (std::int64_t x = left; x < left + side; ++x) {
        xorPixel(x, top);
        xorPixel(x, top + side - 1);
    }
    for (std::int64_t y = top + 1; y < top + side - 1; ++y) {
        xorPixel(left, y);
        xorPixel(left + side - 1, y);
    }
}

/// Copies a tile image (same 24-bit layout as the buffer) to (left, top).
void CopyImage(QImage& buffer, const image::RgbImage& tile, std::int64_t left, std::int64_t top)
{
    // The source start is shifted by whatever the clip cut off. For a 256-wide tile at left -100
    // on a 400-wide buffer, the clip is columns 0..156, so 468 bytes per row are copied from tile
    // column 100.
    const Clip clip = ClipTo(left, top, left + tile.Width(), top + tile.Height(), buffer.width(), buffer.height());
    if (clip.Empty()) return;
    const auto bytes = static_cast<std::size_t>((clip.right - clip.left) * 3);
    for (std::int64_t y = clip.top; y < clip.bottom; ++y) {
        // y - top maps the buffer row back to the tile's own row.
        const std::uint8_t* from = tile.Row(static_cast<std::int32_t>(y - top)) + (clip.left - left) * 3;
        std::memcpy(buffer.scanLine(static_cast<int>(y)) + clip.left * 3, from, bytes);
    }
}

/// The pixels of a 24-bit image, written without a painter: axis-parallel
/// lines (grids, frame) span the whole view, and the painter's generic path
/// for 24-bit images hands such long lines to a thread pool, which costs
/// more than the line.
struct PixelRows {
    uchar* bits;
    // Rows are addressed by bytesPerLine, which may exceed width * 3 because of row padding.
    qsizetype stride;
    std::int64_t width;
    std::int64_t height;

    explicit PixelRows(QImage& image)
        : bits(image.bits()), stride(image.bytesPerLine()), width(image.width()), height(image.height())
    {}

    /// A solid one-pixel line from `from` to `to`, both ends included, when
    /// it is horizontal or vertical; false (nothing drawn) otherwise.
    bool AxisLine(mapview::ViewPoint from, mapview::ViewPoint to, Rgb colour) const
    {
        // Diagonals return false so the caller draws them with QPainter instead.
        if (from.x != to.x && from.y != to.y) return false;
        // The + 1 makes the far end inclusive. A line from (10, 5) to (3, 5) fills columns 3 to 10
        // of row 5 only.
        const Clip clip =
            ClipTo(std::min(from.x, to.x), std::min(from.y, to.y), std::int64_t{std::max(from.x, to.x)} + 1,
                   std::int64_t{std::max(from.y, to.y)} + 1, width, height);
        for (std::int64_t y = clip.top; y < clip.bottom; ++y) {
            uchar* p = bits + y * stride + clip.left * 3;
            for (std::int64_t x = clip.left; x < clip.right; ++x, p += 3) {
                p[0] = colour.red;
                p[1] = colour.green;
                p[2] = colour.blue;
            }
        }
        return true;
    }
};

} // namespace

void InvertSelection(QImage& image, mapview::ViewPoint corner1, mapview::ViewPoint corner2)
{
    // Normalises the corners, so their order does not matter.
    const std::int64_t x1 = std::min(corner1.x, corner2.x);
    const std::int64_t x2 = std::max(corner1.x, corner2.x);
    const std::int64_t y1 = std::min(corner1.y, corner2.y);
    const std::int64_t y2 = std::max(corner1.y, corner2.y);
    // The outline runs along x1 and x2 - 1, y1 and y2 - 1.
    const Clip clip = ClipTo(x1 + 1, y1 + 1, x2 - 1, y2 - 1, image.width(), image.height());
    // Corners two pixels apart, such as (10, 10) and (12, 12), leave the clip 11..11, which is
    // empty, so nothing is inverted.
    if (clip.Empty()) return;
    for (std::int64_t y = clip.top; y < clip.bottom; ++y) {
        uchar* p = image.scanLine(static_cast<int>(y)) + clip.left * 3;
        uchar* end = p + (clip.right - clip.left) * 3;
        // Complementing every byte inverts all three channels of each pixel.
        for (; p != end; ++p) *p = static_cast<uchar>(~*p);
    }
}

MapView::MapView(mapview::MapViewModel& model, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_model(model), m_prompts(prompts)
{
    setObjectName(QStringLiteral("mapView"));
    // Strong focus lets the view take keys and show the focused frame. Mouse tracking delivers
    // moves without a pressed button, so PointerMoved also fires while the pointer just hovers.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
    // Render fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(400, 200);

    // The blink timer is only configured here; it runs only while the view has focus.
    m_blinkTimer.setInterval(kBlinkInterval);
    connect(&m_blinkTimer, &QTimer::timeout, this, &MapView::BlinkTick);
    // The repaint timer is single-shot and marks the coalescing interval. The arrival timer
    // repeats at the same interval.
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintInterval);
    connect(&m_repaintTimer, &QTimer::timeout, this, &MapView::RepaintTimerEnded);
    m_arrivalTimer.setInterval(kRepaintInterval);
    connect(&m_arrivalTimer, &QTimer::timeout, this, &MapView::CheckArrivals);
}

MapView::~MapView() = default;

mapview::TextMetrics MapView::Metrics() const
{
    // The font metrics are captured by copy, so the width function stays usable after Metrics
    // returns.
    const QFontMetrics fm(font());
    return mapview::TextMetrics{
        [fm](std::string_view text) { return static_cast<std::int32_t>(fm.horizontalAdvance(FromUtf8(text))); },
        static_cast<std::int32_t>(fm.height())};
}

// ---- painting ---------------------------------------------------------------------------

const QImage& MapView::Render()
{
    // Clamped to 1, so a zero-sized widget still gets a valid image.
    const int w = std::max(width(), 1);
    const int h = std::max(height(), 1);
    // The buffer is reallocated only when the size changes; otherwise it is reused and cleared.
    if (m_buffer.size() != QSize(w, h)) m_buffer = QImage(w, h, QImage::Format_RGB888);
    // White is every byte at 255; a plain memset also spares the thread
    // pool QImage::fill hands large images to.
    std::memset(m_buffer.bits(), 0xFF, static_cast<std::size_t>(m_buffer.sizeInBytes()));
    ++m_paintCount;
    // PaintedTexts describes only the latest paint.
    m_paintedTexts.clear();

    // The order matters: tiles first, then the selection inverted over them, then overlays on top.
    // This leaves overlay shapes uninverted.
    const std::vector<mapview::PaintCell> cells = m_model.PreparePaint(w, h);
    DrawCells(cells);
    const mapview::ViewGeometry view = m_model.Geometry();
    if (m_model.SelectionShown()) {
        const mapview::ViewRectangle r = mapview::SelectionRectangle(view, m_model.Selection());
        InvertSelection(m_buffer, r.topLeft, r.bottomRight);
    }

    mapview::OverlayInputs in;
    in.view = view;
    in.options = m_model.Options();
    in.decimalSeparator = UserDecimalSeparator();
    in.users = m_model.Users().Users();
    // gpsFix is left unset unless the model holds a valid fix.
    if (m_model.GpsFixValid()) in.gpsFix = m_model.GpsFix();
    in.focused = hasFocus();
    in.blinkOn = m_blinkOn;
    in.attribution = AttributionOfShownLayer();
    DrawShapes(mapview::BuildOverlays(in, Metrics()));

    // Waits are recomputed from this paint's cells, replacing those of the previous paint.
    WatchArrivals(cells);
    return m_buffer;
}

void MapView::DrawCells(const std::vector<mapview::PaintCell>& cells)
{
    // The painter is opened only when a visible placeholder needs it, and is closed again before
    // raw byte copies.
    std::optional<QPainter> painter;
    for (const mapview::PaintCell& cell : cells) {
        if (!cell.tile) continue;
        const tiles::Tile& tile = *cell.tile;
        const auto image = tile.Graphic();
        // An image smaller than a tile side does not count as covering. The placeholder is drawn
        // first and the image is copied over it.
        const bool covered = image && image->Width() >= kTileSide && image->Height() >= kTileSide;
        if (!covered) {
            // The framed cross, the key and what is happening to the tile;
            // an image drawn afterwards covers them.
            if (cell.left + kTileSide <= 0 || cell.top + kTileSide <= 0 || cell.left >= m_buffer.width() ||
                cell.top >= m_buffer.height())
                continue;
            if (!painter) {
                painter.emplace(&m_buffer);
                painter->setFont(font());
            }
            const int l = static_cast<int>(cell.left);
            const int t = static_cast<int>(cell.top);
            painter->setPen(kPlaceholderColour);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(l + 1, t + 1, 252, 252);
            painter->drawLine(l + 1, t + 1, l + 254, t + 254);
            painter->drawLine(l + 1, t + 253, l + 254, t + 1);
            painter->setPen(Qt::black);
            const int ascent = painter->fontMetrics().ascent();
            // The three text lines sit 10, 40 and 70 pixels below the tile top; adding the ascent
            // turns each y into a baseline.
            painter->drawText(l + 10, t + 10 + ascent, FromUtf8(tile.Key));
            if (tile.DownloadRequested()) painter->drawText(l + 10, t + 40 + ascent, FromUtf8(msg::kMapLoading));
            if (const std::string error = tile.ErrorText(); !error.empty())
                painter->drawText(l + 10, t + 70 + ascent, FromUtf8(error));
        }
        // A tile without an image keeps only its placeholder.
        if (!image) continue;
        // If a later cell needs a placeholder again, emplace opens a new painter.
        if (painter) painter.reset(); // ends it before the buffer's bytes are written
        CopyImage(m_buffer, *image, cell.left, cell.top);
        // Borders are XORed, so they show on any tile colours.
        if (m_model.TileBordersShown()) XorOutline(m_buffer, cell.left, cell.top, kTileSide, Rgb{224, 16, 15});
    }
}

void MapView::DrawShapes(const mapview::Shapes& shapes)
{
    const PixelRows pixels(m_buffer);
    QPainter p(&m_buffer);
    p.setFont(font());
    const int ascent = p.fontMetrics().ascent();
    for (const mapview::Shape& shape : shapes) {
        std::visit(
            [&](const auto& s) {
                using T = std::decay_t<decltype(s)>;
                const auto solid = [](const mapview::Pen& pen) { return pen.style == mapview::LineStyle::Solid; };
                if constexpr (std::is_same_v<T, mapview::LineShape>) {
                    // Dotted lines and diagonals fall back to the painter. Solid axis-parallel
                    // lines are written into the pixels and return early.
                    if (solid(s.pen) && pixels.AxisLine(s.from, s.to, s.pen.colour)) return;
                    p.setPen(PenOf(s.pen));
                    p.drawLine(PointOf(s.from), PointOf(s.to));
                } else if constexpr (std::is_same_v<T, mapview::PolylineShape>) {
                    p.setPen(PenOf(s.pen));
                    for (std::size_t i = 1; i < s.points.size(); ++i) {
                        // Each segment is routed on its own, so one polyline can mix direct pixel
                        // writes with painter lines.
                        if (solid(s.pen) && pixels.AxisLine(s.points[i - 1], s.points[i], s.pen.colour)) continue;
                        p.drawLine(PointOf(s.points[i - 1]), PointOf(s.points[i]));
                    }
                } else if constexpr (std::is_same_v<T, mapview::PolygonShape>) {
                    QPolygon points;
                    for (const auto& pt : s.points) points << PointOf(pt);
                    p.setPen(PenOf(s.pen));
                    p.setBrush(ColourOf(s.fill));
                    p.drawPolygon(points);
                } else if constexpr (std::is_same_v<T, mapview::CircleShape>) {
                    p.setPen(PenOf(s.pen));
                    if (s.fill) p.setBrush(ColourOf(*s.fill));
                    else p.setBrush(Qt::NoBrush);
                    // The circle is drawn in its bounding square of side 2 * radius around the
                    // centre.
                    p.drawEllipse(QRect(s.centre.x - s.radius, s.centre.y - s.radius, 2 * s.radius, 2 * s.radius));
                } else if constexpr (std::is_same_v<T, mapview::RectangleShape>) {
                    p.setPen(PenOf(s.pen));
                    if (s.fill) p.setBrush(ColourOf(*s.fill));
                    else p.setBrush(Qt::NoBrush);
                    // Corners as a canvas takes them: the second one is just
                    // outside the rectangle.
                    const QRect r = QRect(PointOf(s.topLeft), PointOf(s.bottomRight)).normalized();
                    p.drawRect(r.adjusted(0, 0, -1, -1));
                } else if constexpr (std::is_same_v<T, mapview::TextShape>) {
                    const QString text = FromUtf8(s.text);
                    // The background box takes the text's advance and the font height, and is
                    // filled before the text is drawn over it.
                    if (s.background)
                        p.fillRect(QRect(s.topLeft.x, s.topLeft.y, p.fontMetrics().horizontalAdvance(text),
                                         p.fontMetrics().height()),
                                   ColourOf(*s.background));
                    p.setPen(ColourOf(s.colour));
                    p.drawText(s.topLeft.x, s.topLeft.y + ascent, text);
                    m_paintedTexts.push_back(text);
                }
            },
            shape);
    }
}

std::string MapView::AttributionOfShownLayer() const
{
    // The shown map type depends on the level as well as the chosen type. A type missing from the
    // catalogue gets an empty attribution string.
    const tiles::MapType shown = mapview::ShownMapType(m_model.GetMapType(), m_model.Level());
    const tiles::TileSource* entry = tiles::FindEntry(*m_model.Context().catalogue, shown);
    return mapview::AttributionText(shown,
                                    entry != nullptr ? std::string_view(entry->Attribution) : std::string_view{});
}

void MapView::paintEvent(QPaintEvent* event)
{
    // Every paint re-renders the whole buffer; only the update rectangle is then copied to the
    // screen.
    Render();
    QPainter p(this);
    p.drawImage(event->rect(), m_buffer, event->rect());
}

// ---- repaints -------------------------------------------------------------------------------

void MapView::ScheduleRepaint()
{
    // Inside the interval, the call only sets a flag. Three calls within 100 ms give one paint at
    // once and one more when the timer ends.
    if (m_repaintTimer.isActive()) {
        m_repaintPending = true;
        return;
    }
    update();
    m_repaintTimer.start();
}

void MapView::RepaintTimerEnded()
{
    // With no request during the interval, the timer stays stopped, so the next ScheduleRepaint
    // paints at once.
    if (!m_repaintPending) return;
    m_repaintPending = false;
    update();
    // Restarting keeps any following request at least one interval after this paint.
    m_repaintTimer.start();
}

void MapView::WatchArrivals(const std::vector<mapview::PaintCell>& cells)
{
    m_waiting.clear();
    for (const mapview::PaintCell& cell : cells) {
        // A tile waits only while content is awaited and it still has no image.
        if (cell.tile && cell.tile->AwaitingContent() && !cell.tile->Graphic()) m_waiting.push_back(cell.tile);
    }
    // The timer runs only while something waits, so an idle view does no polling.
    if (m_waiting.empty()) m_arrivalTimer.stop();
    else if (!m_arrivalTimer.isActive()) m_arrivalTimer.start();
}

void MapView::CheckArrivals()
{
    // A tile counts as arrived when it gained an image or stopped awaiting content, for example
    // because it failed.
    const bool arrived = std::any_of(m_waiting.begin(), m_waiting.end(),
                                     [](const auto& tile) { return tile->Graphic() || !tile->AwaitingContent(); });
    if (!arrived) return;
    // The paint this schedules watches what is still waiting.
    m_waiting.clear();
    m_arrivalTimer.stop();
    ScheduleRepaint();
}

// ---- pointer, wheel and focus -----------------------------------------------------------------

void MapView::mousePressEvent(QMouseEvent* event)
{
    // Positions are in widget pixels, rounded to integers.
    const QPoint pos = event->position().toPoint();
    m_model.PointerDown(pos.x(), pos.y());
    // A press can start a selection rectangle, which then needs drawing.
    if (m_model.SelectionShown()) update();
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_model.PointerMove(pos.x(), pos.y())) update();
    // Emitted on every move, even when the model needs no redraw. Latitude comes from y and
    // longitude from x.
    emit PointerMoved(m_model.PointToLatitude(pos.y()), m_model.PointToLongitude(pos.x()));
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const std::optional<mapview::RegionEdges> region = m_model.PointerUp(pos.x(), pos.y());
    // The event is accepted even when the release ends no marking.
    event->accept();
    if (!region) return;
    update();
    emit RegionMarked(*region);
    // A region with zero width or height is still emitted, and then a warning is shown.
    if (region->rightLon == region->leftLon || region->topLat == region->bottomLat)
        m_prompts.Message(window(), FromUtf8(msg::kNothingSelected), FromUtf8(msg::kNothingSelectedCaption),
                          PromptIcon::Warning, PromptButtons::Ok);
}

void MapView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const std::int32_t notches = m_wheel.Add(event->angleDelta().y());
    // If Add yields no notches, this event changes neither level nor view.
    if (notches == 0) return;
    const QPoint pos = event->position().toPoint();
    // When ZoomAt reports no change, no signal is sent and no update happens.
    if (!m_model.ZoomAt(pos.x(), pos.y(), notches)) return;
    emit LevelZoomed(m_model.Level());
    update();
}

void MapView::BlinkTick()
{
    // The flipped state reaches the focus frame through blinkOn at the next Render.
    m_blinkOn = !m_blinkOn;
    update();
}

void MapView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Blinking runs only while focused; update redraws the frame for the new focus state.
    m_blinkTimer.start();
    update();
}

void MapView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Stopping leaves m_blinkOn as it was.
    m_blinkTimer.stop();
    update();
}

} // namespace orvane::gui
