#pragma once

// How the main window's commands take the folders of a selection: Lock File
// and Self Unlock skip them unless the user says otherwise, "Lock Folder"
// and "Crush Folder" in the list's menu and a folder dropped on the window
// take them at once.

#include <QString>
#include <QStringList>

class QWidget;

namespace kelvora::app {

// The selected paths parted, display order kept.
struct SelectionParts {
    QStringList files;
    QStringList folders;
    QStringList all;  // files and folders, no other kind of entry
};
SelectionParts partSelection(const QStringList& paths);

// "lock the N folders too, each into one file?", No the default (the
// command then skips folders, as it always has). True for Yes.
bool askFoldersToo(QWidget* owner, qsizetype folders);

// One question before folders are crushed, saying how many files and bytes
// go; Cancel the default. Fills `withSharedFiles` with those that have other
// names (hard links), which the caller asks about. False on Cancel or when a
// folder cannot be read (the user is told).
bool askCrushFolders(QWidget* owner, const QStringList& folders, QStringList* withSharedFiles);

// The items of folders a batch left out, for the user.
QString leftOutText(const QStringList& notes);

}  // namespace kelvora::app
