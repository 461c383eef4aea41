/*
 * Builds the assembly dialog: a reorderable list of input files filled from the open dialog or by
 * drag and drop, with buttons that add, remove and move entries, while Assemble and Cancel close
 * the dialog by accept or reject. The list widget is the only store of the chosen files, and Files
 * reads it back top to bottom, so the order the user arranges is the order returned. m_lastFile
 * keeps the last file picked and is handed to the next OpenFiles call.
 */
#include "converter/FileChooser.hpp"

#include "session/Texts.hpp"
#include "shell/DroppedFiles.hpp"
#include "util/Messages.hpp"
#include "widgets/Prompts.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace orvane::gui {

FileChooser::FileChooser(Prompts& prompts, QWidget* parent) : QDialog(parent), m_prompts(prompts)
{
    setObjectName(QStringLiteral("fileChooser"));
    setAcceptDrops(true);
    setWindowTitle(Translated(msg::kSelectFilesCaption));
    resize(480, 320);

    filesList = new QListWidget(this);
    filesList->setObjectName(QStringLiteral("filesList"));
    // Extended selection lets RemoveSelected delete several rows at once, while the arrow buttons
    // act only on the current row.
    filesList->setSelectionMode(QAbstractItemView::ExtendedSelection);

    addFilesButton = new QPushButton(Translated(msg::kAddFilesButton), this);
    addFilesButton->setObjectName(QStringLiteral("addFilesButton"));
    removeButton = new QPushButton(Translated(msg::kRemoveSelectedButton), this);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    upButton = new QToolButton(this);
    upButton->setObjectName(QStringLiteral("upButton"));
    upButton->setArrowType(Qt::UpArrow);
    downButton = new QToolButton(this);
    downButton->setObjectName(QStringLiteral("downButton"));
    downButton->setArrowType(Qt::DownArrow);
    assembleButton = new QPushButton(Translated(msg::kAssembleButton), this);
    assembleButton->setObjectName(QStringLiteral("assembleButton"));
    // As the default button, Assemble is pressed by Enter.
    assembleButton->setDefault(true);
    cancelButton = new QPushButton(Translated(msg::kCancelButton), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* note = new QLabel(DisplayText(Translated(msg::kTilesCoincideNote)), this);
    note->setObjectName(QStringLiteral("coincideNote"));

    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    arrows->addWidget(upButton);
    arrows->addWidget(downButton);
    arrows->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(filesList, 1);
    listRow->addLayout(arrows);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addFilesButton);
    buttons->addWidget(removeButton);
    buttons->addStretch(1);
    buttons->addWidget(assembleButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(listRow, 1);
    layout->addWidget(note);
    layout->addLayout(buttons);

    connect(addFilesButton, &QPushButton::clicked, this, &FileChooser::AddFiles);
    connect(removeButton, &QPushButton::clicked, this, &FileChooser::RemoveSelected);
    connect(upButton, &QToolButton::clicked, this, &FileChooser::MoveUp);
    connect(downButton, &QToolButton::clicked, this, &FileChooser::MoveDown);
    // accept and reject only close the dialog; the list is left as it is, so the caller reads
    // Files after accept.
    connect(assembleButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList FileChooser::Files() const
{
    QStringList files;
    for (int i = 0; i < filesList->count(); ++i) files << filesList->item(i)->text();
    return files;
}

void FileChooser::AddFiles()
{
    const QStringList chosen =
        m_prompts.OpenFiles(this, FromUtf8(msg::kAddFilesTitle), FromUtf8(msg::kAssemblyInputsFilter), m_lastFile);
    // An empty result, such as a cancelled open dialog, changes neither the list nor m_lastFile.
    if (chosen.isEmpty()) return;
    m_lastFile = chosen.back();
    filesList->addItems(chosen);
}

void FileChooser::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag is accepted only when its URLs yield at least one assembly input; any other drag is
    // refused.
    if (!shell::AssemblyInputsOf(LocalPathsOf(event->mimeData()->urls())).empty()) event->acceptProposedAction();
}

void FileChooser::dropEvent(QDropEvent* event)
{
    const std::vector<std::string> inputs = shell::AssemblyInputsOf(LocalPathsOf(event->mimeData()->urls()));
    // The inputs are worked out again here from the drop's own data rather than taken from the
    // drag check.
    if (inputs.empty()) return;
    event->acceptProposedAction();
    for (const std::string& input : inputs) filesList->addItem(PathText(input));
}

void FileChooser::RemoveSelected()
{
    const QList<QListWidgetItem*> selected = filesList->selectedItems();
    // takeItem hands the item back to the caller, so it is deleted here; the row is looked up
    // again for each item because every removal shifts the rows below it.
    for (QListWidgetItem* item : selected) delete filesList->takeItem(filesList->row(item));
}

void FileChooser::MoveUp()
{
    MoveCurrent(-1);
}

void FileChooser::MoveDown()
{
    MoveCurrent(+1);
}

void FileChooser::MoveCurrent(int step)
{
    const int row = filesList->currentRow();
    const int target = row + step;
    // No current row gives -1; a step past either end does nothing. With three rows, row 0 with
    // step -1 gives -1 and row 2 with step +1 gives 3, both refused.
    if (row < 0 || target < 0 || target >= filesList->count()) return;
    QListWidgetItem* item = filesList->takeItem(row);
    // With three rows, row 1 moving down: after the take two rows remain and inserting at 2
    // appends it, so it ends in the last place.
    filesList->insertItem(target, item);
    // Taking the item out moves the current row, so it is set again to follow the moved item.
    filesList->setCurrentRow(target);
}

} // namespace orvane::gui
