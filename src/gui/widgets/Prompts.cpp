#include "widgets/Prompts.hpp"

#include "session/Texts.hpp"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include <memory>

namespace orvane::gui {

namespace {

QMessageBox::Icon BoxIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

/// A title on one line.
QString TitleText(const QString& title)
{
    return DisplayText(title).replace(u'\n', u' ');
}

} // namespace

QMessageBox* CreateMessageBox(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                              PromptButtons buttons)
{
    const bool yesNo = buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoDefaultNo;
    auto* box = new QMessageBox(BoxIcon(icon), TitleText(caption), DisplayText(text),
                                yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    if (buttons == PromptButtons::YesNoDefaultNo) box->setDefaultButton(QMessageBox::No);
    return box;
}

PromptAnswer DialogPrompts::Message(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                                    PromptButtons buttons)
{
    const std::unique_ptr<QMessageBox> box(CreateMessageBox(owner, text, caption, icon, buttons));
    const int pressed = box->exec();
    if (buttons == PromptButtons::Ok) return PromptAnswer::Ok;
    return pressed == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

QString DialogPrompts::OpenFile(QWidget* owner, const QString& title, const QString& filter, const QString& current)
{
    return QFileDialog::getOpenFileName(owner, TitleText(title), current, QtFileFilter(filter));
}

QStringList DialogPrompts::OpenFiles(QWidget* owner, const QString& title, const QString& filter,
                                     const QString& current)
{
    return QFileDialog::getOpenFileNames(owner, TitleText(title), current, QtFileFilter(filter));
}

QString DialogPrompts::SaveFile(QWidget* owner, const QString& title, const QString& filter, const QString& current)
{
    return QFileDialog::getSaveFileName(owner, TitleText(title), current, QtFileFilter(filter));
}

QString DialogPrompts::ChooseFolder(QWidget* owner, const QString& title)
{
    return QFileDialog::getExistingDirectory(owner, TitleText(title),
                                             QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

int DialogPrompts::Exec(QDialog& dialog)
{
    return dialog.exec();
}

void DialogPrompts::OpenWithDesktop(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace orvane::gui
