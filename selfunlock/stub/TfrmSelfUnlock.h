#pragma once

#include "core/io/ProgressState.h"
#include "core/terminal/ProgressLine.h"
#include "core/terminal/Terminal.h"
#include "selfunlock/stub/CarriedFile.h"
#include "selfunlock/stub/DesktopDialog.h"
#include "selfunlock/stub/PosixFolders.h"
#include "selfunlock/stub/RestoreFlow.h"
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
class TfrmSelfUnlock final : public RestorePrompter {
public:
    TfrmSelfUnlock(StubOptions options, std::filesystem::path program, mode_t fileMode, ProgressState& progress);

    // Runs the dialogue (or, with a password option, the scripted restore)
    // and returns the exit code.
    int run();

    // The restore flow's questions and messages, on the terminal, in the
    // dialog boxes, or (scripted) on the standard files.
    std::optional<crypto::Secret> askPassword() override;
    std::optional<std::string> askFolder(const std::string& current) override;
    std::optional<ExistingFile> askReplace(const std::filesystem::path& output) override;
    int closed() override;
    // Starts the worker, shows its progress until it ends.
    RestoreResult restore(const RestoreJob& job) override;
    void say(const std::string& text) override;
    void sayLines(const std::string& first, const std::string& second) override;
    void complain(const std::string& text) override;
    void print(const std::string& text) override;
    void restoreEnded(const RestoreResult& result) override;

private:
    void FormCreate();
    int runDialogue(const CarriedFile& carried);
    // The dialogue without a terminal: dialog boxes, a terminal window, or a
    // message that neither is there.
    int runWithoutTerminal(const CarriedFile& carried);
    int runFlow(const CarriedFile& carried);
    std::optional<crypto::Secret> readScriptedPassword() const;
    // Redraws the progress line and the progress dialog from the worker's progress.
    void Timer1Timer(terminal::ProgressLine* line, DialogTool::Progress* dialog);
    // In a terminal window this program opened: waits for Enter before it closes.
    void holdWindow() const;

    StubOptions options_;
    std::filesystem::path program_;
    mode_t fileMode_;
    ProgressState& progress_;
    std::string caption_;
    std::string edtPath_;  // the folder offered: the program's own
    std::optional<terminal::Terminal> terminal_;
    std::optional<DialogTool> tool_;  // the dialog boxes, in a desktop session without a terminal
    PosixFolders folders_;
};

}  // namespace kelvora::selfunlock
