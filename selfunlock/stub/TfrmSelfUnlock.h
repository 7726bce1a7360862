#pragma once

#include "core/io/ProgressState.h"
#include "core/terminal/ProgressLine.h"
#include "core/terminal/Terminal.h"
#include "selfunlock/stub/CarriedFile.h"
#include "selfunlock/stub/DesktopDialog.h"
#include "selfunlock/stub/RestoreWorker.h"
#include "selfunlock/stub/StubOptions.h"

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvora::selfunlock {

// The self-unlocking program's dialogue on a terminal: its caption
// ("report.run -Self Unlock"), "Input Password:" without echo, "Select a
// Directory:" offering the program's own folder (Enter keeps it), then the
// restore with a progress line. "Password Error!" asks again. Unlike a window
// that stays open, it ends by saying where the file went or why nothing was
// restored, and its exit code tells a script the same. Restores run one at a
// time: the dialogue waits for the worker before it reads anything again.
// Started without a terminal in a desktop session, it holds the same dialogue
// in the desktop's dialog tool, or in a terminal window (DesktopDialog.h).
// An existing file of the output name is never replaced without a "yes".
class TfrmSelfUnlock {
public:
    TfrmSelfUnlock(StubOptions options, std::filesystem::path program, mode_t fileMode, ProgressState& progress);

    // Runs the dialogue (or, with a password option, the scripted restore)
    // and returns the exit code.
    int run();

private:
    void FormCreate();
    int runDialogue(const CarriedFile& carried);
    // The dialogue without a terminal: dialog boxes, a terminal window, or a
    // message that neither is there.
    int runWithoutTerminal(const CarriedFile& carried);
    int runDesktopDialogue(const CarriedFile& carried);
    int runScripted(const CarriedFile& carried);
    // What to do with an existing file of the output name in `folder`: asked
    // in the dialogues (default: keep both), --overwrite for scripts.
    std::optional<ExistingFile> decideExisting(const std::string& folder) const;
    // Creates the folder with its missing parents; false (and the message
    // shown) when that fails.
    bool prepareFolder(const std::string& folder);
    // After a failed or cancelled restore: removes the folders that
    // prepareFolder made, as long as they are still empty.
    void removeMadeFolders();
    bool passwordMatches(const CarriedFile& carried, const std::string& password) const;
    // Starts the worker, shows its progress until it ends and reports the result.
    int btnRunClick(const std::string& folder, const std::string& password, ExistingFile existing, int progressFd);
    // Redraws the progress line and the progress dialog from the worker's progress.
    void Timer1Timer(terminal::ProgressLine* line, DialogTool::Progress* dialog);
    // In a terminal window this program opened: waits for Enter before it closes.
    void holdWindow() const;
    void say(const std::string& text) const;
    // Two lines in one message (one dialog box), each escaped on its own.
    void sayLines(const std::string& first, const std::string& second) const;
    void complain(const std::string& text) const;

    StubOptions options_;
    std::filesystem::path program_;
    mode_t fileMode_;
    ProgressState& progress_;
    std::string caption_;
    std::string edtPath_;  // the folder offered: the program's own
    std::optional<terminal::Terminal> terminal_;
    std::optional<DialogTool> tool_;  // the dialog boxes, in a desktop session without a terminal
    // The folder prepareFolder made for the restore, and the outermost of
    // the folders it had to create for it.
    struct MadeFolders {
        std::filesystem::path target;
        std::filesystem::path outermost;
    };
    std::optional<MadeFolders> madeFolders_;
};

}  // namespace kelvora::selfunlock
