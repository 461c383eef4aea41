#pragma once

// The signals that ask a program to end (SIGTERM from the desktop's session
// or `kill`, SIGINT from a terminal, SIGHUP when the terminal goes) turned
// into a Qt signal on the thread that made the object, so that the window
// can close as "Exit" does: the job cancelled, the settings written. The
// handler only writes the signal's number into a pipe; everything else
// happens on the event loop.
//
// One object at a time; it puts the previous handlers back when it goes.

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace orvane::gui {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    /// One of the signals arrived (its number).
    void Received(int signalNumber);

private:
    void ReadPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};

} // namespace orvane::gui
