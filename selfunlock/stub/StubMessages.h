#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The texts of the self-unlocking program, in the terminal and in the
// dialogue tool alike. "Password Error!" is the locked files' own
// (core/locked/LockedErrors.h); the step texts are core/io/ProgressState.h's.
namespace kelvora::selfunlock::messages {

inline constexpr const char* CaptionSuffix = " -Self Unlock";  // after the program's file name
inline constexpr const char* InputPassword = "Input Password:";
inline constexpr const char* SelectDirectory = "Select a Directory:";
inline constexpr const char* BadDirectory = "Input a error directory!";
inline constexpr const char* CannotCreateDirectory = "Unable to create directory";
inline constexpr const char* Cancelled = "Cancelled: nothing was restored.";
inline constexpr const char* NothingRestored = "Nothing was restored.";

inline constexpr const char* PressEnterToClose = "Press Enter to close this window.";
// The Windows program's window: its buttons, the folder picker's title and
// the one failure it has of its own.
inline constexpr const char* BrowseButton = "Browse...";
inline constexpr const char* UnlockButton = "Unlock";
inline constexpr const char* CancelButton = "Cancel";
inline constexpr const char* SelectTargetDirectory = "Select a target directory";
inline constexpr const char* CannotStartRestore = "Cannot start the restore.";
// The dialog tools' answers to the replace question.
inline constexpr const char* ReplaceButton = "Replace";
inline constexpr const char* KeepBothButton = "Keep both";

// Scripts: an existing file of the output name without --overwrite.
inline constexpr const char* OverwriteHint = "hint: give --overwrite to replace it";
// A program asked for a dialogue it cannot hold.
inline constexpr const char* NoTerminal = "there is no terminal to ask for the password on";
inline constexpr const char* PasswordOptionHint =
    "hint: give the password with --password-file FILE or --password-fd N (see --help)";
inline constexpr const char* NoDialogue =
    "cannot ask for the password: there is no terminal, and neither a dialog tool (zenity, kdialog) nor a terminal "
    "program is installed. Run this program in a terminal.";
inline constexpr const char* NoWindowHint =
    "hint: give the folder and the password with --to FOLDER --password-file FILE (see --help)";
// Windows programs share no numbered descriptors but standard input.
inline constexpr const char* WindowsDescriptorNote = " (Windows: only 0, standard input)";

inline std::string restoreFailed(const std::string& reason) {
    return "Restore failed: " + reason;
}

inline std::string damaged(const std::string& detail) {
    return "the carried file is damaged (" + detail + ")";
}

inline std::string restored(const std::string& output) {
    return "Restored " + output;
}

inline std::string noCarriedFile(const std::string& programName) {
    return programName + " carries no file to restore: it ends without a valid trailer.";
}

inline std::string noWindow(const std::string& programName) {
    return programName + ": cannot open its window: there is no display to show it on.";
}

inline std::string cannotReadPasswordFd(int fd) {
    return "cannot read the password from file descriptor " + std::to_string(fd);
}

inline std::string cannotReadPasswordFile(const std::string& file) {
    return "cannot read the password file \"" + file + "\"";
}

inline std::string existsAlready(const std::string& output) {
    return "\"" + output + "\" exists already; nothing was restored.";
}

// The question before an existing file is replaced: on the terminal (where
// the yes/no question adds "[y/N]"), in a dialog tool (Replace / Keep both)
// and in the Windows window (Yes / No / Cancel). `numbered` is the name the
// restored file gets beside it.
inline std::string replaceOnTerminal(const std::string& output) {
    return "\"" + output + "\" exists already. Replace it? (no: keep both)";
}

inline std::string replaceInDialog(const std::string& output, const std::string& numbered) {
    return "\"" + output + "\" exists already.\n\nReplace it, or keep both and save the restored file as \"" +
           numbered + "\"?";
}

inline std::string replaceInWindow(const std::string& output, const std::string& numbered) {
    return "\"" + output +
           "\" exists already.\n\nReplace it?\n\nYes: replace it.\nNo: keep both, the restored file is saved as \"" +
           numbered + "\".";
}

// The items of a restored folder left out on their way, one a line (the
// first `shown` of them), for a message box or the terminal.
inline std::string notesText(const std::vector<std::string>& notes, std::size_t shown = 10) {
    std::string text;
    for (std::size_t i = 0; i < notes.size() && i < shown; ++i)
        text += notes[i] + "\n";
    if (notes.size() > shown) text += "... and " + std::to_string(notes.size() - shown) + " more\n";
    return text;
}

}  // namespace kelvora::selfunlock::messages
