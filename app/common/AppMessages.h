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

}  // namespace kelvora::app::messages
