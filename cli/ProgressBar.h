#pragma once

#include "core/io/ProgressState.h"
#include "core/terminal/ProgressLine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kelvora::cli {

class Context;

// The progress line on stderr (terminal::ProgressLine) fed from the
// progress state: step text, percent, the current file's name and the
// stage's throughput; for a folder, its files k of n, and percent and
// throughput by its bytes. Draws nothing when disabled (stderr is not a
// terminal).
class ProgressBar {
public:
    ProgressBar(ProgressState& progress, bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // One poll of the progress state: redraws the line when it changed and
    // folds a finished or failed State back to 0 as the window does.
    void update();
    // Erases the line, so that messages after it start on a clean line.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    terminal::ProgressLineView view();
    void trackStage(std::int32_t state, const std::string& step, const std::string& file);
    double bytesPerSecond(std::int32_t state, std::int32_t done) const;

    ProgressState& progress_;
    bool enabled_;
    terminal::ProgressLine line_;

    // The stage being shown, for its percent and throughput.
    std::string step_;
    std::string file_;
    std::int32_t stageState_ = 0;
    int percent_ = 0;
    int byteShift_ = 0;
    std::int32_t firstDone_ = 0;
    Clock::time_point stageStart_{};
    double rate_ = 0;
    // The folder in work, if any: when it started and its bytes done then.
    Clock::time_point treeStart_{};
    std::int64_t treeFirst_ = 0;
};

// Polls `progress` every 50 ms on the calling thread until `finished`
// returns true: passes a Ctrl-C on as CancelFlag (a batch's reset may have
// cleared the handler's own store) and draws the bar when stderr is a
// terminal. The work itself runs on the batch's worker thread.
void watchProgress(const Context& ctx, ProgressState& progress,
                   const std::function<bool(std::chrono::milliseconds)>& waitFinished);

}  // namespace kelvora::cli
