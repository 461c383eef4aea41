/*
 * Runs the GPS tab's receiver from start to release. ToggleGps either asks the held receiver to
 * stop, or checks the port field and starts a new receiver whose callbacks carry a fresh serial
 * number. The receiver's thread reports back in two ways: fixes go through m_fixes, and errors and
 * its end go through queued invocations, so FixReceived, ErrorReported and ReceiverFinished all
 * run on the tab's thread. The serial and m_stopping together decide whether a late report still
 * belongs to the held receiver. A single-shot timer turns a burst of fixes into one
 * RepaintRequested.
 */
#include "mappage/GpsTab.hpp"

#include "gps/GpsReceiver.hpp"
#include "gps/PortField.hpp"
#include "mapview/MapViewModel.hpp"
#include "session/Texts.hpp"
#include "util/Messages.hpp"
#include "util/msg/DesktopProgram.hpp"
#include "widgets/Prompts.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::gui {

namespace {

constexpr int kRepaintDelayMs = 50;

} // namespace

GpsTab::GpsTab(mapview::MapViewModel& view, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_view(view), m_prompts(prompts), m_fixes(this, [this](const Fix& fix) { FixReceived(fix); })
{
    setObjectName(QStringLiteral("gpsTab"));
    auto* layout = new QVBoxLayout(this);
    auto* portCaption = new QLabel(Translated(msg::kGpsPortCaption), this);
    portCaption->setObjectName(QStringLiteral("gpsPortCaption"));
    layout->addWidget(portCaption);
    m_portEdit = new QLineEdit(FromUtf8(msg::kGpsPortInitial), this);
    portCaption->setBuddy(m_portEdit);
    m_portEdit->setObjectName(QStringLiteral("gpsPortEdit"));
    layout->addWidget(m_portEdit);
    m_button = new QPushButton(Translated(msg::kGpsOnOffCaption), this);
    m_button->setObjectName(QStringLiteral("gpsButton"));
    // Pressed in while the receiver is on.
    m_button->setCheckable(true);
    layout->addWidget(m_button);
    layout->addStretch(1);

    // The timer is started only while idle, so fixes raise RepaintRequested at most once per 50
    // ms; fixes in between only update the view.
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintDelayMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, &GpsTab::RepaintRequested);
    connect(m_button, &QPushButton::clicked, this, &GpsTab::ToggleGps);
}

GpsTab::~GpsTab()
{
    // Joins the thread; what it posted afterwards is dropped with this object.
    m_receiver.reset();
}

void GpsTab::ToggleGps()
{
    // The pointer is kept until the receiver's end arrives, so ReceiverHeld stays true and a
    // second press stops again rather than starting another; m_stopping unchecks the button at
    // once.
    if (m_receiver) {
        m_stopping = true;
        m_receiver->Terminate();
        m_view.ClearGpsFix();
        ShowReceiverState();
        emit RepaintRequested();
        return;
    }
    const std::string portName = gps::PortNameOfField(m_portEdit->text().toStdString());
    if (const auto problem = gps::PortNameProblem(portName)) {
        // The click has already toggled the checkable button, so it is set back before the problem
        // is shown.
        ShowReceiverState();
        return ErrorReported(FromUtf8(*problem));
    }

    // Each start takes a new serial, so reports still queued from an earlier receiver fail the
    // serial checks in FixReceived and ReceiverFinished.
    const std::uint64_t serial = ++m_serial;
    m_stopping = false;
    gps::GpsCallbacks callbacks;
    // Runs on the receiver's thread and only posts; the view is touched on the tab's thread alone.
    callbacks.OnFix = [this, serial](gps::GpsFix fix) { m_fixes.Post(Fix{serial, fix}); };
    // Errors carry no serial, so one from a receiver that is stopping is still shown.
    callbacks.OnError = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text = FromUtf8(text)] { ErrorReported(text); }, Qt::QueuedConnection);
    };
    callbacks.OnEnd = [this, serial] {
        QMetaObject::invokeMethod(
            this, [this, serial] { ReceiverFinished(serial); }, Qt::QueuedConnection);
    };
    m_receiver = std::make_unique<gps::GpsReceiver>(portName, std::move(callbacks));
    ShowReceiverState();
}

void GpsTab::ShowReceiverState()
{
    m_button->setChecked(m_receiver && !m_stopping);
}

void GpsTab::FixReceived(const Fix& fix)
{
    // A fix still on its way from a receiver asked to stop is not shown.
    if (!m_receiver || m_stopping || fix.serial != m_serial) return;
    m_view.UpdateGpsFix(fix.fix);
    // A running timer is left alone, so a steady stream of fixes cannot keep postponing the
    // repaint.
    if (!m_repaintTimer.isActive()) m_repaintTimer.start();
    emit FixShown();
}

void GpsTab::ErrorReported(const QString& text)
{
    m_prompts.Message(window(), text, FromUtf8(msg::kGpsErrorCaption), PromptIcon::Error, PromptButtons::Ok);
}

void GpsTab::ReceiverFinished(std::uint64_t serial)
{
    // An end whose serial is stale, or one that arrives after the receiver was already released,
    // changes nothing.
    if (serial != m_serial || !m_receiver) return;
    m_receiver.reset(); // its thread made this its last call
    ShowReceiverState();
    emit RepaintRequested();
    emit ReceiverEnded();
}

} // namespace orvane::gui
