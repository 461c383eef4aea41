#pragma once

// The "GPS" tab: "GPS On/Off" starts a receiver on the device the port
// field names (a path such as /dev/ttyUSB0, or a name under /dev/, with an
// optional ":BAUD") and asks a running one to stop.
//
// The receiver's thread hands each fix over as a whole value, posted to the
// window's thread; there the view takes it, follows it, and is repainted
// once within 50 ms however many fixes arrive meanwhile. Its end
// notification, posted the same way, releases the receiver; only then can
// the button start another.

#include "gps/GpsFix.hpp"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace orvane::gps {
class GpsReceiver;
} // namespace orvane::gps

namespace orvane::gui {

class MapPage;
class Prompts;

class GpsTab : public QObject {
    Q_OBJECT

public:
    GpsTab(MapPage& page, Prompts& prompts);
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

public slots:
    /// "GPS On/Off".
    void ToggleGps();

private:
    void FixReceived(const gps::GpsFix& fix);
    void ErrorReported(const QString& text);
    void ReceiverFinished(std::uint64_t serial);

    MapPage& m_page;
    Prompts& m_prompts;
    std::unique_ptr<gps::GpsReceiver> m_receiver;
    std::uint64_t m_serial = 0; // of the held receiver
    bool m_stopping = false;    // it was asked to stop
    QTimer m_repaintTimer;
};

} // namespace orvane::gui
