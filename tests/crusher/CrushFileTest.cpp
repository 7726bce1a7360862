/*
 * Checks that crushing overwrites a file in place in three passes and then deletes it, and how
 * empty files, links, cancelling and errors are treated. Several tests keep a second hard link to
 * the file, so that the overwritten bytes can still be read once the crushed name is gone.
 * CrushFile refuses a file with other names by default, so tests that crush such a file pass
 * OtherLinks::Crush. The callback runs after each block with the counters in ProgressState already
 * updated, which lets a test take samples or cancel at a chosen point.
 */
#include "crusher/CrushFile.h"

#include "CrushFixture.h"
#include "core/io/Errors.h"

#include <sys/wait.h>
#include <unistd.h>
#include <stdexcept>

namespace kelvora::crusher {
namespace {

using kelvora::ProgressState;

TEST_F(CrushFixture, LastContentIsThirdPassBufferRepeatedOverEveryByte) {
    // 13288 bytes: three whole blocks and a rest of 1000, so the shortened last block is covered
    // as well.
    const std::size_t size = 3 * 4096 + 1000;
    const auto file = makeFile("report.odt", size);
    const auto copy = witness(file);
    ProgressState progress;
    std::vector<Bytes> passBuffers;
    CrushFile(
        file, progress,
        [&] {
            // BytesDone counts on across the passes, so it is a multiple of the size only at the
            // end of a pass: 13288, 26576 and 39864. At those moments the first block shows the
            // buffer of the pass just finished.
            if (progress.BytesDone.load() % static_cast<std::int32_t>(size) == 0)
                passBuffers.push_back(firstBlock(copy));
        },
        OtherLinks::Crush);

    EXPECT_FALSE(present(file));
    const Bytes content = read(copy);
    ASSERT_EQ(content.size(), size);  // neither cut nor grown
    ASSERT_EQ(passBuffers.size(), 3u);
    EXPECT_EQ(Bytes(content.begin(), content.begin() + 4096), passBuffers[2]);
    EXPECT_TRUE(isRepeated(content, passBuffers[2]));
    EXPECT_TRUE(nothingOfOriginal(content));
    // Each pass draws a fresh buffer.
    EXPECT_NE(passBuffers[0], passBuffers[1]);
    EXPECT_NE(passBuffers[1], passBuffers[2]);
}

TEST_F(CrushFixture, EveryRunDrawsOtherBytes) {
    Bytes last[2];
    for (int run = 0; run < 2; ++run) {
        // With exactly one block, the whole file is the last buffer drawn, so comparing the two
        // files compares the random draws themselves.
        const auto file = makeFile("same" + std::to_string(run), 4096);
        const auto copy = witness(file);
        ProgressState progress;
        CrushFile(file, progress, {}, OtherLinks::Crush);
        last[run] = read(copy);
    }
    EXPECT_NE(last[0], last[1]);
}

TEST_F(CrushFixture, BlocksAreWholeBuffersThenTheRest) {
    const auto file = makeFile("notes.txt", 5000);
    ProgressState progress;
    std::vector<std::int32_t> seen;
    CrushFile(file, progress, [&] {
        EXPECT_EQ(progress.BytesTotal.load(), 15000);
        seen.push_back(progress.BytesDone.load());
    });
    // Each pass writes 4096 and then 904 bytes. The second pass therefore reports 5000 + 4096 =
    // 9096 and then 10000, and the third ends at 3 * 5000 = 15000.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{4096, 5000, 9096, 10000, 14096, 15000}));
    EXPECT_EQ(progress.BytesDone.load(), 15000);
    EXPECT_FALSE(present(file));
}

TEST_F(CrushFixture, EmptyFileIsOnlyDeleted) {
    const auto file = makeFile("empty", 0);
    ProgressState progress;
    int blocks = 0;
    // With no bytes there is no block, so the callback does not run; deleting must not depend on
    // it.
    CrushFile(file, progress, [&] { ++blocks; });
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(progress.BytesTotal.load(), 0);
    EXPECT_FALSE(present(file));
}

TEST_F(CrushFixture, ReadOnlyHiddenFileGetsOwnerWriteAndIsCrushed) {
    const auto file = makeFile(".hidden-readonly", 5000);
    const auto copy = witness(file);
    // Permissions belong to the inode, so the change made by the crusher can be read through the
    // witness after the file is gone. That check matters when the tests run as root, who could
    // write without it.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    ProgressState progress;
    CrushFile(file, progress, {}, OtherLinks::Crush);

    EXPECT_FALSE(present(file));
    const auto perms = std::filesystem::status(copy).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
    const Bytes content = read(copy);
    ASSERT_EQ(content.size(), 5000u);
    // The expected buffer is taken from the file itself, so this checks that the last 904 bytes
    // repeat its beginning.
    EXPECT_TRUE(isRepeated(content, Bytes(content.begin(), content.begin() + 4096)));
    EXPECT_TRUE(nothingOfOriginal(content));
}

TEST_F(CrushFixture, SymbolicLinkIsRemovedAndTargetLeftAlone) {
    const auto target = makeFile("target", 5000);
    std::filesystem::create_directory(path("folder"));
    const struct {
        const char* link;
        // A link is removed as a link, whatever it points to: a file, a folder or nothing. No
        // block may be written, since writing through the link would hit the target.
        std::filesystem::path pointsTo;
    } cases[] = {{"to-file", target}, {"to-folder", path("folder")}, {"dangling", path("gone")}};
    for (const auto& c : cases) {
        const auto link = path(c.link);
        std::filesystem::create_symlink(c.pointsTo, link);
        ProgressState progress;
        int blocks = 0;
        CrushFile(link, progress, [&] { ++blocks; });
        EXPECT_FALSE(present(link)) << c.link;
        EXPECT_EQ(blocks, 0) << c.link;
    }
    EXPECT_EQ(read(target), original(5000));
    EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
}

TEST_F(CrushFixture, CancelStopsAfterCurrentBlockAndStillDeletes) {
    const auto file = makeFile("big", 4 * 4096);
    const auto copy = witness(file);
    ProgressState progress;
    // CrushFile is called directly here, so the test sets the running state itself; the check for
    // Idle below then shows a real change.
    progress.State = ProgressState::ByteStage;
    int blocks = 0;
    CrushFile(
        file, progress,
        [&] {
            if (++blocks == 2) progress.requestCancel();
        },
        OtherLinks::Crush);
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(progress.State.load(), ProgressState::Idle);
    EXPECT_EQ(progress.BytesDone.load(), 2 * 4096);
    EXPECT_FALSE(present(file));
    const Bytes content = read(copy);
    // The cancel came within the first pass, so only the first 8192 bytes are overwritten and the
    // rest still holds the original text, although the file is deleted.
    EXPECT_TRUE(nothingOfOriginal(Bytes(content.begin(), content.begin() + 2 * 4096)));
    const Bytes before = original(4 * 4096);
    EXPECT_TRUE(std::equal(content.begin() + 2 * 4096, content.end(), before.begin() + 2 * 4096));
}

TEST_F(CrushFixture, FailureDuringPassesStillDeletesThenRaises) {
    const auto file = makeFile("doomed", 3 * 4096);
    ProgressState progress;
    // The callback throws after the first block. The error must reach the caller with its own
    // type, but only after the file has been deleted.
    EXPECT_THROW(CrushFile(file, progress, [] { throw EWriteError(); }), EWriteError);
    EXPECT_FALSE(present(file));
}

// What crushing would destroy beyond the file itself, refused before any
// byte is written: other hard links, and a name that could not be removed
// (checked as a user without write permission on the folder; root may
// remove anything).
TEST_F(CrushFixture, RefusesWhatItCannotFinishAndKeepsTheContent) {
    const auto shared = makeFile("shared", 5000);
    const auto other = witness(shared);
    ProgressState progress;
    try {
        CrushFile(shared, progress);
        ADD_FAILURE() << "crushed a file with another name";
    } catch (const ECrushRefused& error) {
        EXPECT_NE(std::string(error.what()).find("1 other name(s) (hard links)"), std::string::npos) << error.what();
    }
    EXPECT_EQ(read(shared), original(5000));
    // The count leaves out the name asked about: shared and its witness make 1. A path that does
    // not exist gives 0.
    EXPECT_EQ(otherLinkCount(shared), 1u);
    EXPECT_EQ(otherLinkCount(path("nothing here")), 0u);

    std::filesystem::create_directory(path("locked-folder"));
    // The modes set next let another user reach and write the file itself, so that only the
    // missing write permission on its folder stands in the way of removing the name.
    const auto kept = makeFile("locked-folder/kept", 5000);
    ::chmod(path("locked-folder").c_str(), 0555);
    ::chmod(dir_.c_str(), 0755);
    ::chmod(kept.c_str(), 0666);
    // A child process is used because giving up root cannot be undone. The group is changed before
    // the user, as the right to do so is lost afterwards. The child leaves through _exit, so it
    // does not run TearDown on the folder the parent still needs.
    const pid_t child = ::fork();
    if (child == 0) {
        // As an ordinary user the folder is read-only; as root nothing is.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ProgressState inChild;
        try {
            CrushFile(kept, inChild);
        } catch (const ECrushRefused& error) {
            ::_exit(
                std::string(error.what()).find("Cannot delete file \"" + kept.string() + "\". Permission denied.") == 0
                    ? 0
                    : 2);
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Test failures recorded in the child would not reach the parent, so the child reports its
    // result as an exit code.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: crushed, 2: wrong message, 3: no user to switch to, 4: other error";
    EXPECT_EQ(read(kept), original(5000));
    ::chmod(path("locked-folder").c_str(), 0755);
}

TEST_F(CrushFixture, UnopenableFileKeepsContentAndRaisesOpenError) {
    const auto file = makeFile("missing-later", 10);
    // The path is valid but the file is gone, so opening fails before any pass begins.
    std::filesystem::remove(file);
    ProgressState progress;
    try {
        CrushFile(file, progress);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + file.string() + "\". No such file or directory.");
    }
}

}  // namespace
}  // namespace kelvora::crusher
