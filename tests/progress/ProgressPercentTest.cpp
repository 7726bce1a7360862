// One rule for a stage's percent, drawn alike by the progress window, the
// command line's progress line and both self-unlocking programs.

#include "core/io/ProgressState.h"

#include <gtest/gtest.h>

#include <climits>

namespace kelvora {
namespace {

TEST(ProgressPercent, WholePercentHeldAtTheEndsAndZeroForAnEmptyStage) {
    struct Row {
        std::int32_t state, done, total;
        int percent;
    };
    const Row rows[] = {
        {1, 0, 10, 0},
        {1, 5, 10, 50},
        {1, 9, 10, 90},
        {1, 12, 10, 100},  // decompression passes its total
        {1, 0, 0, 0},
        {1, 3, 0, 0},
        {2, 1, 3, 33},
        {2, 2, 3, 66},
        {2, -5, 10, 0},
        {2, INT32_MAX, INT32_MAX, 100},
        {2, INT32_MAX - 1, INT32_MAX, 99},
        {0, 5, 10, -1},
        {9, 5, 10, -1},
        {-1, 5, 10, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(stagePercent(row.state, row.done, row.total), row.percent)
            << row.state << " " << row.done << "/" << row.total;
    }
}

// The snapshot reads the running stage's own counter: chunks in State 1,
// bytes in State 2, none outside a stage.
TEST(ProgressPercent, TheSnapshotReadsTheCounterOfItsStage) {
    struct Row {
        std::int32_t state;
        std::int32_t done, total;  // what the snapshot must show
        int percent;
        double fraction;
    };
    const Row rows[] = {
        {ProgressState::ChunkStage, 3, 4, 75, 0.75}, {ProgressState::ByteStage, 1, 8, 12, 0.125},
        {ProgressState::Idle, 0, 0, -1, 0.0},        {ProgressState::FileDone, 0, 0, -1, 0.0},
        {ProgressState::Failed, 0, 0, -1, 0.0},
    };
    for (const Row& row : rows) {
        ProgressState progress;
        progress.ChunksDone = 3;
        progress.ChunksTotal = 4;
        progress.BytesDone = 1;
        progress.BytesTotal = 8;
        progress.State = row.state;
        progress.setStepText(steps::Decrypting);
        const ProgressSnapshot view = progress.snapshot();
        EXPECT_EQ(view.state, row.state);
        EXPECT_EQ(view.done, row.done) << row.state;
        EXPECT_EQ(view.total, row.total) << row.state;
        EXPECT_EQ(view.percent, row.percent) << row.state;
        EXPECT_EQ(view.inStage(), row.percent >= 0) << row.state;
        EXPECT_DOUBLE_EQ(view.fraction(), row.fraction) << row.state;
        EXPECT_EQ(view.step, steps::Decrypting);
    }
    // Decompression counts past its total: the fraction is held at 1.
    ProgressState past;
    past.State = ProgressState::ChunkStage;
    past.ChunksDone = 12;
    past.ChunksTotal = 10;
    EXPECT_EQ(past.snapshot().percent, 100);
    EXPECT_DOUBLE_EQ(past.snapshot().fraction(), 1.0);
}

}  // namespace
}  // namespace kelvora
