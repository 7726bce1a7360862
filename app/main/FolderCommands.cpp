/*
 * Sorts selected paths into files and folders by asking the file system, and holds the questions
 * and the closing text for commands that take folders. A command parts its selection first and may
 * then pass the folders to one of the two questions, whose answer decides whether they are taken.
 * leftOutText turns a batch's notes into one message afterwards.
 */
#include "app/main/FolderCommands.h"

#include "app/common/AppMessages.h"
#include "app/common/Dialogs.h"
#include "app/common/FilePaths.h"
#include "crusher/CrushFolder.h"
#include "crusher/CrushMessages.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>

namespace kelvora::app {

SelectionParts partSelection(const QStringList& paths) {
    SelectionParts parts;
    for (const QString& path : paths) {
        // Asked with the path's own bytes: a name that is not UTF-8 is a
        // folder like any other.
        if (isDirectory(path)) {
            parts.folders << path;
        } else if (isRegularFile(path)) {
            parts.files << path;
        } else {
            // A path that passes neither test is skipped before `all` is filled, so `all` holds
            // exactly what the other two lists hold together.
            continue;
        }
        parts.all << path;
    }
    return parts;
}

bool askFoldersToo(QWidget* owner, qsizetype folders) {
    QMessageBox box(QMessageBox::Question, QString(),
                    ui(messages::LockFoldersToo).replace(QLatin1String("N"), QString::number(folders)),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("foldersTooBox"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool askCrushFolders(QWidget* owner, const QStringList& folders, QStringList* withSharedFiles) {
    std::size_t files = 0;
    std::int64_t bytes = 0;
    for (const QString& folder : folders) {
        try {
            const crusher::FolderContents contents = crusher::contentsOf(nativePath(folder));
            files += contents.files;
            bytes += contents.bytes;
            for (const auto& shared : contents.shared)
                *withSharedFiles << pathFromNative(shared);
        } catch (const std::exception& error) {
            showError(owner,
                      ui(messages::CouldNotRead).arg(displayPath(folder), displayPath(pathFromBytes(error.what()))));
            // One unreadable folder ends the whole question, so nobody confirms totals that leave
            // a folder out. The list of shared files may be partly filled by then; it counts only
            // after a true result.
            return false;
        }
    }
    const QString size = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    const QString question = QString::fromStdString(
        crusher::messages::confirmFolders(static_cast<std::size_t>(folders.size()), files, size.toStdString()));
    return askCrush(owner, question, folders);
}

QString leftOutText(const QStringList& notes) {
    constexpr qsizetype shown = 20;
    // With 23 notes the user sees 20 lines and "... and 3 more"; with exactly 20 there is no extra
    // line.
    QStringList lines = notes.mid(0, shown);
    if (notes.size() > shown)
        lines << QCoreApplication::translate("FolderCommands", "... and %1 more").arg(notes.size() - shown);
    return QCoreApplication::translate("FolderCommands",
                                       "Some items of the folders were left out or changed on their way:\n\n") +
           lines.join(QLatin1Char('\n'));
}

}  // namespace kelvora::app
