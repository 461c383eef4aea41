/*
 * Implements the prompts with Qt's own message boxes, file dialogs and desktop services, rewording
 * the core's texts first: titles pass through DisplayText and lose their line breaks, filters pass
 * through QtFileFilter. CreateMessageBox builds an unshown box from an icon and a button set, and
 * Message runs it modally and maps the pressed button onto a PromptAnswer. SaveFile builds its own
 * QFileDialog so that the default extension can follow the type the user picks.
 */
#include "widgets/Prompts.hpp"

#include "session/Texts.hpp"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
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
    // Reached only for a value outside the four enumerators.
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
    // PromptButtons::Ok keeps this set; the two Yes/No kinds share one set and differ only in the
    // default button chosen below.
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    switch (buttons) {
    case PromptButtons::Ok: break;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoDefaultNo: shown = QMessageBox::Yes | QMessageBox::No; break;
    case PromptButtons::YesNoCancel: shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    // The box is parented to owner but not shown; the caller runs it and deletes it.
    auto* box = new QMessageBox(BoxIcon(icon), TitleText(caption), DisplayText(text), shown, owner);
    if (buttons == PromptButtons::YesNoDefaultNo) box->setDefaultButton(QMessageBox::No);
    if (buttons == PromptButtons::YesNoCancel) box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

PromptAnswer DialogPrompts::Message(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                                    PromptButtons buttons)
{
    // Deleting the box as soon as it is answered, rather than leaving it to owner, stops answered
    // boxes from piling up under the window.
    const std::unique_ptr<QMessageBox> box(CreateMessageBox(owner, text, caption, icon, buttons));
    const int pressed = box->exec();
    if (buttons == PromptButtons::Ok) return PromptAnswer::Ok;
    if (pressed == QMessageBox::Yes) return PromptAnswer::Yes;
    // In a Yes/No/Cancel box any result but Yes or No, such as Esc or closing the box, counts as
    // Cancel; in a Yes/No box it counts as No.
    if (buttons == PromptButtons::YesNoCancel && pressed != QMessageBox::No) return PromptAnswer::Cancel;
    return PromptAnswer::No;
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
    QFileDialog dialog(owner, TitleText(title), current, QtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension takes the one of the type chosen
    // ("Orvane map (*.qvm)" or "MBTiles (*.mbtiles)"); the dialog asks
    // before replacing the file of that name.
    const auto suffixOf = [](const QString& nameFilter) {
        // Matches only a filter that ends in a single pattern: "MBTiles (*.mbtiles)" yields
        // "mbtiles", while "Maps (*.qvm *.mbtiles)" yields an empty suffix, so no extension is
        // added.
        static const QRegularExpression onePattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)$"));
        return onePattern.match(nameFilter).captured(1);
    };
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    // The dialog is the connection's context, so the lambda holding a reference to it is dropped
    // along with it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixOf](const QString& nameFilter) { dialog.setDefaultSuffix(suffixOf(nameFilter)); });
    if (dialog.exec() != QDialog::Accepted) return {};
    // value(0) gives an empty string when nothing was selected.
    return dialog.selectedFiles().value(0);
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
