#pragma once

// The "GPS" tab: "GPS On/Off" starts a receiver on the device the port
// field names (a path such as /dev/ttyUSB0, or a name under /dev/, with an
// optional ":BAUD") and asks a running one to stop.
//
// The receiver's thread hands each fix over as a whole value, posted to the
// window's thread like every other report of a worker (the latest one wins
// when several arrive between two turns of the event loop); there the view
// takes it, follows it, and is repainted once within 50 ms however many
// fixes arrive meanwhile. Its end notification, posted the same way,
// releases the receiver; only then can the button start another.

#include "gps/GpsFix.hpp"
#include "session/LatestValuePoster.hpp"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLineEdit;
class QPushButton;

namespace orvane::gps {
class GpsReceiver;
} // namespace orvane::gps

namespace orvane::mapview {
class MapViewModel;
} // namespace orvane::mapview

namespace orvane::gui {

class Prompts;

class GpsTab : public QWidget {
    Q_OBJECT

public:
    GpsTab(mapview::MapViewModel& view, Prompts& prompts, QWidget* parent = nullptr);
    /// Stops a receiver and waits for its end.
    ~GpsTab() override;

    /// A receiver is running or stopping (its end not yet seen).
    bool ReceiverHeld() const { return m_receiver != nullptr; }
    QTimer& RepaintTimer() { return m_repaintTimer; }

signals:
    /// The held receiver ended and was released.
    void ReceiverEnded();
    /// A fix reached the view.
    void FixShown();
    /// The view shows something else now.
    void RepaintRequested();

public slots:
    /// "GPS On/Off".
    void ToggleGps();

private:
    struct Fix {
        std::uint64_t serial; // of the receiver that sent it
        gps::GpsFix fix;
    };

    void FixReceived(const Fix& fix);
    void ErrorReported(const QString& text);
    void ReceiverFinished(std::uint64_t serial);
    /// The button pressed in while the receiver is on.
    void ShowReceiverState();

    mapview::MapViewModel& m_view;
    Prompts& m_prompts;
    QLineEdit* m_portEdit = nullptr;
    QPushButton* m_button = nullptr;
    LatestValuePoster<Fix> m_fixes;
    std::unique_ptr<gps::GpsReceiver> m_receiver;
    std::uint64_t m_serial = 0; // of the held receiver
    bool m_stopping = false;    // it was asked to stop
    QTimer m_repaintTimer;
};

} // namespace orvane::gui
