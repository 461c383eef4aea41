#pragma once

// "Select files to assemble": the list of packages (and MBTiles files) to
// merge, top to bottom, chosen in the open dialog or dropped on it. Made
// once when the program starts; it keeps its list between uses.

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace orvane::gui {

class Prompts;

class FileChooser : public QDialog {
    Q_OBJECT

public:
    FileChooser(Prompts& prompts, QWidget* parent = nullptr);

    QListWidget* filesList = nullptr;
    QPushButton* addFilesButton = nullptr;
    QPushButton* removeButton = nullptr;
    QToolButton* upButton = nullptr;
    QToolButton* downButton = nullptr;
    QPushButton* assembleButton = nullptr;
    QPushButton* cancelButton = nullptr;

    /// The files in list order.
    QStringList Files() const;

public slots:
    /// Asks for package files and appends them in the order chosen.
    void AddFiles();
    void RemoveSelected();
    /// Moves the current item one place up or down; it stays current.
    void MoveUp();
    void MoveDown();

protected:
    /// Packages and MBTiles files dropped on the dialog join the list.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void MoveCurrent(int step);

    Prompts& m_prompts;
    QString m_lastFile;
};

} // namespace orvane::gui
