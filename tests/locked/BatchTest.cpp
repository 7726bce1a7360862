/*
 * Runs whole batches of lock and unlock jobs against real files and checks what is left in the
 * folder. A job carries the files, a worker called for each file, the settings and optional
 * callbacks; the result tells the outcome, the outputs in order, the skipped sources and the file
 * that failed. The tests wrap or replace the worker to cancel, record or block at a chosen moment.
 * They share the rule that finished outputs survive a cancel or failure, while the file in
 * progress leaves nothing behind. The last two tests run BatchRunner, which works on its own
 * thread.
 */
#include "LockedTestSupport.h"
#include "core/io/Errors.h"
#include "core/locked/LockWorker.h"
#include "core/locked/PathRules.h"
#include "core/locked/UnlockWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace kelvora::locked {
namespace {

using testing::Bytes;
using Outcome = BatchResult::Outcome;
using Paths = std::vector<std::filesystem::path>;

class BatchTest : public testing::BatchFixture {
protected:
    // Three sources big enough that every stage checks Cancel more than once.
    Paths threeSources() {
        return {file("one.txt", testing::sampleBytes(300000, 1)), file("two.doc", testing::sampleBytes(300000, 2)),
                file("three.bin", testing::sampleBytes(300000, 3))};
    }

    // Unlocks a copy in a folder of its own, so the restored file can't collide with a source or
    // output of the test. The bytes are read before that folder is removed. Without an output the
    // result is empty, just as for an empty file, so the outcome check is what reveals a failure.
    Bytes unlockToBytes(const std::filesystem::path& locked, const std::string& password = "secret") {
        TempDir out;
        const auto copy = out / "copy.kvr";
        std::filesystem::copy_file(locked, copy);
        const BatchResult r = run(job({copy}, UnlockWorker, password));
        EXPECT_EQ(r.outcome, Outcome::Finished) << r.message;
        return r.outputs.empty() ? Bytes() : testing::readByteVector(r.outputs.front());
    }

    // A worker that presses Cancel just before it starts on `at`: the first
    // check inside that file's first stage stops it.
    static FileWorker cancellingAt(std::filesystem::path at, FileWorker worker) {
        // Both arguments are moved into the closure, so the returned worker stays valid after this
        // function returns. Files other than `at` go straight to the wrapped worker.
        return [at = std::move(at), worker = std::move(worker)](const std::filesystem::path& f, BatchContext& c) {
            if (f == at) c.progress().requestCancel();
            worker(f, c);
        };
    }

    using TempDir = testing::TempDir;
};

TEST_F(BatchTest, ThreeFilesLockInTheGivenOrder) {
    // The order c, a, b is not alphabetical, so a batch that sorted its files would fail here.
    const Paths sources = {file("c.txt", testing::toBytes("C")), file("a.txt", testing::toBytes("A")),
                           file("b.txt", testing::toBytes("B"))};
    Paths seen;
    const FileWorker recording = [&](const std::filesystem::path& f, BatchContext& c) {
        // The current file has to be set before the worker is called, since it is read here before
        // any locking starts.
        seen.push_back(c.progress().CurrentFile());
        LockWorker(f, c);
    };
    const BatchResult r = run(job(sources, recording, "secret", "1", "2"));
    ASSERT_EQ(r.outcome, Outcome::Finished) << r.message;
    EXPECT_EQ(seen, sources);
    EXPECT_EQ(r.outputs, (Paths{dir / "c.kvr", dir / "a.kvr", dir / "b.kvr"}));
    EXPECT_TRUE(r.skipped.empty());
    EXPECT_EQ(progress.State.load(), ProgressState::FileDone);
    EXPECT_EQ(progress.StepText(), "delete Tempfile...");
    for (const char* name : {"a", "b", "c"}) {
        // Subtracting 32 turns a lowercase ASCII letter into its capital: 'a' is 97 and gives 65,
        // 'A', which is the content of a.txt.
        EXPECT_EQ(unlockToBytes(dir / (std::string(name) + ".kvr")), testing::toBytes(std::string(1, name[0] - 32)));
    }
    expectNoTemporaries();
}

TEST_F(BatchTest, CancelInTheMiddleLeavesEarlierOutputsWholeAndNothingPartial) {
    struct Case {
        const char* encryption;
        const char* compression;
    };
    // The pairs cover encrypted and plain bodies, each with and without compression, so the cancel
    // is met on different paths through the worker.
    for (const Case c : {Case{"1", "0"}, Case{"1", "2"}, Case{"0", "0"}, Case{"0", "3"}}) {
        SCOPED_TRACE(::testing::Message() << c.encryption << "/" << c.compression);
        const Paths sources = threeSources();
        const BatchResult locked =
            run(job(sources, cancellingAt(sources[1], LockWorker), "secret", c.encryption, c.compression));
        EXPECT_EQ(locked.outcome, Outcome::Cancelled);
        EXPECT_EQ(locked.failedFile, sources[1]);
        EXPECT_EQ(progress.State.load(), ProgressState::Failed);
        EXPECT_EQ(locked.outputs, Paths{dir / "one.kvr"});
        // Only the first file has an output. The second was stopped midway and may leave no
        // partial file, and the third was never started.
        EXPECT_EQ(testing::namesIn(dir.path()), (std::set<std::string>{"one.txt", "two.doc", "three.bin", "one.kvr"}));
        for (std::uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(testing::readByteVector(sources[i]), testing::sampleBytes(300000, i + 1));
        EXPECT_EQ(unlockToBytes(dir / "one.kvr"), testing::sampleBytes(300000, 1));
        expectNoTemporaries();

        // The same in reverse: lock all three, then cancel the unlock at the second.
        ASSERT_EQ(run(job({sources[1], sources[2]}, LockWorker, "secret", c.encryption, c.compression)).outcome,
                  Outcome::Finished);
        // one.kvr is left from the cancelled batch and the other two were just locked. Removing
        // the sources keeps the unlock from running into name conflicts, and any restored file
        // then shows up as a new name.
        for (const auto& s : sources)
            std::filesystem::remove(s);
        const Paths lockedFiles = {dir / "one.kvr", dir / "two.kvr", dir / "three.kvr"};
        const Bytes secondLocked = testing::readByteVector(lockedFiles[1]);
        const BatchResult unlocked = run(job(lockedFiles, cancellingAt(lockedFiles[1], UnlockWorker)));
        EXPECT_EQ(unlocked.outcome, Outcome::Cancelled);
        EXPECT_EQ(unlocked.outputs, Paths{dir / "one.txt"});
        EXPECT_EQ(testing::readByteVector(dir / "one.txt"), testing::sampleBytes(300000, 1));
        EXPECT_EQ(testing::readByteVector(lockedFiles[1]), secondLocked);
        EXPECT_EQ(testing::namesIn(dir.path()), (std::set<std::string>{"one.kvr", "two.kvr", "three.kvr", "one.txt"}));
        expectNoTemporaries();
        // Empties the folder, because the next pair of settings creates the same names and checks
        // the full list again.
        for (const auto& name : testing::namesIn(dir.path()))
            std::filesystem::remove(dir / name);
    }
}

TEST_F(BatchTest, CancelPressedBetweenFilesStopsBeforeTheNext) {
    const Paths sources = {file("a.txt", {}), file("b.txt", {})};
    const FileWorker cancelAfterFirst = [](const std::filesystem::path& f, BatchContext& c) {
        LockWorker(f, c);
        // The cancel comes after the first file is complete, so it is the batch itself that has to
        // notice it before calling the worker again. The finished a.kvr still counts as an output.
        c.progress().requestCancel();
    };
    const BatchResult r = run(job(sources, cancelAfterFirst, "secret", "0", "0"));
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(r.outputs, Paths{dir / "a.kvr"});
    EXPECT_FALSE(std::filesystem::exists(dir / "b.kvr"));
}

TEST_F(BatchTest, WrongPasswordInTheMiddleEndsTheBatchAfterTheMessage) {
    const Paths sources = {file("a.txt", testing::toBytes("A")), file("b.txt", testing::toBytes("B")),
                           file("c.txt", testing::toBytes("C")), file("d.txt", testing::toBytes("D"))};
    ASSERT_EQ(run(job({sources[0], sources[1], sources[3]}, LockWorker, "first")).outcome, Outcome::Finished);
    // This file is stored plain with its own password. The wrong password therefore has to be
    // found even where no body needs decrypting.
    ASSERT_EQ(run(job({sources[2]}, LockWorker, "other", "0", "2")).outcome, Outcome::Finished);
    for (const auto& s : sources)
        std::filesystem::remove(s);

    const Paths lockedFiles = {dir / "a.kvr", dir / "b.kvr", dir / "c.kvr", dir / "d.kvr"};
    std::vector<std::string> messages;
    BatchJob j = job(lockedFiles, UnlockWorker, "first");
    j.callbacks.onPasswordError = [&](const std::string& m) {
        // The worker waits here: nothing of c.kvr is written yet.
        EXPECT_FALSE(std::filesystem::exists(dir / "c.txt"));
        messages.push_back(m);
    };
    const BatchResult r = run(j);
    EXPECT_EQ(r.outcome, Outcome::WrongPassword);
    EXPECT_EQ(r.failedFile, lockedFiles[2]);
    // Exactly one message is expected. A second one would mean the batch had gone on to another
    // file after the refusal.
    EXPECT_EQ(messages, std::vector<std::string>{"Password Error! [" + lockedFiles[2].string() + "]"});
    EXPECT_EQ(r.message, messages.front());
    EXPECT_EQ(r.outputs, (Paths{dir / "a.txt", dir / "b.txt"}));
    EXPECT_EQ(testing::readByteVector(dir / "b.txt"), testing::toBytes("B"));
    // d.kvr would open with the given password, yet there is no d.txt: the batch ends at the wrong
    // password and does not skip over it.
    EXPECT_EQ(testing::namesIn(dir.path()),
              (std::set<std::string>{"a.kvr", "b.kvr", "c.kvr", "d.kvr", "a.txt", "b.txt"}));
    EXPECT_EQ(progress.State.load(), ProgressState::Failed);
}

TEST_F(BatchTest, ConflictDecisionsAndTheirResults) {
    struct Case {
        std::optional<ConflictDecision> decision;  // nullopt: no handler given
        std::set<std::string> names;
        const char* lockedName;  // where the new locked file is, or null
    };
    // The four cases differ only in the answer to an existing x.kvr. Without a handler the result
    // is the same as for Skip, so a front end that can't ask never loses a file. A skipped file
    // still lets the batch finish normally.
    const Case cases[] = {
        {ConflictDecision::Overwrite, {"x.txt", "x.kvr"}, "x.kvr"},
        {ConflictDecision::KeepBoth, {"x.txt", "x.kvr", "x (2).kvr"}, "x (2).kvr"},
        {ConflictDecision::Skip, {"x.txt", "x.kvr"}, nullptr},
        {std::nullopt, {"x.txt", "x.kvr"}, nullptr},
    };
    for (const Case& c : cases) {
        const auto source = file("x.txt", testing::toBytes("new content"));
        file("x.kvr", testing::toBytes("old"));
        std::vector<OutputConflict> asked;
        BatchJob j = job({source}, LockWorker);
        if (c.decision) {
            j.callbacks.onConflict = [&](const OutputConflict& conflict) {
                asked.push_back(conflict);
                return *c.decision;
            };
        }
        const BatchResult r = run(j);
        ASSERT_EQ(r.outcome, Outcome::Finished) << r.message;
        EXPECT_EQ(testing::namesIn(dir.path()), c.names);
        if (c.decision) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].source, source);
            EXPECT_EQ(asked[0].output, dir / "x.kvr");
            // The old x.kvr was there before the batch started. The flag is true only in the next
            // test, where the batch itself made the file in the way.
            EXPECT_FALSE(asked[0].producedByThisBatch);
        }
        if (c.lockedName) {
            EXPECT_EQ(r.outputs, Paths{dir / c.lockedName});
            EXPECT_EQ(unlockToBytes(dir / c.lockedName), testing::toBytes("new content"));
        } else {
            EXPECT_TRUE(r.outputs.empty());
            // The list of skipped files names the source, not the output it would have had.
            EXPECT_EQ(r.skipped, Paths{source});
        }
        // An empty optional also differs from Overwrite, so the old content is checked in the case
        // without a handler too.
        if (c.decision != ConflictDecision::Overwrite) {
            EXPECT_EQ(testing::readByteVector(dir / "x.kvr"), testing::toBytes("old"));
        }
        for (const auto& name : testing::namesIn(dir.path()))
            std::filesystem::remove(dir / name);
    }
}

TEST_F(BatchTest, TwoFilesOfOneBatchNeverShareAnOutputName) {
    // Both sources map to r.kvr because the extension is replaced. The first one takes the name
    // without a question, and the second one meets it.
    const Paths sources = {file("r.txt", testing::toBytes("text")), file("r.doc", testing::toBytes("doc"))};
    std::vector<OutputConflict> asked;
    BatchJob j = job(sources, LockWorker);
    j.callbacks.onConflict = [&](const OutputConflict& conflict) {
        asked.push_back(conflict);
        return ConflictDecision::Overwrite;  // taken as KeepBoth for an output of this batch
    };
    const BatchResult r = run(j);
    ASSERT_EQ(r.outcome, Outcome::Finished) << r.message;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].producedByThisBatch);
    EXPECT_EQ(r.outputs, (Paths{dir / "r.kvr", dir / "r (2).kvr"}));
    EXPECT_EQ(unlockToBytes(dir / "r.kvr"), testing::toBytes("text"));
    EXPECT_EQ(unlockToBytes(dir / "r (2).kvr"), testing::toBytes("doc"));
}

TEST_F(BatchTest, NeverWritesOverTheFileBeingRead) {
    const std::string verifier = testing::verifierOf("secret", temp);
    for (const char* compression : {"0", "2"}) {
        const Bytes original = testing::toBytes("already named like a locked file");
        const auto source = file("x.kvr", original);
        BatchJob j = job({source}, LockWorker, "secret", "1", compression);
        // The name for the locked file is that of the source itself. Even an answer of Overwrite
        // has to fail here, since replacing the source would destroy the bytes being read.
        j.callbacks.onConflict = [](const OutputConflict&) { return ConflictDecision::Overwrite; };
        const BatchResult r = run(j);
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_NE(r.message.find("it is the file being read"), std::string::npos) << r.message;
        EXPECT_EQ(testing::readByteVector(source), original);
        EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"x.kvr"});
        expectNoTemporaries();
    }
    // An unlock whose stored name has the extension ".kvr" would restore onto itself.
    const Bytes lockedBytes =
        testing::concat(testing::toBytes("abc"), testing::handTrailer('F', '0', '0', verifier, "y.kvr", 3));
    const auto lockedFile = file("x.kvr", lockedBytes);
    // There is no conflict handler in this job. An ordinary conflict would then be skipped and the
    // batch would finish, so the outcome Failed shows that this case is treated separately.
    const BatchResult r = run(job({lockedFile}, UnlockWorker));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(testing::readByteVector(lockedFile), lockedBytes);
}

TEST_F(BatchTest, SettingsThatNoReaderUnderstandsFailTheFile) {
    struct Case {
        const char* encryption;
        const char* compression;
        std::string message;
    };
    // The first two values are no numbers at all, the last two are numbers outside the supported
    // range, and the two kinds get different messages. The comparison is exact, so changed wording
    // has to be changed here as well.
    const Case cases[] = {
        {"abc", "0", "'abc' is not a valid integer value"},
        {"1", "", "'' is not a valid integer value"},
        {"3", "0",
         "The Encryption setting \"3\" is not supported: use 0 (stored plain), 1 (encrypted) or 2 (Strong, Kelvora "
         "2)."},
        {"1", "4",
         "The Compression setting \"4\" is not supported: use 0 (none), 1 (Fastest), 2 (Default) or 3 (Max)."},
    };
    for (const Case& c : cases) {
        const auto source = file("s.txt", testing::toBytes("x"));
        const BatchResult r = run(job({source, source}, LockWorker, "secret", c.encryption, c.compression));
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.failedFile, source);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"s.txt"});
    }
    // "01" is the number 1: the body is encrypted, and the trailer says so.
    const auto source = file("s.txt", testing::toBytes("x"));
    // The compression setting has a leading space and must still be read as the number 2.
    ASSERT_EQ(run(job({source}, LockWorker, "secret", "01", " 2")).outcome, Outcome::Finished);
    const Bytes locked = testing::readByteVector(dir / "s.kvr");
    // Six bytes starting 325 before the end hold three characters, each with its length in front.
    // The settings are written back as "1" and "2", not as the "01" and " 2" that were given.
    EXPECT_EQ(Bytes(locked.end() - 325, locked.end() - 319), (Bytes{1, 'F', 1, '1', 1, '2'}));
}

TEST_F(BatchTest, AFailureNamesTheFileAndKeepsWhatWasDone) {
    // The second file is never created, so opening it fails. c.txt stays without an output because
    // the batch stops at the failure.
    const Paths sources = {file("a.txt", testing::toBytes("A")), dir / "gone.txt",
                           file("c.txt", testing::toBytes("C"))};
    const BatchResult r = run(job(sources, LockWorker));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.failedFile, sources[1]);
    EXPECT_NE(r.message.find("Cannot open file \"" + sources[1].string() + "\""), std::string::npos) << r.message;
    EXPECT_EQ(r.outputs, Paths{dir / "a.kvr"});
    EXPECT_EQ(testing::namesIn(dir.path()), (std::set<std::string>{"a.txt", "a.kvr", "c.txt"}));
    expectNoTemporaries();
}

TEST_F(BatchTest, ManySmallFilesAreNamedWithTheirGroupAndKeptUpToAFailure) {
    // More files than one sync group holds, the last one unreadable: every
    // file before it is whole under its name, in order, and it has no output.
    Paths sources;
    for (int i = 0; i < 300; ++i)
        sources.push_back(
            file("f" + std::to_string(i) + ".txt", testing::sampleBytes(1000, static_cast<std::uint32_t>(i))));
    const std::filesystem::path unreadable = dir / "zz.txt";
    sources.push_back(unreadable);
    std::size_t namedWhileWorking = 0;
    const FileWorker watching = [&](const std::filesystem::path& f, BatchContext& c) {
        // The output of the file before this one waits for its group.
        if (f == sources[1] && std::filesystem::exists(dir / "f0.kvr")) ++namedWhileWorking;
        LockWorker(f, c);
    };
    const BatchResult r = run(job(sources, watching, "secret", "1", "2"));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.failedFile, unreadable);
    EXPECT_EQ(namedWhileWorking, 0u);
    // All 300 good files have outputs although the batch failed, so a group that is not yet full
    // when the failure comes must still be given its names.
    ASSERT_EQ(r.outputs.size(), 300u);
    for (int i : {0, 127, 128, 299}) {
        EXPECT_EQ(r.outputs[static_cast<std::size_t>(i)], dir / ("f" + std::to_string(i) + ".kvr"));
        EXPECT_EQ(unlockToBytes(r.outputs[static_cast<std::size_t>(i)]),
                  testing::sampleBytes(1000, static_cast<std::uint32_t>(i)));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "zz.kvr"));
    expectNoTemporaries();
}

TEST_F(BatchTest, RunnerRunsOneBatchAtATimeOnItsOwnThread) {
    BatchRunner runner;
    // The worker waits for this promise, so the batch can't end before the checks on busy() and
    // finished() have run. Without it they would race against a very short job.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread::id workerThread;
    BatchJob j = job({file("a.txt", {})}, [&](const std::filesystem::path& f, BatchContext& c) {
        workerThread = std::this_thread::get_id();
        released.wait();
        LockWorker(f, c);
    });
    progress.requestCancel();  // left over from an earlier batch: start() resets it
    ASSERT_TRUE(runner.start(j));
    EXPECT_TRUE(runner.busy());
    EXPECT_FALSE(runner.finished());
    // A second start while a batch is running is refused and must not disturb the first one.
    EXPECT_FALSE(runner.start(j));
    release.set_value();
    while (!runner.finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(runner.busy());  // until the front end collects it
    const BatchResult r = runner.collect();
    EXPECT_EQ(r.outcome, Outcome::Finished) << r.message;
    // The worker thread's id is read only after collect() has returned, when the batch that wrote
    // it is over.
    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_FALSE(runner.busy());
    EXPECT_EQ(r.outputs, Paths{dir / "a.kvr"});
    EXPECT_TRUE(runner.start(job({file("b.txt", {})}, LockWorker)));
    // This collect() follows the start directly, without polling finished(), so it has to wait for
    // the batch to end before it returns the result.
    EXPECT_EQ(runner.collect().outcome, Outcome::Finished);
}

// A front end hears of the end without polling: onFinished runs once, on the
// worker thread, when finished() already holds.
TEST_F(BatchTest, OnFinishedTellsTheEndFromTheWorkerThread) {
    BatchRunner runner;
    // Carries what the callback saw back to the test's thread. A promise accepts only one value,
    // so a second call of onFinished would make set_value throw.
    std::promise<std::pair<bool, std::thread::id>> told;
    BatchJob j = job({file("a.txt", {})}, LockWorker);
    j.callbacks.onFinished = [&] { told.set_value({runner.finished(), std::this_thread::get_id()}); };
    ASSERT_TRUE(runner.start(j));
    // Blocks until the callback has run, which takes the place of polling. The batch still has to
    // be collected afterwards, as the callback only announces its end.
    const auto [finishedThen, thread] = told.get_future().get();
    EXPECT_TRUE(finishedThen);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(runner.collect().outcome, Outcome::Finished);
}

}  // namespace
}  // namespace kelvora::locked
