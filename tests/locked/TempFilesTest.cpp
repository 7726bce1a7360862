/*
 * Checks the scratch file that MakeTempFile opens in the folder from the settings: it can be
 * written and read back, has no directory entry and is open to its owner alone. The test asks the
 * kernel about the open descriptor through /proc, so it needs Linux.
 */
#include "core/locked/TempFiles.h"

#include "LockedTestSupport.h"
#include "core/io/Errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora::locked {
namespace {

// Where the kernel says an open file lives: "/folder/#123 (deleted)" for an
// unnamed one.
std::string linkOf(int fd) {
    // With the error argument a failed read gives an empty string instead of an exception, and the
    // prefix check then fails and prints it.
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

TEST(MakeTempFile, IsAnOwnerOnlyFileWithoutANameInTheSettingsFolder) {
    testing::TempDir dir;
    config::TSysConfigRec settings;
    // The folder may be given with or without its final slash.
    for (const std::string& folder : {dir.path().string(), dir.path().string() + "/"}) {
        settings.TempFilePath = folder;
        auto scratch = MakeTempFile(settings);
        const std::vector<std::uint8_t> bytes(100000, 0x5A);
        scratch->writeExact(bytes);
        scratch->seek(0);
        std::vector<std::uint8_t> back(bytes.size());
        scratch->readExact(back);
        EXPECT_EQ(back, bytes);
        // Checked while the scratch file is still open; after closing, an empty folder would prove
        // little.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the intermediate must never have a name";
        EXPECT_TRUE(linkOf(scratch->fd()).starts_with(dir.path().string() + "/")) << linkOf(scratch->fd());
        struct stat info {};
        ASSERT_EQ(::fstat(scratch->fd(), &info), 0);
        // The mask drops the file type bits that st_mode also holds.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    settings.TempFilePath = (dir / "missing").string();
    EXPECT_THROW(MakeTempFile(settings), EFCreateError);
}

}  // namespace
}  // namespace kelvora::locked
