/*
 * Checks the progress object that a worker writes while another thread reads it: its numeric
 * fields, its two texts, the cancel flag, and the step that turns a finished state back to idle. A
 * cancel lasts until reset, and reset keeps the current file's name. ProgressScale is tested
 * beside it, as it fits 64-bit totals into the 32-bit counters.
 */
#include "core/io/ProgressState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kelvora {
namespace {

TEST(ProgressState, ResetClearsAllButCurrentFile) {
    ProgressState progress;
    progress.State = ProgressState::ByteStage;
    progress.BytesDone = 5;
    progress.BytesTotal = 10;
    progress.CancelFlag = ProgressState::Cancel;
    progress.ChunksDone = 3;
    progress.ChunksTotal = 4;
    progress.setStepText("Encrypting...");
    progress.setCurrentFile("/home/ann/report.odt");

    progress.reset();

    // Goes through pointers because atomics cannot be copied into a list.
    for (const auto* field : {&progress.State, &progress.BytesDone, &progress.BytesTotal, &progress.CancelFlag,
                              &progress.ChunksDone, &progress.ChunksTotal})
        EXPECT_EQ(field->load(), 0);
    EXPECT_EQ(progress.StepText(), "");
    EXPECT_EQ(progress.CurrentFile(), "/home/ann/report.odt");
}

TEST(ProgressState, CancelStaysUntilReset) {
    ProgressState progress;
    progress.requestCancel();
    EXPECT_TRUE(progress.cancelRequested());
    progress.setStepText("Decrypting...");  // a later stage starting does not clear it
    EXPECT_TRUE(progress.cancelRequested());
    progress.reset();
    EXPECT_FALSE(progress.cancelRequested());
}

TEST(ProgressState, FoldOnlyReplacesTheValueThatWasSeen) {
    // A reader may see FileDone and, before it folds, the worker may start the next file and set
    // ChunkStage. A plain write of Idle would then wipe out the new stage, so the fold has to
    // compare and replace in one step. Its result tells whether it did.
    const struct {
        std::int32_t seen;
        std::int32_t current;  // what State holds when the fold runs
        bool folds;
        std::int32_t after;
    } cases[] = {
        {ProgressState::FileDone, ProgressState::FileDone, true, ProgressState::Idle},
        {ProgressState::Failed, ProgressState::Failed, true, ProgressState::Idle},
        // The worker moved on meanwhile: its value stays.
        {ProgressState::FileDone, ProgressState::ChunkStage, false, ProgressState::ChunkStage},
        {ProgressState::FileDone, ProgressState::Failed, false, ProgressState::Failed},
        // Only the finished values fold at all.
        {ProgressState::ByteStage, ProgressState::ByteStage, false, ProgressState::ByteStage},
        {ProgressState::Idle, ProgressState::Idle, false, ProgressState::Idle},
    };
    for (const auto& c : cases) {
        ProgressState progress;
        progress.State = c.current;
        EXPECT_EQ(progress.foldFinishedState(c.seen), c.folds) << c.seen << " over " << c.current;
        EXPECT_EQ(progress.State.load(), c.after) << c.seen << " over " << c.current;
    }
}

TEST(ProgressState, TextsAreNeverTornUnderConcurrentWriter) {
    // Long texts, so a torn read would mix two fills or show a partial length.
    const std::string first(4000, 'a');
    const std::string second(3000, 'b');
    ProgressState progress;
    // Both texts are filled before the writer starts; otherwise an early read could find them
    // empty and count as bad.
    progress.setCurrentFile(first);
    progress.setStepText(first);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The two texts swap fills in each round, and differ in length as well as in letter.
        for (bool flip = false; !stop.load(); flip = !flip) {
            progress.setCurrentFile(flip ? second : first);
            progress.setStepText(flip ? first : second);
        }
    });
    // A plain int will do, since the writer does not touch it.
    int badReads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each text is judged alone. The pair may come from different rounds, because the two are
        // set by separate calls.
        for (const std::string& text : {progress.CurrentFile(), progress.StepText()})
            if (text != first && text != second) ++badReads;
    }
    // Must come before join, or the writer's loop would not end and join would wait forever.
    stop = true;
    writer.join();
    EXPECT_EQ(badReads, 0);
}

TEST(ProgressScale, SmallTotalsCountInBytesAndLargeOnesReachTheTop) {
    const struct {
        std::int64_t total;
        int shift;
    } cases[] = {{0, 0}, {INT32_MAX, 0}, {std::int64_t{INT32_MAX} + 1, 1}, {3 * (std::int64_t{1} << 32), 3}};
    for (const auto& c : cases) {
        const ProgressScale scale(c.total);
        EXPECT_EQ(scale.shift(), c.shift) << c.total;
        // A total that did not fit would turn negative in 32 bits.
        EXPECT_GE(scale(c.total), 0);
        EXPECT_EQ(scale(c.total), static_cast<std::int32_t>(c.total >> c.shift));
        EXPECT_EQ(scale(0), 0);
    }
}

}  // namespace
}  // namespace kelvora
