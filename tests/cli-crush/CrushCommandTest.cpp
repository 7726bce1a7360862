// End-to-end runs of `kelvora-cli crush`.

#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

// 10000 bytes reach into a third 4096-byte block (2 * 4096 + 1808), which gives the overwrite test
// below repeated blocks to compare.
const std::string Original = sampleContent(10000, 4);

struct CrushCase {
    const char* name;
    std::vector<std::string> args;  // after "crush"
    int exitCode;
    std::string err;                      // stderr exactly
    std::vector<std::string> leftInWork;  // the work folder afterwards
};

// The work folder of every row holds: a, b (10000 bytes each), folder/, and
// link -> a.
TEST(CliCrush, RunsAsTable) {
    // Skipping a folder is only a warning, with exit code 0, as long as something else was named;
    // with nothing left to crush it becomes 2. "a" and "./a" must count as one file, since the
    // second name would be gone once the first was crushed.
    const CrushCase cases[] = {
        {"two files", {"--yes", "a", "b"}, 0, "", {"folder", "link"}},
        {"short flag, name twice", {"-y", "a", "./a"}, 0, "", {"b", "folder", "link"}},
        {"a link is removed, its target kept", {"--yes", "link"}, 0, "", {"a", "b", "folder"}},
        {"folders are skipped",
         {"--yes", "folder", "b"},
         0,
         "kelvora-cli: warning: skipping folder folder\nhint: give --folders to crush folders with everything in "
         "them\n",
         {"a", "folder", "link"}},
        {"only folders",
         {"--yes", "folder"},
         2,
         "kelvora-cli: warning: skipping folder folder\n"
         "hint: give --folders to crush folders with everything in them\n"
         "kelvora-cli: error: Select a file first, Please\n"
         "hint: give the files to crush; folders only with --folders\n",
         {"a", "b", "folder", "link"}},
        {"a folder when asked", {"--yes", "--folders", "folder", "b"}, 0, "", {"a", "link"}},
        {"a missing name stops everything before it starts",
         {"--yes", "a", "missing", "b"},
         1,
         "kelvora-cli: error: Cannot open file \"missing\". No such file or directory.\n",
         {"a", "b", "folder", "link"}},
        {"no terminal to ask",
         {"a"},
         2,
         "kelvora-cli: error: no terminal to confirm the crush\nhint: give --yes to crush without asking\n",
         {"a", "b", "folder", "link"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own sandbox, because a run removes files that the next row expects.
        CliSandbox box;
        box.write("a", Original);
        box.write("b", Original);
        fs::create_directory(box.work() / "folder");
        fs::create_symlink("a", box.work() / "link");

        std::vector<std::string> args = {"crush"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = box.run(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        // The comparison is ordered, so leftInWork has to be kept in alphabetical order.
        EXPECT_EQ(box.listing(), c.leftInWork);
        // Whatever is left must also be unchanged. This catches a run that writes through "link"
        // into "a", or one that starts on "a" before it finds that a later name is missing.
        for (const char* name : {"a", "b"}) {
            if (fs::exists(box.work() / name)) {
                EXPECT_EQ(box.read(name), Original) << name;
            }
        }
    }
}

TEST(CliCrush, NoFileIsUsageError) {
    CliSandbox box;
    const CliRun run = box.run({"crush", "--yes"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("kelvora-cli: error: "), std::string::npos) << run.err;
}

TEST(CliCrush, OverwritesBeforeDeleting) {
    CliSandbox box;
    const fs::path file = box.write("secret.txt", Original);
    const fs::path witness = box.tmp() / "witness";  // a second name keeps the inode readable
    fs::create_hard_link(file, witness);
    // The witness gives the file a link count of two, so a plain --yes is not enough and the
    // content must stay as it was.
    const CliRun refused = box.run({"crush", "--yes", "secret.txt"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("other name(s) (hard links)"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("hint: give --all-links"), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(file), Original);
    const CliRun run = box.run({"crush", "--yes", "--all-links", "secret.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(file));
    const std::string content = readBytes(witness);
    // An unchanged size shows that the file was overwritten in place and not cut short before its
    // removal.
    ASSERT_EQ(content.size(), Original.size());
    // The final content must be one 4096-byte block repeated to the end: byte 5000 has to equal
    // byte 904, and byte 8200 byte 8.
    for (std::size_t i = 4096; i < content.size(); ++i)
        ASSERT_EQ(content[i], content[i % 4096]) << i;
    // Repetition alone would not prove that the old data is gone, so the start of the original is
    // searched for as well.
    EXPECT_EQ(content.find(Original.substr(0, 64)), std::string::npos);
}

TEST(CliCrush, CtrlCDeletesFileInWorkAndStopsRun) {
    CliSandbox box;
    // Big enough that its three passes outlast the signal by far; sparse, so
    // making it costs nothing.
    const fs::path big = box.work() / "big";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // The 512 MiB are a hole that reads as zeros, so any other byte in it must come from the
        // crusher.
        ASSERT_EQ(::ftruncate(fd, 512 * 1024 * 1024), 0);
        ::close(fd);
    }
    // The second name keeps the content readable whatever happens to "big", and is the reason why
    // the command needs --all-links.
    const fs::path witness = box.tmp() / "witness";
    fs::create_hard_link(big, witness);
    box.write("later", Original);

    // start() returns while the program is still running; finish() below collects its exit code
    // and output.
    const pid_t child = box.start({"crush", "--yes", "--all-links", "big", "later"});
    // Wait until the first block has been written, then press Ctrl-C.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string zeros(64, '\0');
    for (;;) {
        std::string head(64, '\0');
        const int fd = ::open(witness.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const ssize_t n = ::read(fd, head.data(), head.size());
        ::close(fd);
        if (n == 64 && head != zeros) break;
        // Without the deadline, a crusher that fails before its first write would leave this loop
        // running forever.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the crusher never wrote";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(::kill(child, SIGINT), 0);
    const CliRun run = box.finish(child);

    // 130 is the shell's convention for a program ended by Ctrl-C: 128 plus SIGINT, which is 2.
    EXPECT_EQ(run.exitCode, 130);
    // The interrupted file counts as crushed, since it is still deleted; the one left is "later",
    // which was never begun.
    EXPECT_EQ(run.err, "kelvora-cli: cancelled: 1 file(s) crushed, 1 left as they were\n");
    EXPECT_FALSE(fs::exists(big));
    EXPECT_EQ(box.read("later"), Original);
}

}  // namespace
}  // namespace kelvora::testing

namespace kelvora::testing {
namespace {

// A folder to crush: files at two depths, a link to a file outside it (kept),
// a link to a folder outside it (not entered), and a read-only subfolder.
struct CrushFolderBox : CliSandbox {
    // The files hold 10000 + 10000 + 5000 + 0 bytes. The prompt test below depends on this sum and
    // on there being four files, so a change here must be carried over there.
    CrushFolderBox() {
        fs::create_directories(work() / "Docs/sub/deeper");
        write("Docs/a.txt", Original);
        write("Docs/sub/b.txt", Original);
        write("Docs/sub/deeper/c.txt", std::string(5000, 'c'));
        write("Docs/sub/empty", "");
        fs::create_directories(work() / "outside");
        write("outside/kept.txt", Original);
        // A relative link target is resolved from the link's own folder, so the link in Docs goes
        // up one level and the one in Docs/sub two.
        fs::create_symlink("../outside/kept.txt", work() / "Docs/to-kept");
        fs::create_symlink("../../outside", work() / "Docs/sub/to-outside");
        // Set last, because c.txt could not be created in a folder without write permission. For
        // an ordinary user the same lock stops c.txt from being deleted, so the crusher has to
        // lift it first.
        fs::permissions(work() / "Docs/sub/deeper", static_cast<fs::perms>(0500));
    }
};

TEST(CliCrushFolders, AsksOnceWithTheCountsThenRemovesTheTreeNotWhatItsLinksReach) {
    CrushFolderBox box;
    const TerminalRun declined = box.runOnTerminal({"crush", "--folders", "Docs"}, "Can not be restored!", "n\n");
    EXPECT_NE(declined.exitCode, 0);
    // 25000 bytes / 1024 = 24.4 KiB. The empty file counts as one of the four; the two links do
    // not count.
    EXPECT_NE(declined.screen.find("Crush 1 folder with everything in it: 4 files (24.4 KiB)"), std::string::npos)
        << declined.screen;
    EXPECT_TRUE(fs::exists(box.work() / "Docs/sub/deeper/c.txt"));

    // The same tree is used again, which works only because the declined run left it whole.
    const TerminalRun agreed = box.runOnTerminal({"crush", "--folders", "Docs"}, "Can not be restored!", "y\n");
    EXPECT_EQ(agreed.exitCode, 0) << agreed.screen;
    EXPECT_EQ(box.listing(), (std::vector<std::string>{"outside"}));
    EXPECT_EQ(box.read("outside/kept.txt"), Original) << "a link was followed";
}

TEST(CliCrushFolders, RefusesFilesWithOtherNamesBeforeTouchingAnything) {
    CrushFolderBox box;
    // Unlike the symbolic link to-kept, this is a second name for the same content, so overwriting
    // it reaches the file outside Docs.
    fs::create_hard_link(box.work() / "outside/kept.txt", box.work() / "Docs/sub/shared.txt");
    const CliRun refused = box.run({"crush", "--yes", "--folders", "Docs"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Docs/sub/shared.txt: has 1 other name(s)"), std::string::npos) << refused.err;
    // a.txt has no other name, so finding it intact shows that the whole tree is checked before
    // the first file is overwritten.
    EXPECT_EQ(box.read("Docs/a.txt"), Original);
    const CliRun run = box.run({"crush", "--yes", "--folders", "--all-links", "Docs"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(box.listing(), (std::vector<std::string>{"outside"}));
    // The outside name survives, but its content is gone: this is what --all-links agrees to.
    EXPECT_NE(readBytes(box.work() / "outside/kept.txt"), Original) << "the shared content was crushed";
}

}  // namespace
}  // namespace kelvora::testing
