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

inline std::string restoreFailed(const std::string& reason) {
    return "Restore failed: " + reason;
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
