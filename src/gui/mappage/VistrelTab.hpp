#pragma once

// The "Vistrel" tab: "Connect Vistrel" starts and stops polling the
// position service (first poll one second after Connect, then every 40 s;
// the button shows pressed while connected), "Last update" tells how the
// last poll went (green, yellow, red with the failure as its tooltip), the
// list names the users the view knows, and selecting one shows its details
// and centres the map on it.
//
// A poll's request runs on a worker thread of its own; its parsed result
// is handed back to the window's thread, which folds the users into the
// view's list. The window never waits for the service.

#include "vistrel/VistrelClient.hpp"
#include "vistrel/VistrelPolling.hpp"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <string>
#include <thread>

namespace orvane::gui {

class CoreServices;
class MapPage;

class VistrelTab : public QObject {
    Q_OBJECT

public:
    /// Polls the service below the maker's site with clients from
    /// `services.MakeHttpClient`.
    VistrelTab(MapPage& page, CoreServices& services);
    /// Cancels a waiting request and waits for its thread.
    ~VistrelTab() override;

    QTimer& PollTimer() { return m_timer; }
    const vistrel::VistrelPollSchedule& Schedule() const { return m_schedule; }

signals:
    /// A poll's result has been shown.
    void PollShown();

public slots:
    /// "Connect Vistrel".
    void ToggleConnection();
    /// The poll timer's event.
    void Poll();
    /// Shows the selected list entry's user and centres the map on it.
    void ShowSelectedUser();

private:
    void PollEnded(const vistrel::VistrelPollResult& result);
    void StopWorker();

    MapPage& m_page;
    CoreServices& m_services;
    vistrel::VistrelPollSchedule m_schedule;
    QTimer m_timer;
    std::string m_login;
    std::string m_password;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
};

} // namespace orvane::gui
