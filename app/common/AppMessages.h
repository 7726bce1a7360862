#pragma once

#include <QCoreApplication>
#include <QString>

// The texts only the desktop program shows. The texts it shares with
// kelvora-cli and the self-unlocking program live with the library layer
// they speak of: core/locked/LockedErrors.h, core/password/PasswordRule.h, keybox/KeyBoxErrors.h,
// crusher/CrushMessages.h and the step texts of core/io/ProgressState.h.
namespace kelvora::app {

// A text of the desktop program in the user's language. `sourceText` is one
// of the texts below or of the library layers' messages headers (listed for
// the translators in LibraryMessages.cpp), all in the translation context
// "Messages"; a text without a translation stays as it is.
inline QString ui(const char* sourceText) {
    return QCoreApplication::translate("Messages", sourceText);
}

}  // namespace kelvora::app

namespace kelvora::app::messages {

// The program's name: the main window's title, the title of its message
// boxes and the sender of its desktop notifications.
inline constexpr const char* ProgramName = QT_TRANSLATE_NOOP("Messages", "Kelvora");
inline constexpr const char* FileNotFound = QT_TRANSLATE_NOOP("Messages", "File not Found");
inline constexpr const char* HelpFileMissing = QT_TRANSLATE_NOOP("Messages", "Help file not exists");
inline constexpr const char* TempFolderMissing =
    QT_TRANSLATE_NOOP("Messages", "Path Error,Temporary directory does not exist!");
inline constexpr const char* BackupDone = QT_TRANSLATE_NOOP("Messages", "Backup to the file: ");
// A backup that failed: %1 is one of the steps below, with the file or
// folder in it, and %2 the system's reason.
inline constexpr const char* BackupFailed = QT_TRANSLATE_NOOP("Messages", "Backup failed: %1: %2");
inline constexpr const char* BackupCannotRead = QT_TRANSLATE_NOOP("Messages", "cannot read \"%1\"");
inline constexpr const char* BackupCannotWriteFolder =
    QT_TRANSLATE_NOOP("Messages", "cannot write to the folder \"%1\"");
inline constexpr const char* BackupCannotWrite = QT_TRANSLATE_NOOP("Messages", "cannot write \"%1\"");
inline constexpr const char* BackupCannotCreate = QT_TRANSLATE_NOOP("Messages", "cannot create \"%1\"");
inline constexpr const char* BackupExists =
    QT_TRANSLATE_NOOP("Messages", "Backup failed: the file \"%1\" already exists.");
inline constexpr const char* SelectTargetFolder = QT_TRANSLATE_NOOP("Messages", "Select a target directory");
// Lock File and Self Unlock with folders among the selected items; N is
// their count.
inline constexpr const char* LockFoldersToo =
    QT_TRANSLATE_NOOP("Messages", "lock the N folders too, each into one file?");
// The list's menu entries that take the selected folders.
inline constexpr const char* LockFolder = QT_TRANSLATE_NOOP("Messages", "Lock Folder");
inline constexpr const char* CrushFolder = QT_TRANSLATE_NOOP("Messages", "Crush Folder");
// Crush Folder, when files in the folders have other names; %1 is one of them.
inline constexpr const char* CrushFolderLinkedQuestion = QT_TRANSLATE_NOOP(
    "Messages",
    "Some files in it have other names (hard links) that share their content and would lose it too, among them "
    "\"%1\". Crush them anyway?");

// The file list: its columns, the kind of a folder, what it says over the
// list, under the path bar and when a name cannot be changed in place.
inline constexpr const char* NameHeader = QT_TRANSLATE_NOOP("Messages", "Name");
inline constexpr const char* SizeHeader = QT_TRANSLATE_NOOP("Messages", "Size");
inline constexpr const char* TypeHeader = QT_TRANSLATE_NOOP("Messages", "Type");
inline constexpr const char* DateHeader = QT_TRANSLATE_NOOP("Messages", "Date Modified");
inline constexpr const char* FolderType = QT_TRANSLATE_NOOP("Messages", "Folder");
inline constexpr const char* FolderUnreadable = QT_TRANSLATE_NOOP("Messages", "The folder \"%1\" cannot be read: %2.");
inline constexpr const char* FolderReading = QT_TRANSLATE_NOOP("Messages", "Reading the folder...");
inline constexpr const char* PathMissing =
    QT_TRANSLATE_NOOP("Messages", "There is no folder \"%1\". Correct the path and press Enter, or Esc.");
inline constexpr const char* PathNotAFolder =
    QT_TRANSLATE_NOOP("Messages", "\"%1\" is not a folder. Correct the path and press Enter, or Esc.");
inline constexpr const char* RenameInvalid = QT_TRANSLATE_NOOP("Messages", "\"%1\" cannot be a file name.");
inline constexpr const char* RenameFailed = QT_TRANSLATE_NOOP("Messages", "\"%1\" could not be renamed to \"%2\": %3.");
inline constexpr const char* RenameTaken = QT_TRANSLATE_NOOP("Messages", "a file of that name exists already");

// The password box of the file commands.
inline constexpr const char* CheckingPassword = QT_TRANSLATE_NOOP("Messages", "Checking the password...");
inline constexpr const char* PasswordFieldName = QT_TRANSLATE_NOOP("Messages", "Password");
inline constexpr const char* PasswordFieldDescription =
    QT_TRANSLATE_NOOP("Messages", "The password of %1, 1 to %2 bytes.");
inline constexpr const char* ConfirmFieldName = QT_TRANSLATE_NOOP("Messages", "Confirm password");
inline constexpr const char* ConfirmFieldDescription = QT_TRANSLATE_NOOP(
    "Messages", "The same password again, so that a typing error cannot lock files under a password nobody knows.");
inline constexpr const char* ShowPasswordDescription =
    QT_TRANSLATE_NOOP("Messages", "Shows the typed password in clear text.");
inline constexpr const char* CouldNotRead = QT_TRANSLATE_NOOP("Messages", "Could not read \"%1\":\n%2");
// Encryption "None": the password only guards the unlocking in Kelvora.
inline constexpr const char* LockWithoutEncryption = QT_TRANSLATE_NOOP(
    "Messages",
    "Encryption is \"None\" in Settings: the content will be stored WITHOUT encryption. Anyone can read it "
    "from the locked file; the password is only asked by Kelvora when unlocking.");
inline constexpr const char* FileWithoutEncryption = QT_TRANSLATE_NOOP(
    "Messages", "This file's content is stored without encryption: the password is only asked by Kelvora.");
inline constexpr const char* StoredWithoutEncryption =
    QT_TRANSLATE_NOOP("Messages", "%1, stored without encryption (Encryption \"None\")");

// The end of a crush run that a cancel cut short, and the question about a
// file with other names.
inline constexpr const char* CrushCutShort =
    QT_TRANSLATE_NOOP("Messages", "the overwriting of \"%1\" was cut short at %2 % and the file deleted");
inline constexpr const char* CrushFullBefore = QT_TRANSLATE_NOOP("Messages", "%1 before it crushed in full");
inline constexpr const char* CrushFullAfter = QT_TRANSLATE_NOOP("Messages", "%1 after it crushed in full");
inline constexpr const char* CrushLeftAlone = QT_TRANSLATE_NOOP("Messages", "%1 after it left alone");
inline constexpr const char* CrushLinkedQuestion = QT_TRANSLATE_NOOP(
    "Messages",
    "\"%1\" has %2 other name(s) (hard links) that share its content and would lose it too. Crush it anyway?");
// The progress window's caption while a file is overwritten.
inline constexpr const char* CrushPass = QT_TRANSLATE_NOOP("Messages", "Overwriting: pass %1 of %2");

// The key box windows.
inline constexpr const char* KeyBoxOldPasswordName = QT_TRANSLATE_NOOP("Messages", "Old password");
inline constexpr const char* KeyBoxPasswordName = QT_TRANSLATE_NOOP("Messages", "Password");
inline constexpr const char* KeyBoxAgainName = QT_TRANSLATE_NOOP("Messages", "Password again");
inline constexpr const char* KeyBoxPasswordDescription =
    QT_TRANSLATE_NOOP("Messages", "The key box password, 1 to 16 bytes.");
inline constexpr const char* KeyBoxFilterName = QT_TRANSLATE_NOOP("Messages", "Filter");
inline constexpr const char* KeyBoxFilterDescription =
    QT_TRANSLATE_NOOP("Messages", "Lists only the items whose names hold this text.");
inline constexpr const char* KeyBoxItemsName = QT_TRANSLATE_NOOP("Messages", "Items");
inline constexpr const char* KeyBoxItemsDescription =
    QT_TRANSLATE_NOOP("Messages", "The names of the notes in the key box; choose one to show its text.");
inline constexpr const char* KeyBoxTextName = QT_TRANSLATE_NOOP("Messages", "Note text");
inline constexpr const char* KeyBoxTextDescription =
    QT_TRANSLATE_NOOP("Messages", "The text of the chosen item, at most 100 bytes; Save stores it.");
inline constexpr const char* KeyBoxTextHidden =
    QT_TRANSLATE_NOOP("Messages", "The text is hidden. Tick \"Show text\" to see it.");
inline constexpr const char* KeyBoxShowText = QT_TRANSLATE_NOOP("Messages", "Show &text");
inline constexpr const char* KeyBoxShowTextDescription =
    QT_TRANSLATE_NOOP("Messages", "Shows or hides the note's text, for example while the screen is shared.");
inline constexpr const char* KeyBoxAddDescription = QT_TRANSLATE_NOOP("Messages", "Adds a new item and asks its name.");
inline constexpr const char* KeyBoxDeleteDescription =
    QT_TRANSLATE_NOOP("Messages", "Deletes the chosen item, after asking.");
inline constexpr const char* KeyBoxSaveDescription =
    QT_TRANSLATE_NOOP("Messages", "Stores the note's text in the key box file.");

// The about box, for screen readers.
inline constexpr const char* HomePageName = QT_TRANSLATE_NOOP("Messages", "Home page");
inline constexpr const char* ManualButtonDescription = QT_TRANSLATE_NOOP(
    "Messages", "Opens the user manual in the web browser, or in a window of its own when no browser answers.");

// The manual's own window, where no browser answers.
inline constexpr const char* ManualTitle = QT_TRANSLATE_NOOP("Messages", "Kelvora manual");
inline constexpr const char* ManualBack = QT_TRANSLATE_NOOP("Messages", "< &Back");
inline constexpr const char* ManualForward = QT_TRANSLATE_NOOP("Messages", "&Forward >");
inline constexpr const char* ManualContents = QT_TRANSLATE_NOOP("Messages", "&Contents");
inline constexpr const char* ManualClose = QT_TRANSLATE_NOOP("Messages", "Close");

// The options dialog, for screen readers.
inline constexpr const char* EncryptionNoneDescription =
    QT_TRANSLATE_NOOP("Messages", "Locked files keep their content unencrypted; anyone can read it with other tools.");
inline constexpr const char* EncryptionClassicDescription =
    QT_TRANSLATE_NOOP("Messages", "AES-128, the format every Kelvora opens (the default).");
inline constexpr const char* EncryptionStrongDescription = QT_TRANSLATE_NOOP(
    "Messages",
    "Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected; only Kelvora 2 opens it.");
inline constexpr const char* TempFolderName = QT_TRANSLATE_NOOP("Messages", "Temporary file folder");
inline constexpr const char* TempFolderDescription =
    QT_TRANSLATE_NOOP("Messages", "Where compressed copies are made while files are locked.");
inline constexpr const char* BrowseTempFolderName =
    QT_TRANSLATE_NOOP("Messages", "Browse for the temporary file folder");
inline constexpr const char* BrowseTempFolderDescription =
    QT_TRANSLATE_NOOP("Messages", "Chooses another temporary file folder.");
inline constexpr const char* ResetTempFolderName = QT_TRANSLATE_NOOP("Messages", "Reset the temporary file folder");
inline constexpr const char* ResetTempFolderDescription =
    QT_TRANSLATE_NOOP("Messages", "Goes back to the system's temporary folder.");
inline constexpr const char* KeyBoxFileName = QT_TRANSLATE_NOOP("Messages", "Key box file");
inline constexpr const char* KeyBoxFileDescription =
    QT_TRANSLATE_NOOP("Messages", "The file that holds the key box of password notes.");
inline constexpr const char* BrowseKeyBoxName = QT_TRANSLATE_NOOP("Messages", "Browse for the key box file");
inline constexpr const char* BrowseKeyBoxDescription = QT_TRANSLATE_NOOP("Messages", "Chooses another key box file.");
inline constexpr const char* BackupKeyBoxName = QT_TRANSLATE_NOOP("Messages", "Back up the key box file");
inline constexpr const char* BackupKeyBoxDescription =
    QT_TRANSLATE_NOOP("Messages", "Copies the key box file to a new file; never over another one.");
inline constexpr const char* ResetKeyBoxPasswordDescription = QT_TRANSLATE_NOOP(
    "Messages", "Asks the old key box password and a new one; the key box is rewritten when Ok closes the dialog.");

// Buttons that say what they do.
inline constexpr const char* CrushButton = QT_TRANSLATE_NOOP("Messages", "&Crush");
inline constexpr const char* SkipButton = QT_TRANSLATE_NOOP("Messages", "&Skip");
inline constexpr const char* TryAgainButton = QT_TRANSLATE_NOOP("Messages", "&Try Again");
inline constexpr const char* DiscardButton = QT_TRANSLATE_NOOP("Messages", "&Discard");

// Accessible names and descriptions of the main window's parts, read out by
// screen readers.
inline constexpr const char* StepBarName = QT_TRANSLATE_NOOP("Messages", "Current step");
inline constexpr const char* BatchBarName = QT_TRANSLATE_NOOP("Messages", "Whole batch");
inline constexpr const char* BatchFilesName = QT_TRANSLATE_NOOP("Messages", "Files of the batch");
inline constexpr const char* BatchFilesDescription = QT_TRANSLATE_NOOP("Messages", "The file in work is selected.");
inline constexpr const char* StatusPathName = QT_TRANSLATE_NOOP("Messages", "Selected file");
inline constexpr const char* StatusSummaryName = QT_TRANSLATE_NOOP("Messages", "Last command");
inline constexpr const char* PlacesName = QT_TRANSLATE_NOOP("Messages", "Places");
inline constexpr const char* PlacesDescription = QT_TRANSLATE_NOOP(
    "Messages",
    "Your home folder, the usual folders, the whole file system and the mounted volumes; choose one to list it.");
inline constexpr const char* FoldersName = QT_TRANSLATE_NOOP("Messages", "Folders");
inline constexpr const char* FoldersDescription =
    QT_TRANSLATE_NOOP("Messages", "The folder tree; the folder chosen here is listed in the file list.");
inline constexpr const char* PathName = QT_TRANSLATE_NOOP("Messages", "Folder path");
inline constexpr const char* PathDescription =
    QT_TRANSLATE_NOOP("Messages", "The folder shown; type a path and press Enter to go there.");
inline constexpr const char* FilesName = QT_TRANSLATE_NOOP("Messages", "Files");
inline constexpr const char* FilesDescription = QT_TRANSLATE_NOOP(
    "Messages",
    "The files and folders of the chosen folder. Select files, then choose a command from the toolbar or from "
    "the context menu (Menu key or Shift+F10).");

}  // namespace kelvora::app::messages
