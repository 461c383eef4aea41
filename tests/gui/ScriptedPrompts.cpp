/*
 * Stands in for the GUI prompts in tests, so no modal loop runs. Every question first goes through
 * Record, which appends a PromptCall to calls and then runs the whileOpen hook. After that the
 * question is answered. Message boxes use onMessage or a default picked from the buttons. File and
 * folder dialogs take the front of their own queue. Exec uses onExec or rejects. Tests read calls
 * afterwards, filtered by kind through CallsOf.
 */
#include "ScriptedPrompts.hpp"

namespace orvane::gui::test {

namespace {

template <class T>
T Next(std::deque<T>& answers)
{
    // An empty queue yields T(), an empty QString or QStringList, which callers take as a
    // cancelled dialog.
    if (answers.empty()) return T();
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

// The call is stored before whileOpen runs, so the hook already finds it at the end of calls.
void ScriptedPrompts::Record(const PromptCall& call)
{
    calls.push_back(call);
    if (whileOpen) whileOpen(call);
}

std::vector<PromptCall> ScriptedPrompts::Messages() const
{
    return CallsOf(PromptCall::Kind::Message);
}

// Returns copies of the matching calls, in the order they were asked.
std::vector<PromptCall> ScriptedPrompts::CallsOf(PromptCall::Kind kind) const
{
    std::vector<PromptCall> out;
    for (const PromptCall& call : calls)
        if (call.kind == kind) out.push_back(call);
    return out;
}

PromptAnswer ScriptedPrompts::Message(QWidget*, const QString& text, const QString& caption, PromptIcon icon,
                                      PromptButtons buttons)
{
    PromptCall call{PromptCall::Kind::Message, text, caption, icon, buttons, {}, {}};
    Record(call);
    if (onMessage) return onMessage(call);
    // Reached only without onMessage: YesNoDefaultNo gives No, YesNo and YesNoCancel give Yes, and
    // every other button set gives Ok.
    if (buttons == PromptButtons::YesNoDefaultNo) return PromptAnswer::No; // the preselected button
    return buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel ? PromptAnswer::Yes
                                                                                    : PromptAnswer::Ok;
}

QString ScriptedPrompts::OpenFile(QWidget*, const QString& title, const QString& filter, const QString& current)
{
    Record({PromptCall::Kind::OpenFile, title, {}, {}, {}, filter, current});
    return Next(openFileAnswers);
}

QStringList ScriptedPrompts::OpenFiles(QWidget*, const QString& title, const QString& filter, const QString& current)
{
    Record({PromptCall::Kind::OpenFiles, title, {}, {}, {}, filter, current});
    return Next(openFilesAnswers);
}

QString ScriptedPrompts::SaveFile(QWidget*, const QString& title, const QString& filter, const QString& current)
{
    Record({PromptCall::Kind::SaveFile, title, {}, {}, {}, filter, current});
    return Next(saveFileAnswers);
}

QString ScriptedPrompts::ChooseFolder(QWidget*, const QString& title)
{
    Record({PromptCall::Kind::ChooseFolder, title, {}, {}, {}, {}, {}});
    return Next(folderAnswers);
}

int ScriptedPrompts::Exec(QDialog& dialog)
{
    Record({PromptCall::Kind::Exec, dialog.windowTitle(), {}, {}, {}, {}, {}});
    // Without onExec every dialog returns Rejected, as if the user closed it.
    return onExec ? onExec(dialog) : QDialog::Rejected;
}

void ScriptedPrompts::OpenWithDesktop(const QUrl& url)
{
    // Only collected in opened; it skips Record, so it never appears in calls and never triggers
    // whileOpen.
    opened.push_back(url);
}

} // namespace orvane::gui::test
