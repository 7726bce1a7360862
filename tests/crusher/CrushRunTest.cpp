/*
 * Checks whole batches: CrushRun takes the files in order and reports how many were crushed,
 * whether the run was cancelled and which file failed. The files share one ProgressState, whose
 * byte count starts again with each file and whose State is ByteStage during the work and Idle
 * afterwards. Tests cancel from the block callback and then read the files, or hard links to them,
 * to see what was overwritten. OnCancel decides whether a cancel cuts one file short or ends the
 * run; a file that cannot be opened ends the run.
 */
#include "crusher/CrushRun.h"

#include "CrushFixture.h"
#include "core/io/Errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvora::crusher {
namespace {

using kelvora::ProgressState;

// 12388 bytes, so each pass takes four blocks, the last one of 100 bytes.
constexpr std::size_t Size = 3 * 4096 + 100;

TEST_F(CrushFixture, RunPreparesEachFileAndEndsIdle) {
    const auto a = makeFile("a", 5000);
    const auto b = makeFile("b", 10);
    ProgressState progress;
    // In the default mode this old request must be dropped when the run starts, or the first file
    // would be cut short and the outcome reported as cancelled.
    progress.CancelFlag = ProgressState::Cancel;  // left over from an earlier batch
    std::vector<std::string> currentFiles;
    const CrushOutcome outcome = CrushRun({a, b}, progress, [&] {
        EXPECT_EQ(progress.State.load(), ProgressState::ByteStage);
        // The callback runs for every block, six times for a and three times for b, so a name is
        // recorded only when it changes.
        if (currentFiles.empty() || currentFiles.back() != progress.CurrentFile())
            currentFiles.push_back(progress.CurrentFile());
    });
    EXPECT_EQ(outcome.crushed, 2u);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(currentFiles, (std::vector<std::string>{a.string(), b.string()}));
    EXPECT_EQ(progress.State.load(), ProgressState::Idle);
    EXPECT_EQ(progress.BytesDone.load(), 30);  // counted afresh for the second file
    EXPECT_FALSE(present(a));
    EXPECT_FALSE(present(b));
}

TEST_F(CrushFixture, CancelInSecondPassCutsOnlyFirstFileShort) {
    const auto a = makeFile("a", Size);
    const auto b = makeFile("b", Size);
    const auto copyA = witness(a);
    const auto copyB = witness(b);
    ProgressState progress;
    Bytes firstPassOfA;
    std::int32_t mostDoneOnB = 0;
    const CrushOutcome outcome = CrushRun(
        {a, b}, progress,
        [&] {
            const std::int32_t done = progress.BytesDone.load();
            // b passes through the same byte counts as a. Without this early return it would
            // overwrite the sample taken from a and be cancelled as well.
            if (progress.CurrentFile() == b.string()) {
                mostDoneOnB = std::max(mostDoneOnB, done);
                return;
            }
            // The first pass has just ended, so the first block holds its buffer; the next block
            // would already replace it.
            if (done == static_cast<std::int32_t>(Size)) firstPassOfA = firstBlock(copyA);
            // 12388 + 8192 = 20580, that is, two blocks into the second pass.
            if (done == static_cast<std::int32_t>(Size + 2 * 4096)) progress.requestCancel();
        },
        OnCancel::NextFile, OtherLinks::Crush);

    // The cancelled file counts as crushed too, since it was still deleted.
    EXPECT_EQ(outcome.crushed, 2u);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.failure);
    EXPECT_FALSE(present(a));
    EXPECT_FALSE(present(b));

    // a: two blocks of the second pass, then the rest of the first pass.
    const Bytes contentA = read(copyA);
    const Bytes secondPassOfA(contentA.begin(), contentA.begin() + 4096);
    EXPECT_NE(secondPassOfA, firstPassOfA);
    EXPECT_TRUE(isRepeated(Bytes(contentA.begin(), contentA.begin() + 2 * 4096), secondPassOfA));
    // The cut lies at 8192, a multiple of the block size, so the first-pass buffer starts afresh
    // there and the remainder can be compared from its beginning.
    EXPECT_TRUE(isRepeated(Bytes(contentA.begin() + 2 * 4096, contentA.end()), firstPassOfA));

    // b: all three passes.
    EXPECT_EQ(mostDoneOnB, static_cast<std::int32_t>(3 * Size));
    const Bytes contentB = read(copyB);
    EXPECT_TRUE(isRepeated(contentB, Bytes(contentB.begin(), contentB.begin() + 4096)));
    EXPECT_TRUE(nothingOfOriginal(contentB));
    EXPECT_EQ(progress.State.load(), ProgressState::Idle);
}

TEST_F(CrushFixture, StopRunModeEndsAfterCancelledFile) {
    const auto a = makeFile("a", Size);
    const auto b = makeFile("b", Size);
    ProgressState progress;
    // The cancel arrives after the very first block of a. That file is still deleted and counted,
    // while b is not begun.
    const CrushOutcome outcome = CrushRun(
        {a, b}, progress, [&] { progress.requestCancel(); }, OnCancel::StopRun);
    EXPECT_EQ(outcome.crushed, 1u);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(present(a));
    EXPECT_EQ(read(b), original(Size));

    // A cancel that arrives between two files is not lost either.
    const auto c = makeFile("c", 10);
    // Unlike the default mode, StopRun honours a request made before the run starts, so c is not
    // touched at all.
    progress.requestCancel();
    const CrushOutcome second = CrushRun({c}, progress, {}, OnCancel::StopRun);
    EXPECT_EQ(second.crushed, 0u);
    EXPECT_TRUE(second.cancelled);
    EXPECT_EQ(read(c), original(10));
}

TEST_F(CrushFixture, FileThatCannotBeOpenedStopsRunAndSparesLaterFiles) {
    struct Case {
        const char* name;
        // A function and not a ready path, so that each obstacle is created just before its own
        // run.
        std::function<std::filesystem::path()> make;
        const char* reason;
    };
    int holder = -1;  // another program's exclusive lock on the file
    const Case cases[] = {
        {"held",
         [&] {
             const auto p = makeFile("held", 100);
             // A flock lock belongs to the open file and not to the process, so this descriptor
             // conflicts with the crusher's own although both are in the same program. The lock
             // lasts until holder is closed after the loop.
             holder = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
             EXPECT_EQ(::flock(holder, LOCK_EX), 0);
             return p;
         },
         "The file is in use by another program."},
        {"gone", [&] { return path("gone"); }, "No such file or directory."},
        {"fifo",
         [&] {
             // Nobody has the other end open, so an ordinary one-way open would wait; an error is
             // expected instead.
             const auto p = path("fifo");
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         "Not a regular file."},
        {"folder",
         [&] {
             const auto p = path("folder");
             std::filesystem::create_directory(p);
             return p;
         },
         "Is a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so the file names start with the name of the row.
        const auto before = makeFile(std::string(c.name) + "-before", 100);
        const auto bad = c.make();
        const auto after1 = makeFile(std::string(c.name) + "-after1", Size);
        const auto after2 = makeFile(std::string(c.name) + "-after2", 5);
        ProgressState progress;
        // One good file before the bad one and two after it: the first is crushed, and the failure
        // must leave the later two as they were.
        const CrushOutcome outcome = CrushRun({before, bad, after1, after2}, progress);

        EXPECT_EQ(outcome.crushed, 1u);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->path, bad);
        EXPECT_EQ(outcome.failure->message, "Cannot open file \"" + bad.string() + "\". " + c.reason);
        // The stored exception keeps its type, so a caller can raise it again and not only show
        // the message.
        EXPECT_THROW(std::rethrow_exception(outcome.failure->error), EFOpenError);
        EXPECT_EQ(progress.State.load(), ProgressState::Idle);
        EXPECT_FALSE(present(before));
        EXPECT_EQ(read(after1), original(Size));
        EXPECT_EQ(read(after2), original(5));
        // True only for the locked file; flock does not prevent reading, so its content can be
        // checked while the lock is held.
        if (std::filesystem::is_regular_file(bad)) {
            EXPECT_EQ(read(bad), original(100));
        }
        if (std::string(c.name) != "gone") {
            EXPECT_TRUE(present(bad));
        }
    }
    ::close(holder);
}

}  // namespace
}  // namespace kelvora::crusher
