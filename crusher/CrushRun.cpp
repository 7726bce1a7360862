/*
 * Crushes a list of files in order and gathers one outcome, which keeps its count when a failure
 * or a cancel ends the loop early.
 */
#include "crusher/CrushRun.h"

#include "crusher/CrushFile.h"

namespace kelvora::crusher {

CrushOutcome CrushRun(const std::vector<std::filesystem::path>& paths, ProgressState& progress,
                      const std::function<void()>& afterBlock, OnCancel onCancel, OtherLinks otherLinks) {
    CrushOutcome outcome;
    for (const auto& path : paths) {
        // A cancel between two files must not be lost to the reset below.
        if (onCancel == OnCancel::StopRun && progress.cancelRequested()) {
            outcome.cancelled = true;
            break;
        }
        progress.CancelFlag.store(ProgressState::Go);
        progress.State.store(ProgressState::ByteStage);
        progress.BytesDone.store(0);
        progress.setCurrentFile(path.string());
        try {
            CrushFile(path, progress, afterBlock, otherLinks);
        } catch (const std::exception& error) {
            outcome.failure = CrushFailure{path, error.what(), std::current_exception()};
            break;
        }
        ++outcome.crushed;
        // The file was deleted even if cut short, so it is already counted. With NextFile, a
        // cancel during the second of three files gives crushed 3 and cancelled true, as the flag
        // is reset for the third.
        if (progress.cancelRequested()) {
            outcome.cancelled = true;
            if (onCancel == OnCancel::StopRun) break;
        }
    }
    progress.State.store(ProgressState::Idle);
    return outcome;
}

}  // namespace kelvora::crusher
