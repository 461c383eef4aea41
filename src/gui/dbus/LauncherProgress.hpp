#pragma once

// The launcher's progress for the program's icon (the KDE and Ubuntu docks,
// and every dock that follows Unity's launcher API): the session bus signal
// com.canonical.Unity.LauncherEntry.Update with the program's desktop entry
// ("application://" + the desktop entry's id + ".desktop") and the properties "progress"
// (0 to 1) and "progress-visible". Nobody needs to listen: without a dock,
// or without a session bus, nothing happens.

#include <QObject>
#include <QVariantMap>

namespace orvane::gui {

class EditorSession;

class LauncherProgress : public QObject {
    Q_OBJECT

public:
    /// Follows the conversions of `session`: their percentage while they
    /// run, no progress once any job has ended.
    explicit LauncherProgress(EditorSession& session, QObject* parent = nullptr);

    /// The properties of the last signal sent.
    const QVariantMap& LastProperties() const { return m_last; }

public slots:
    void ShowPercent(int percent);
    void Hide();

private:
    void Send(const QVariantMap& properties);

    QVariantMap m_last;
};

/// The signal's application address: the desktop entry the program installs.
QString LauncherApplicationUri();

} // namespace orvane::gui
