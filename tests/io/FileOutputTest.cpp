/*
 * Checks that an output file gets its name only on commit, and that output which is dropped,
 * discarded or refused leaves the folder as it was. Each test works in a temporary folder, writes
 * through the output's stream or saves in one call, then reads names, bytes and permission bits
 * back from the file system. Links are resolved before a save, so the file they lead to is
 * rewritten. Scratch files stay nameless throughout. The umask belongs to the whole process, so
 * tests that change it put it back after their writes.
 */
#include "core/io/FileOutput.h"

#include "core/io/Errors.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <string_view>

namespace kelvora {
namespace {

using testing::TempDir;

// Follows links, as stat() does, and keeps just the nine permission bits. If stat() fails, the
// expectation is recorded and the zeroed struct yields 0.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Hidden names are listed too, so a temporary name left behind makes a comparison fail.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    // Iterators do not convert to bytes, so the braces pick the vector's range constructor, not a
    // two-element list.
    return {text.begin(), text.end()};
}

void write(FileOutput& out, std::string_view text) {
    out.stream().writeExact(bytesOf(text));
}

TEST(FileOutput, HasNoNameUntilCommitThenTheRequestedPermissionsLessTheUmask) {
    TempDir dir;
    // Takes write from the group and everything from others: 0666 becomes 0640, while 0600 has
    // nothing to lose.
    const mode_t old = ::umask(027);
    {
        FileOutput out(dir / "a.kvr");
        write(out, "content");
        EXPECT_TRUE(out.isUnnamed()) << "this file system has O_TMPFILE";
        EXPECT_TRUE(namesIn(dir.path()).empty());
        out.commit();
    }
    {
        FileOutput out(dir / "b.kvr", {.permissions = 0600});
        write(out, "secret");
        out.commit();
    }
    ::umask(old);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.kvr", "b.kvr"}));
    EXPECT_EQ(testing::readByteVector(dir / "a.kvr"), bytesOf("content"));
    EXPECT_EQ(modeOf(dir / "a.kvr"), 0640u);
    EXPECT_EQ(modeOf(dir / "b.kvr"), 0600u);
}

TEST(FileOutput, UncommittedOutputLeavesNothingAndKeepsTheOldFile) {
    TempDir dir;
    testing::writeBytes(dir / "a.kvr", bytesOf("old"));
    {
        // Goes out of scope without a commit, so the destructor alone must drop the new bytes.
        FileOutput out(dir / "a.kvr");
        write(out, "new");
    }
    {
        FileOutput out(dir / "a.kvr");
        write(out, "new");
        out.discard();
        // A second discard must be harmless.
        out.discard();
    }
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"a.kvr"});
    EXPECT_EQ(testing::readByteVector(dir / "a.kvr"), bytesOf("old"));
}

TEST(FileOutput, NoReplaceNeverReplacesAFileThatAppearedAndMayRetryAnotherName) {
    TempDir dir;
    {
        FileOutput out(dir / "a.kvr");
        write(out, "new");
        // The name was free when the output was opened, so only a check made at commit time can
        // notice this file.
        testing::writeBytes(dir / "a.kvr", bytesOf("appeared meanwhile"));
        EXPECT_THROW(out.commit(FileOutput::Replace::No), ETargetExists);
        EXPECT_EQ(testing::readByteVector(dir / "a.kvr"), bytesOf("appeared meanwhile"));
        // The refused commit must leave the output usable: the same bytes go out under another
        // name without being written again.
        out.commitAs(dir / "a (2).kvr", FileOutput::Replace::No);
    }
    EXPECT_EQ(testing::readByteVector(dir / "a (2).kvr"), bytesOf("new"));
    {
        FileOutput out(dir / "a.kvr");
        write(out, "replacing");
        out.commit(FileOutput::Replace::Yes);
    }
    EXPECT_EQ(testing::readByteVector(dir / "a.kvr"), bytesOf("replacing"));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.kvr", "a (2).kvr"}));
}

TEST(FileOutput, LongNamesAreCommittedUnderTheirFullName) {
    TempDir dir;
    // 251 + 4 = 255 bytes, the longest file name common Linux file systems take.
    const std::string name = std::string(251, 'n') + ".kvr";
    saveToFile(dir / name, bytesOf("x"), {}, FileOutput::Replace::No);
    testing::writeBytes(dir / "other", bytesOf("y"));
    // Replacing a long name goes through a hidden name that must still fit.
    saveToFile(dir / name, bytesOf("z"));
    EXPECT_EQ(testing::readByteVector(dir / name), bytesOf("z"));
    // Also shows that no hidden helper name outlives the replacement.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{name, "other"}));
}

TEST(FileOutput, MissingFolderRaisesCreateErrorNamingTheTarget) {
    TempDir dir;
    try {
        // The constructor itself must throw; nothing has been written or committed yet.
        FileOutput out(dir / "missing/a.kvr");
        FAIL() << "created";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.path(), (dir / "missing/a.kvr").string());
        EXPECT_EQ(e.failure(), PathFailure::NotFound);
        EXPECT_EQ(e.reason(), "No such file or directory.");
    }
}

// Rewriting a settings file or a key box: through its links, in its own mode.
TEST(FileOutput, RewriteFollowsLinksAndKeepsTheFileMode) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name -> where it points
        bool targetExists;
        std::string written;  // the name that must hold the new content
        // Set on an existing target and expected again after the rewrite. With no target it is
        // what the umask leaves of the fallback: 0666 & ~077 = 0600.
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"plain file keeps an odd mode", {}, true, "a.ini", 0604},
        {"relative link", {{"a.ini", "real.ini"}}, true, "real.ini", 0640},
        {"chain of links", {{"a.ini", "b.ini"}, {"b.ini", "sub/real.ini"}}, true, "sub/real.ini", 0600},
        {"dangling link gets its target", {{"a.ini", "real.ini"}}, false, "real.ini", 0666 & ~077},
    };
    // Strips all group and other bits, so 0604 and 0640 survive only if the mode comes from the
    // old file and is not masked again.
    const mode_t old = ::umask(077);
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir / "sub");
        for (const auto& [name, to] : c.links)
            std::filesystem::create_symlink(to, dir / name);
        if (c.targetExists) {
            testing::writeBytes(dir / c.written, bytesOf("old"));
            ::chmod((dir / c.written).c_str(), c.mode);
        }
        // Resolved first, so that both the mode lookup and the save work on the final file. In the
        // chain, a.ini leads to b.ini and then to sub/real.ini.
        const std::filesystem::path target = followLinks(dir / "a.ini");
        saveToFile(target, bytesOf("new"), keepingModeOf(target, 0666));
        EXPECT_EQ(testing::readByteVector(dir / c.written), bytesOf("new")) << c.what;
        EXPECT_EQ(modeOf(dir / c.written), c.mode) << c.what;
        // The names must still be links, which shows that the save replaced what they point to.
        for (const auto& [name, to] : c.links)
            EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << c.what;
    }
    ::umask(old);
    TempDir dir;
    // Two links pointing at each other have no final target; following them must end in an error,
    // not run on.
    std::filesystem::create_symlink("b", dir / "a");
    std::filesystem::create_symlink("a", dir / "b");
    EXPECT_THROW(followLinks(dir / "a"), EFCreateError);
}

TEST(ScratchFile, IsReadableAndWritableAndNeverNamed) {
    TempDir dir;
    {
        auto scratch = scratchFile(dir.path());
        scratch->writeExact(bytesOf("intermediate"));
        // Writing left the position at 12, so it must go back before the same 12 bytes can be
        // read.
        scratch->seek(0);
        std::vector<std::uint8_t> back(12);
        scratch->readExact(back);
        EXPECT_EQ(back, bytesOf("intermediate"));
        EXPECT_TRUE(namesIn(dir.path()).empty());
    }
    EXPECT_TRUE(namesIn(dir.path()).empty());
    EXPECT_THROW(scratchFile(dir / "missing"), EFCreateError);
}

}  // namespace
}  // namespace kelvora
