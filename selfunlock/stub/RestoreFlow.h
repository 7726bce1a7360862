#pragma once

#include "core/crypto/Secret.h"
#include "core/io/ProgressState.h"
#include "selfunlock/stub/CarriedFile.h"
#include "selfunlock/stub/RestoreWorker.h"

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvora::selfunlock {

// The file system calls a restore makes before and after the worker runs.
// Each program brings its own: the Windows one works on the Windows API
// itself, since std::filesystem's operations would bring a large part of
// the C++ runtime into a program that has to stay small.
class RestoreFolders {
public:
    virtual ~RestoreFolders() = default;
    // The folder as the user gave it, made absolute.
    virtual std::filesystem::path absolute(const std::string& folder) const = 0;
    // Creates the folder with its missing parents. nullopt when it is a
    // folder then; else the detail for the message, "FOLDER: REASON".
    virtual std::optional<std::string> make(const std::string& folder) = 0;
    // After a failed or cancelled restore: takes away the folders that make()
    // created for it, as long as they are still empty.
    virtual void removeMade() = 0;
    virtual bool exists(const std::filesystem::path& path) const = 0;
    // A path as UTF-8 text, for a message.
    virtual std::string textOf(const std::filesystem::path& path) const = 0;
};

// The other side of a restore: the user in a dialogue (a terminal, dialog
// boxes) or the script that started the program. It answers the flow's
// questions, runs the restore with its progress shown, and shows the
// messages; the flow decides what is asked when and what each answer means.
class RestorePrompter {
public:
    virtual ~RestorePrompter() = default;
    // nullopt when the dialogue was closed or the password cannot be read;
    // closed() then says so.
    virtual std::optional<crypto::Secret> askPassword() = 0;
    // The target folder, `current` being the one offered; nullopt when the
    // dialogue was closed.
    virtual std::optional<std::string> askFolder(const std::string& current) = 0;
    // Whether to replace `output`, a file that exists already, or keep both;
    // nullopt to leave it and restore nothing.
    virtual std::optional<ExistingFile> askReplace(const std::filesystem::path& output) = 0;
    // The dialogue ended before a restore: says why, returns the exit code.
    virtual int closed() = 0;
    // Runs the restore to its end, showing its progress.
    virtual RestoreResult restore(const RestoreJob& job) = 0;
    // A message of the dialogue (in its window, on its terminal, else on
    // standard error), shown escaped: messages carry names read from the
    // program file.
    virtual void say(const std::string& text) = 0;
    // Two lines in one message (one box), each escaped on its own.
    virtual void sayLines(const std::string& first, const std::string& second) = 0;
    // A line on standard error, and one on standard output; escaped too.
    virtual void complain(const std::string& text) = 0;
    virtual void print(const std::string& text) = 0;
    // After the result went to standard output and error: the dialogue's own
    // way of showing it, if it has one.
    virtual void restoreEnded(const RestoreResult& result) = 0;
};

struct RestoreSettings {
    std::string offeredFolder;                // the program's own
    std::optional<std::string> targetFolder;  // --to: the folder is not asked
    // A dialogue asks again after a wrong password or a folder that cannot
    // be made; a script ends with the exit code that says which.
    bool interactive = false;
    // The dialog boxes ask for the password again with the folder.
    bool passwordWithFolder = false;
    bool overwrite = false;  // --overwrite: a script may replace an existing file
    mode_t fileMode = 0644;
};

// The restore both self-unlocking programs hold with their user or script:
// the password (checked before any folder is made, so that a mistyped one
// leaves no new empty folders behind), the folder, what to do with an
// existing file of the output name, the restore, and its result. Returns
// the exit code (StubExitCode).
class RestoreFlow {
public:
    RestoreFlow(std::filesystem::path program, const CarriedFile& carried, ProgressState& progress,
                RestoreSettings settings, RestorePrompter& prompter, RestoreFolders& folders);

    int run();

private:
    int steps();
    // Creates the folder; false (and the message shown) when that fails.
    bool prepareFolder(const std::string& folder);
    // What to do with an existing file of the output name in `folder`:
    // asked in a dialogue, --overwrite for scripts. nullopt: nothing is restored.
    std::optional<ExistingFile> decideExisting(const std::string& folder);
    int restore(const std::string& folder, const crypto::Secret& password, ExistingFile existing);

    std::filesystem::path program_;
    const CarriedFile& carried_;
    ProgressState& progress_;
    RestoreSettings settings_;
    RestorePrompter& prompter_;
    RestoreFolders& folders_;
};

}  // namespace kelvora::selfunlock
