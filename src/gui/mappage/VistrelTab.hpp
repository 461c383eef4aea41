#pragma once

// The "Vistrel" tab: "Connect Vistrel" starts and stops polling the
// position service (first poll one second after Connect, then every 40 s;
// the button shows pressed while connected), "Last update" tells how the
// last poll went (green, yellow, red with the failure as its tooltip), the
// list names the users the view knows, and selecting one shows its details
// and centres the map on it. The login and the secret are user settings of
// the editor session; the "Secret" label is green while the secret matches
// the login and password.
//
// A poll is a short request (ShortRequests): the request and the parsing of
// its answer run on a thread of their own; the parsed users are handed back
// to the window's thread, which folds them into the view's list. The window
// never waits for the service.

#include "session/ShortRequests.hpp"
#include "vistrel/VistrelClient.hpp"
#include "vistrel/VistrelPolling.hpp"

#include <QTimer>
#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace orvane::mapview {
class MapViewModel;
} // namespace orvane::mapview

namespace orvane::gui {

class EditorSession;

class VistrelTab : public QWidget {
    Q_OBJECT

public:
    /// Polls the service below the maker's site with clients from the
    /// session's services.
    VistrelTab(EditorSession& session, mapview::MapViewModel& view, QWidget* parent = nullptr);

    QTimer& PollTimer() { return m_timer; }
    const vistrel::VistrelPollSchedule& Schedule() const { return m_schedule; }

signals:
    /// A poll's result has been shown.
    void PollShown();
    /// The view shows something else now.
    void RepaintRequested();

public slots:
    /// "Connect Vistrel".
    void ToggleConnection();
    /// The poll timer's event.
    void Poll();
    /// Shows the selected list entry's user and centres the map on it.
    void ShowSelectedUser();
    /// Draws the "Secret" label green when the secret matches the login and
    /// password, red otherwise.
    void CheckSecret();

private:
    void PollEnded(const vistrel::VistrelPollResult& result);

    EditorSession& m_session;
    mapview::MapViewModel& m_view;
    vistrel::VistrelPollSchedule m_schedule;
    QTimer m_timer;
    std::string m_login;
    std::string m_password;

    QLineEdit* m_loginEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_secretEdit = nullptr;
    QLabel* m_secretLabel = nullptr;
    QToolButton* m_connectButton = nullptr;
    QLabel* m_lastUpdateLabel = nullptr;
    QListWidget* m_usersList = nullptr;
    QLabel* m_userNameLabel = nullptr;
    QLabel* m_userSpeedLabel = nullptr;
    QLabel* m_userTimeLabel = nullptr;

    // Last: a poll still running is stopped and waited for first.
    ShortRequests m_requests;
};

} // namespace orvane::gui
