#pragma once

#include "core/crypto/ProgressState.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kelvora::cli {

class Context;

// Whole percent of the running stage, as the progress window's bar shows
// it: State 1 counts chunks, State 2 bytes; a count past either end is held
// there, and a stage of total 0 shows 0. -1 for any other State.
int stagePercent(std::int32_t state, std::int32_t done, std::int32_t total) noexcept;

// One line on stderr redrawn in place: step text, percent, a bar, the
// current file's name and the stage's throughput; for a folder, its files
// k of n, and percent and throughput by its bytes. Draws nothing when
// disabled (stderr is not a terminal).
class ProgressBar {
public:
    ProgressBar(crypto::ProgressState& progress, bool enabled);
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

    std::string render(int width);
    void trackStage(std::int32_t state, const std::string& step, const std::string& file);
    double bytesPerSecond(std::int32_t state, std::int32_t done) const;

    crypto::ProgressState& progress_;
    bool enabled_;
    bool drawn_ = false;
    std::string lastLine_;
    Clock::time_point lastDraw_{};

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
void watchProgress(const Context& ctx, crypto::ProgressState& progress,
                   const std::function<bool(std::chrono::milliseconds)>& waitFinished);

}  // namespace kelvora::cli
