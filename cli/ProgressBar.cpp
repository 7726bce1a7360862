/*
 * Turns the polled progress state into the line drawn on stderr. Each update() takes a snapshot,
 * lets trackStage() notice a new stage, file or step, and hands the resulting view to the line.
 * Percent and rate live in members between polls, so trackStage() must reset them before view()
 * stores new values. watchProgress() drives this loop on its caller's thread until the wait
 * function reports the end.
 */
#include "cli/ProgressBar.h"

#include "cli/Context.h"
#include "core/crypto/Compression.h"
#include "core/terminal/CancelSignal.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kelvora::cli {

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(50);
}  // namespace

ProgressBar::ProgressBar(ProgressState& progress, bool enabled)
    : progress_(progress), enabled_(enabled), line_(STDERR_FILENO) {}

// Also erases the line when an exception leaves watchProgress().
ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::trackStage(std::int32_t state, const std::string& step, const std::string& file) {
    if (file != file_) {
        treeStart_ = Clock::now();
        treeFirst_ = progress_.TreeBytesDone.load();
    }
    if (state == stageState_ && step == step_ && file == file_) return;
    // A change of state alone keeps the percent, so the bar does not drop to 0 between two states
    // of one step.
    if (step != step_ || file != file_) percent_ = 0;
    step_ = step;
    file_ = file;
    stageState_ = state;
    stageStart_ = Clock::now();
    // Work already counted when the stage is first seen is left out of its rate. The chunk stage
    // has its own counter.
    firstDone_ = state == ProgressState::ChunkStage ? progress_.ChunksDone.load() : progress_.BytesDone.load();
    rate_ = 0;
    // Stages of 2 GiB and more count bytes in larger units; the stage works
    // on this file or on a copy of about its size, so its size gives the unit.
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    byteShift_ = error ? 0 : ProgressScale(static_cast<std::int64_t>(size)).shift();
}

double ProgressBar::bytesPerSecond(std::int32_t state, std::int32_t done) const {
    double seconds = std::chrono::duration<double>(Clock::now() - stageStart_).count();
    // Very short spans would give wild rates, and a counter that has not moved gives none.
    if (seconds < 0.2 || done <= firstDone_) return 0;
    double units = static_cast<double>(done - firstDone_);
    // With byteShift_ 3, 1,000,000 units in 2 seconds are 8,000,000 bytes, so 4,000,000 bytes per
    // second.
    double unitBytes = state == ProgressState::ChunkStage ? static_cast<double>(crypto::CompressChunkSize)
                                                          : static_cast<double>(std::int64_t{1} << byteShift_);
    return units * unitBytes / seconds;
}

terminal::ProgressLineView ProgressBar::view() {
    // Taken before the fold below, so this poll still sees the finished state.
    const ProgressSnapshot now = progress_.snapshot();
    const std::string file = progress_.CurrentFile();
    if (now.state == ProgressState::FileDone || now.state == ProgressState::Failed) {
        progress_.foldFinishedState(now.state);
    }
    trackStage(now.state, now.step, file);
    if (now.inStage()) {
        percent_ = now.percent;
        rate_ = bytesPerSecond(now.state, now.done);
    }
    terminal::ProgressLineView view;
    // A folder in work: its files k of n, and its bytes for the bar and the rate.
    if (const std::int64_t files = progress_.TreeFilesTotal.load(); files > 0) {
        const std::int64_t bytes = progress_.TreeBytesTotal.load();
        // Capped at the total, so the percent cannot pass 100.
        const std::int64_t done = std::min(progress_.TreeBytesDone.load(), bytes);
        percent_ = bytes > 0 ? static_cast<int>(done * 100 / bytes) : 0;
        // The file in work counts as one more than those done: 2 done of 5 shows "3/5", and 5 done
        // stays "5/5".
        view.count = std::to_string(std::min(progress_.TreeFilesDone.load() + 1, files)) + "/" + std::to_string(files) +
                     " files ";
        const double seconds = std::chrono::duration<double>(Clock::now() - treeStart_).count();
        rate_ = seconds < 0.2 ? 0 : static_cast<double>(done - treeFirst_) / seconds;
    }
    view.step = now.step;
    view.percent = percent_;
    view.name = std::filesystem::path(file).filename().string();
    view.bytesPerSecond = rate_;
    return view;
}

void ProgressBar::update() {
    if (!enabled_) {
        // Still fold the states, so that the window's and the CLI's views of
        // the state machine stay the same.
        std::int32_t state = progress_.State.load();
        if (state == ProgressState::FileDone || state == ProgressState::Failed) {
            progress_.foldFinishedState(state);
        }
        return;
    }
    line_.draw(view());
}

void ProgressBar::clear() {
    line_.clear();
}

void watchProgress(const Context& ctx, ProgressState& progress,
                   const std::function<bool(std::chrono::milliseconds)>& waitFinished) {
    ProgressBar bar(progress, ctx.stderrIsTerminal());
    for (;;) {
        if (terminal::CancelSignal::raised()) progress.requestCancel();
        bar.update();
        if (waitFinished(PollInterval)) break;
    }
    // Catches a signal that arrived during the last wait, after the loop's own check.
    if (terminal::CancelSignal::raised()) progress.requestCancel();
    bar.clear();
}

}  // namespace kelvora::cli
