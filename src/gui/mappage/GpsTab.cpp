#include "mappage/GpsTab.hpp"

#include "gps/GpsReceiver.hpp"
#include "gps/PortField.hpp"
#include "mappage/MapPage.hpp"
#include "util/Messages.hpp"
#include "window/Prompts.hpp"
#include "window/Texts.hpp"

#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>

namespace orvane::gui {

namespace {

constexpr int kRepaintDelayMs = 50;

} // namespace

GpsTab::GpsTab(MapPage& page, Prompts& prompts) : QObject(&page), m_page(page), m_prompts(prompts)
{
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintDelayMs);
    connect(&m_repaintTimer, &QTimer::timeout, &page, &MapPage::RepaintView);
    connect(page.gpsButton, &QPushButton::clicked, this, &GpsTab::ToggleGps);
}

GpsTab::~GpsTab()
{
    // Joins the thread; what it posted afterwards is dropped with this object.
    m_receiver.reset();
}

void GpsTab::ToggleGps()
{
    if (m_receiver) {
        m_stopping = true;
        m_receiver->Terminate();
        m_page.Model().ClearGpsFix();
        m_page.RepaintView();
        return;
    }
    const std::string portName = gps::PortNameOfField(m_page.gpsPortEdit->text().toStdString());
    if (const auto problem = gps::PortNameProblem(portName)) return ErrorReported(FromUtf8(*problem));

    const std::uint64_t serial = ++m_serial;
    m_stopping = false;
    gps::GpsCallbacks callbacks;
    callbacks.OnFix = [this](gps::GpsFix fix) {
        QMetaObject::invokeMethod(
            this, [this, fix] { FixReceived(fix); }, Qt::QueuedConnection);
    };
    callbacks.OnError = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text = FromUtf8(text)] { ErrorReported(text); }, Qt::QueuedConnection);
    };
    callbacks.OnEnd = [this, serial] {
        QMetaObject::invokeMethod(
            this, [this, serial] { ReceiverFinished(serial); }, Qt::QueuedConnection);
    };
    m_receiver = std::make_unique<gps::GpsReceiver>(portName, std::move(callbacks));
}

void GpsTab::FixReceived(const gps::GpsFix& fix)
{
    // A fix still on its way from a receiver asked to stop is not shown.
    if (!m_receiver || m_stopping) return;
    m_page.Model().UpdateGpsFix(fix);
    if (!m_repaintTimer.isActive()) m_repaintTimer.start();
    emit FixShown();
}

void GpsTab::ErrorReported(const QString& text)
{
    m_prompts.Message(m_page.window(), text, FromUtf8(msg::kGpsErrorCaption), PromptIcon::Error, PromptButtons::Ok);
}

void GpsTab::ReceiverFinished(std::uint64_t serial)
{
    if (serial != m_serial || !m_receiver) return;
    m_receiver.reset(); // its thread made this its last call
    m_page.RepaintView();
    emit ReceiverEnded();
}

} // namespace orvane::gui
