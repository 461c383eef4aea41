#pragma once

// Everything the window asks of the user or hands to the desktop goes
// through Prompts: message boxes, file and folder dialogs, modal dialogs of
// our own, and opening a folder or an address with the desktop's handler.
// The window runs on DialogPrompts; tests give it an object that answers
// from a script and records what was asked, without a modal loop.
//
// Texts, titles and filters are passed as the core words them (line ends
// "\r", "\n\r" …, filters "name|patterns|…"); DialogPrompts turns them into
// what Qt shows.

#include <QString>
#include <QStringList>
#include <QUrl>

class QDialog;
class QMessageBox;
class QWidget;

namespace orvane::gui {

enum class PromptIcon { Information, Question, Warning, Error };
// YesNoDefaultNo: No is preselected. YesNoCancel: a choice of two that may be
// cancelled too (Esc, closing the box).
enum class PromptButtons { Ok, YesNo, YesNoDefaultNo, YesNoCancel };
enum class PromptAnswer { Ok, Yes, No, Cancel };

class Prompts {
public:
    virtual ~Prompts() = default;

    /// A message box owned by `owner`; returns the button pressed (No when
    /// a Yes/No box is closed otherwise, Cancel when a Yes/No/Cancel one is).
    virtual PromptAnswer Message(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                                 PromptButtons buttons) = 0;
    /// One existing file, starting at `current`; empty when cancelled.
    virtual QString OpenFile(QWidget* owner, const QString& title, const QString& filter, const QString& current) = 0;
    /// Several existing files in the order chosen; empty when cancelled.
    virtual QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter,
                                  const QString& current) = 0;
    /// A file name to write in an existing folder; asks before replacing a
    /// file. Empty when cancelled.
    virtual QString SaveFile(QWidget* owner, const QString& title, const QString& filter, const QString& current) = 0;
    /// An existing folder, starting at the desktop; empty when cancelled.
    virtual QString ChooseFolder(QWidget* owner, const QString& title) = 0;
    /// Runs one of our dialogs modally; returns its QDialog::DialogCode.
    virtual int Exec(QDialog& dialog) = 0;
    /// Opens a folder or an address with the desktop (xdg-open).
    virtual void OpenWithDesktop(const QUrl& url) = 0;
};

/// The message box DialogPrompts shows, not yet shown (the screenshot tour
/// shows it without a modal loop).
QMessageBox* CreateMessageBox(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                              PromptButtons buttons);

/// The real thing: QMessageBox, QFileDialog, QDesktopServices.
class DialogPrompts final : public Prompts {
public:
    PromptAnswer Message(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                         PromptButtons buttons) override;
    QString OpenFile(QWidget* owner, const QString& title, const QString& filter, const QString& current) override;
    QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter, const QString& current) override;
    QString SaveFile(QWidget* owner, const QString& title, const QString& filter, const QString& current) override;
    QString ChooseFolder(QWidget* owner, const QString& title) override;
    int Exec(QDialog& dialog) override;
    void OpenWithDesktop(const QUrl& url) override;
};

} // namespace orvane::gui
