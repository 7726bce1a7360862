#pragma once

// The texts only the desktop program shows. The texts it shares with
// kelvora-cli and the self-unlocking program live with the library layer
// they speak of: core/locked/LockedErrors.h, keybox/KeyBoxErrors.h,
// crusher/CrushMessages.h and the step texts of core/crypto/ProgressState.h.
namespace kelvora::app::messages {

// The program's name: the main window's title, the title of its message
// boxes and the sender of its desktop notifications.
inline constexpr const char* ProgramName = "Kelvora";
inline constexpr const char* FileNotFound = "File not Found";
inline constexpr const char* HelpFileMissing = "Help file not exists";
inline constexpr const char* TempFolderMissing = "Path Error,Temporary directory does not exist!";
inline constexpr const char* BackupDone = "Backup to the file: ";
inline constexpr const char* SelectTargetFolder = "Select a target directory";
// Lock File and Self Unlock with folders among the selected items; N is
// their count.
inline constexpr const char* LockFoldersToo = "lock the N folders too, each into one file?";
// The list's menu entries that take the selected folders.
inline constexpr const char* LockFolder = "Lock Folder";
inline constexpr const char* CrushFolder = "Crush Folder";
// Crush Folder, when files in the folders have other names; %1 is one of them.
inline constexpr const char* CrushFolderLinkedQuestion =
    "Some files in it have other names (hard links) that share their content and would lose it too, among them "
    "\"%1\". Crush them anyway?";

// The file list: its columns, the kind of a folder, what it says over the
// list, under the path bar and when a name cannot be changed in place.
inline constexpr const char* NameHeader = "Name";
inline constexpr const char* SizeHeader = "Size";
inline constexpr const char* TypeHeader = "Type";
inline constexpr const char* DateHeader = "Date Modified";
inline constexpr const char* FolderType = "Folder";
inline constexpr const char* FolderUnreadable = "The folder \"%1\" cannot be read: %2.";
inline constexpr const char* FolderReading = "Reading the folder...";
inline constexpr const char* PathMissing = "There is no folder \"%1\". Correct the path and press Enter, or Esc.";
inline constexpr const char* PathNotAFolder = "\"%1\" is not a folder. Correct the path and press Enter, or Esc.";
inline constexpr const char* RenameInvalid = "\"%1\" cannot be a file name.";
inline constexpr const char* RenameFailed = "\"%1\" could not be renamed to \"%2\": %3.";
inline constexpr const char* RenameTaken = "a file of that name exists already";

// The password box of the file commands.
inline constexpr const char* CheckingPassword = "Checking the password...";
inline constexpr const char* PasswordFieldName = "Password";
inline constexpr const char* PasswordFieldDescription = "The password of %1, 1 to %2 bytes.";
inline constexpr const char* ConfirmFieldName = "Confirm password";
inline constexpr const char* ConfirmFieldDescription =
    "The same password again, so that a typing error cannot lock files under a password nobody knows.";
inline constexpr const char* ShowPasswordDescription = "Shows the typed password in clear text.";
inline constexpr const char* CouldNotRead = "Could not read \"%1\":\n%2";
// Encryption "None": the password only guards the unlocking in Kelvora.
inline constexpr const char* LockWithoutEncryption =
    "Encryption is \"None\" in Settings: the content will be stored WITHOUT encryption. Anyone can read it "
    "from the locked file; the password is only asked by Kelvora when unlocking.";
inline constexpr const char* FileWithoutEncryption =
    "This file's content is stored without encryption: the password is only asked by Kelvora.";
inline constexpr const char* StoredWithoutEncryption = "%1, stored without encryption (Encryption \"None\")";

// The end of a crush run that a cancel cut short, and the question about a
// file with other names.
inline constexpr const char* CrushCutShort = "the overwriting of \"%1\" was cut short at %2 % and the file deleted";
inline constexpr const char* CrushFullBefore = "%1 before it crushed in full";
inline constexpr const char* CrushFullAfter = "%1 after it crushed in full";
inline constexpr const char* CrushLeftAlone = "%1 after it left alone";
inline constexpr const char* CrushLinkedQuestion =
    "\"%1\" has %2 other name(s) (hard links) that share its content and would lose it too. Crush it anyway?";
// The progress window's caption while a file is overwritten.
inline constexpr const char* CrushPass = "Overwriting: pass %1 of %2";

// The key box windows.
inline constexpr const char* KeyBoxOldPasswordName = "Old password";
inline constexpr const char* KeyBoxPasswordName = "Password";
inline constexpr const char* KeyBoxAgainName = "Password again";
inline constexpr const char* KeyBoxPasswordDescription = "The key box password, 1 to 16 bytes.";
inline constexpr const char* KeyBoxFilterName = "Filter";
inline constexpr const char* KeyBoxFilterDescription = "Lists only the items whose names hold this text.";
inline constexpr const char* KeyBoxItemsName = "Items";
inline constexpr const char* KeyBoxItemsDescription =
    "The names of the notes in the key box; choose one to show its text.";
inline constexpr const char* KeyBoxTextName = "Note text";
inline constexpr const char* KeyBoxTextDescription = "The text of the chosen item, at most 100 bytes; Save stores it.";
inline constexpr const char* KeyBoxTextHidden = "The text is hidden. Tick \"Show text\" to see it.";
inline constexpr const char* KeyBoxShowText = "Show &text";
inline constexpr const char* KeyBoxShowTextDescription =
    "Shows or hides the note's text, for example while the screen is shared.";
inline constexpr const char* KeyBoxAddDescription = "Adds a new item and asks its name.";
inline constexpr const char* KeyBoxDeleteDescription = "Deletes the chosen item, after asking.";
inline constexpr const char* KeyBoxSaveDescription = "Stores the note's text in the key box file.";

// The about box, for screen readers.
inline constexpr const char* HomePageName = "Home page";
inline constexpr const char* ManualButtonDescription =
    "Opens the user manual in the web browser, or in a window of its own when no browser answers.";

// The manual's own window, where no browser answers.
inline constexpr const char* ManualTitle = "Kelvora manual";
inline constexpr const char* ManualBack = "< &Back";
inline constexpr const char* ManualForward = "&Forward >";
inline constexpr const char* ManualContents = "&Contents";
inline constexpr const char* ManualClose = "Close";

// The options dialog, for screen readers.
inline constexpr const char* EncryptionNoneDescription =
    "Locked files keep their content unencrypted; anyone can read it with other tools.";
inline constexpr const char* EncryptionClassicDescription = "AES-128, the format every Kelvora opens (the default).";
inline constexpr const char* EncryptionStrongDescription =
    "Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected; only Kelvora 2 opens it.";
inline constexpr const char* TempFolderName = "Temporary file folder";
inline constexpr const char* TempFolderDescription = "Where compressed copies are made while files are locked.";
inline constexpr const char* BrowseTempFolderName = "Browse for the temporary file folder";
inline constexpr const char* BrowseTempFolderDescription = "Chooses another temporary file folder.";
inline constexpr const char* ResetTempFolderName = "Reset the temporary file folder";
inline constexpr const char* ResetTempFolderDescription = "Goes back to the system's temporary folder.";
inline constexpr const char* KeyBoxFileName = "Key box file";
inline constexpr const char* KeyBoxFileDescription = "The file that holds the key box of password notes.";
inline constexpr const char* BrowseKeyBoxName = "Browse for the key box file";
inline constexpr const char* BrowseKeyBoxDescription = "Chooses another key box file.";
inline constexpr const char* BackupKeyBoxName = "Back up the key box file";
inline constexpr const char* BackupKeyBoxDescription = "Copies the key box file to a new file; never over another one.";
inline constexpr const char* ResetKeyBoxPasswordDescription =
    "Asks the old key box password and a new one; the key box is rewritten when Ok closes the dialog.";

// Buttons that say what they do.
inline constexpr const char* CrushButton = "&Crush";
inline constexpr const char* SkipButton = "&Skip";
inline constexpr const char* TryAgainButton = "&Try Again";
inline constexpr const char* DiscardButton = "&Discard";

// Accessible names and descriptions of the main window's parts, read out by
// screen readers.
inline constexpr const char* StepBarName = "Current step";
inline constexpr const char* BatchBarName = "Whole batch";
inline constexpr const char* BatchFilesName = "Files of the batch";
inline constexpr const char* BatchFilesDescription = "The file in work is selected.";
inline constexpr const char* StatusPathName = "Selected file";
inline constexpr const char* StatusSummaryName = "Last command";
inline constexpr const char* PlacesName = "Places";
inline constexpr const char* PlacesDescription =
    "Your home folder, the usual folders, the whole file system and the mounted volumes; choose one to list it.";
inline constexpr const char* FoldersName = "Folders";
inline constexpr const char* FoldersDescription = "The folder tree; the folder chosen here is listed in the file list.";
inline constexpr const char* PathName = "Folder path";
inline constexpr const char* PathDescription = "The folder shown; type a path and press Enter to go there.";
inline constexpr const char* FilesName = "Files";
inline constexpr const char* FilesDescription =
    "The files and folders of the chosen folder. Select files, then choose a command from the toolbar or from "
    "the context menu (Menu key or Shift+F10).";

}  // namespace kelvora::app::messages
