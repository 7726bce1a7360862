// Ctrl-C in the middle of a batch acts as Cancel: exit 130, the files
// finished before stay whole, no partial or temporary file is left, and the
// sources are untouched.

#include "tests/support/CliSandbox.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Whether the process has `file` open: the batch is working on it, and the
// files before it are done. (Outputs have no name until they are whole, and
// finished ones may wait for their group's sync, so the folder cannot tell.)
bool hasOpen(pid_t process, const fs::path& file) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        std::error_code gone;
        if (fs::read_symlink(entry.path(), gone) == file) return true;
    }
    return false;
}

TEST(Cancel, SigintStopsTheBatchAndLeavesOnlyWholeFiles) {
    CliSandbox box;
    const std::string first = sampleContent(20000, 21);
    // 1 GiB that takes seconds to lock and nothing to make: a sparse file
    // (its holes read as zeros) costs neither memory nor disk.
    const std::uint64_t bigSize = 1ull << 30;
    makeSparseFile(box.work() / "big.bin", bigSize);
    const auto bigWritten = fs::last_write_time(box.work() / "big.bin");
    const std::string last = sampleContent(20000, 23);
    box.write("first.txt", first);
    box.write("last.txt", last);
    std::string pw = box.passwordFile("cancel me");

    pid_t child = box.start({"lock", "--compression", "3", "--password-file", pw, "first.txt", "big.bin", "last.txt"});
    // Wait until the first file is done and the big one is being worked on.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!hasOpen(child, fs::canonical(box.work() / "big.bin"))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the batch never reached the big file";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGINT);
    CliRun run = box.finish(child);

    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("kelvora-cli: error: cancelled"), std::string::npos) << run.err;
    EXPECT_EQ(box.listing(), (Names{"big.bin", "first.kvr", "first.txt", "last.txt"}));
    EXPECT_EQ(box.leftovers(), Names{});
    EXPECT_EQ(fs::file_size(box.work() / "big.bin"), bigSize);
    EXPECT_EQ(fs::last_write_time(box.work() / "big.bin"), bigWritten) << "the source was written to";

    // The file finished before the cancel is whole.
    fs::rename(box.work() / "first.txt", box.work() / "first.orig");
    CliRun unlock = box.run({"unlock", "--password-file", pw, "first.kvr"});
    ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
    EXPECT_EQ(box.read("first.txt"), first);
}

}  // namespace
}  // namespace kelvora::testing
