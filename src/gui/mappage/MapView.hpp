#pragma once

// The map view widget: paints what the view model and the overlay builders
// return, and hands pointer, wheel and focus events to the model.
//
// A paint draws into one 24-bit back buffer kept for the widget's life: the
// cells of MapViewModel::PreparePaint (a placeholder for a tile without an
// image, else the image copied row by row, as tile images are decoded in
// the buffer's own pixel layout), the selection inverted, then the shapes of
// BuildOverlays; the part of the buffer inside the update region is then
// copied to the screen.
//
// Repaints are coalesced: ScheduleRepaint paints at once when no repaint was
// asked for within the last 100 ms, else once at the end of that interval.
// While tiles of the last paint are being downloaded, the view looks at them
// every 100 ms and schedules a repaint as soon as one has arrived (or
// failed), so tiles appear as they come in.

#include "mapview/MapViewModel.hpp"
#include "mapview/ViewShapes.hpp"
#include "mapview/WheelZoom.hpp"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace orvane::gui {

class Prompts;

/// Inverts the pixels of a 24-bit image inside the rectangle between two
/// corners (given in any order), leaving its one-pixel outline as it is:
/// the selection as an XOR-mode rectangle with a black pen and a white
/// brush draws it. Inverting twice restores the pixels.
void InvertSelection(QImage& image, mapview::ViewPoint corner1, mapview::ViewPoint corner2);

class MapView : public QWidget {
    Q_OBJECT

public:
    /// Repaints asked for within this interval are made once, at its end.
    static constexpr int kRepaintInterval = 100;
    static constexpr int kBlinkInterval = 500;

    MapView(mapview::MapViewModel& model, Prompts& prompts, QWidget* parent = nullptr);
    ~MapView() override;

    mapview::MapViewModel& Model() { return m_model; }

    /// Paints the whole view into the back buffer at the widget's size, as
    /// a paint does, and returns the buffer.
    const QImage& Render();
    const QImage& BackBuffer() const { return m_buffer; }
    /// Back-buffer paints so far.
    int PaintCount() const { return m_paintCount; }
    /// Texts the last paint drew, in drawing order.
    const std::vector<QString>& PaintedTexts() const { return m_paintedTexts; }

    bool BlinkOn() const { return m_blinkOn; }
    /// The blink timer's tick: the focus frame turns red or back.
    void BlinkTick();
    QTimer& BlinkTimer() { return m_blinkTimer; }
    QTimer& ArrivalTimer() { return m_arrivalTimer; }

    /// The shapes' text metrics in the widget's font.
    mapview::TextMetrics Metrics() const;

public slots:
    /// Something the view draws changed: repaint, at most ten times a second.
    void ScheduleRepaint();

signals:
    /// The pointer moved over the view to this place (WGS 84 degrees).
    void PointerMoved(double latitude, double longitude);
    /// A region marking ended (an empty region too).
    void RegionMarked(const orvane::mapview::RegionEdges& edges);
    /// The wheel changed the view's level.
    void LevelZoomed(int level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    /// Arrows pan a quarter of the view; "+" and "-" change the level.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawCells(const std::vector<mapview::PaintCell>& cells);
    void DrawShapes(const mapview::Shapes& shapes);
    void RepaintTimerEnded();
    void WatchArrivals(const std::vector<mapview::PaintCell>& cells);
    void CheckArrivals();
    std::string AttributionOfShownLayer() const;

    mapview::MapViewModel& m_model;
    Prompts& m_prompts;
    QImage m_buffer;
    int m_paintCount = 0;
    std::vector<QString> m_paintedTexts;

    bool m_blinkOn = false;
    QTimer m_blinkTimer;
    QTimer m_repaintTimer;
    bool m_repaintPending = false;

    /// Tiles of the last paint waiting for their download.
    std::vector<std::shared_ptr<tiles::Tile>> m_waiting;
    QTimer m_arrivalTimer;

    mapview::WheelNotches m_wheel;
};

} // namespace orvane::gui
