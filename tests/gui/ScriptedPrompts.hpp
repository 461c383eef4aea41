#pragma once

// Prompts for tests: every question is recorded and answered from a script,
// without a modal loop.

#include "widgets/Prompts.hpp"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <vector>

namespace orvane::gui::test {

struct PromptCall {
    enum class Kind { Message, OpenFile, OpenFiles, SaveFile, ChooseFolder, Exec };
    Kind kind = Kind::Message;
    QString text;    // message text, or the dialog's title
    QString caption; // message caption
    PromptIcon icon = PromptIcon::Information;
    PromptButtons buttons = PromptButtons::Ok;
    QString filter;
    QString current;
};

class ScriptedPrompts final : public Prompts {
public:
    std::vector<PromptCall> calls;
    std::vector<QUrl> opened;

    /// Answers of message boxes (default: Ok, or Yes for Yes/No).
    std::function<PromptAnswer(const PromptCall&)> onMessage;
    /// Answers of the file and folder dialogs, in order; an empty queue cancels.
    std::deque<QString> openFileAnswers;
    std::deque<QStringList> openFilesAnswers;
    std::deque<QString> saveFileAnswers;
    std::deque<QString> folderAnswers;
    /// Runs one of our dialogs (default: rejects it).
    std::function<int(QDialog&)> onExec;
    /// Runs while any dialog or message box is open, before it is answered:
    /// what a real one's event loop would let happen meanwhile.
    std::function<void(const PromptCall&)> whileOpen;

    std::vector<PromptCall> Messages() const;
    std::vector<PromptCall> CallsOf(PromptCall::Kind kind) const;

    PromptAnswer Message(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                         PromptButtons buttons) override;
    QString OpenFile(QWidget* owner, const QString& title, const QString& filter, const QString& current) override;
    QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter, const QString& current) override;
    QString SaveFile(QWidget* owner, const QString& title, const QString& filter, const QString& current) override;
    QString ChooseFolder(QWidget* owner, const QString& title) override;
    int Exec(QDialog& dialog) override;
    void OpenWithDesktop(const QUrl& url) override;

private:
    void Record(const PromptCall& call);
};

} // namespace orvane::gui::test
