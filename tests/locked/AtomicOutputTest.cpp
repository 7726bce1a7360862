/*
 * Checks that an output file shows up under its real name only when it is committed. Each test
 * writes through an AtomicOutput into a fresh folder and then looks at the names, bytes and modes
 * found there: a commit moves the temporary file into place, and destruction without a commit
 * removes it. The last test covers the separate maker of temporary file names, which creates its
 * files in the folder from the settings.
 */
#include "core/locked/AtomicOutput.h"

#include "LockedTestSupport.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/TempFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvora::locked {
namespace {

using testing::Bytes;

// Gives the permission bits without the file type. If stat fails the check is recorded and the
// result is 0, as the structure starts out zeroed.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

void write(AtomicOutput& out, std::string_view text) {
    out.stream().writeExact(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(AtomicOutput, TargetAppearsOnlyOnCommitWithNormalPermissions) {
    testing::TempDir dir;
    // The umask belongs to the whole process, so the old value is put back after the block. With
    // 027 a normal file comes out as 0666 without the bits of 027, which is 0640, the mode
    // expected after the commit.
    const mode_t old = ::umask(027);
    {
        AtomicOutput out(dir / "a.kvr");
        write(out, "content");
        const auto names = testing::namesIn(dir.path());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names.begin()->starts_with(".a.kvr.") && names.begin()->ends_with(".part")) << *names.begin();
        // Until the commit the partial content is open to the owner alone, whatever the umask
        // would allow.
        EXPECT_EQ(modeOf(out.temporaryPath()), 0600u);
        EXPECT_FALSE(std::filesystem::exists(dir / "a.kvr"));
        out.commit(AtomicOutput::Replace::No);
    }
    ::umask(old);
    EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"a.kvr"});
    EXPECT_EQ(testing::readBytes(dir / "a.kvr"), testing::toBytes("content"));
    EXPECT_EQ(modeOf(dir / "a.kvr"), 0640u);
}

TEST(AtomicOutput, UncommittedOutputLeavesNothing) {
    testing::TempDir dir;
    testing::writeBytes(dir / "a.kvr", testing::toBytes("old"));
    {
        AtomicOutput out(dir / "a.kvr");
        // No commit follows, so the destructor at the end of the block has to delete the temporary
        // file and leave the old target alone.
        write(out, "new");
    }
    EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"a.kvr"});
    EXPECT_EQ(testing::readBytes(dir / "a.kvr"), testing::toBytes("old"));
}

TEST(AtomicOutput, NoReplaceNeverReplacesAFileThatAppeared) {
    testing::TempDir dir;
    {
        AtomicOutput out(dir / "a.kvr");
        write(out, "new");
        testing::writeBytes(dir / "a.kvr", testing::toBytes("appeared meanwhile"));
        // A refused commit must not use up the output: the content stays in the temporary file,
        // and commitAs can still store it under another name.
        EXPECT_THROW(out.commit(AtomicOutput::Replace::No), ETargetExists);
        EXPECT_EQ(testing::readBytes(dir / "a.kvr"), testing::toBytes("appeared meanwhile"));
        out.commitAs(dir / "a (2).kvr", AtomicOutput::Replace::No);
    }
    EXPECT_EQ(testing::readBytes(dir / "a (2).kvr"), testing::toBytes("new"));
    {
        AtomicOutput out(dir / "a.kvr");
        write(out, "replacing");
        out.commit(AtomicOutput::Replace::Yes);
    }
    EXPECT_EQ(testing::readBytes(dir / "a.kvr"), testing::toBytes("replacing"));
    EXPECT_EQ(testing::namesIn(dir.path()), (std::set<std::string>{"a.kvr", "a (2).kvr"}));
}

TEST(AtomicOutput, LongNamesStillGetATemporaryName) {
    testing::TempDir dir;
    // 251 and 4 characters make 255, the usual limit for one file name. The temporary name adds
    // characters of its own and so has to shorten the target's name, while the commit still uses
    // the full one.
    const std::string name = std::string(251, 'n') + ".kvr";
    AtomicOutput out(dir / name);
    EXPECT_LE(out.temporaryPath().filename().string().size(), 255u);
    out.commit(AtomicOutput::Replace::No);
    EXPECT_TRUE(std::filesystem::exists(dir / name));
}

TEST(AtomicOutput, MissingFolderRaisesCreateErrorNamingTheTarget) {
    testing::TempDir dir;
    try {
        AtomicOutput out(dir / "missing/a.kvr");
        FAIL() << "created";
    } catch (const EFCreateError& e) {
        // The error carries the path the caller asked for, not the temporary name that could not
        // be created.
        EXPECT_EQ(e.path(), (dir / "missing/a.kvr").string());
    }
}

TEST(MakeTempFileName, GivesFreshOwnerOnlyHexNamesInTheSettingsFolder) {
    testing::TempDir dir;
    config::TSysConfigRec settings;
    // The folder is given with and without a final slash, and both spellings must lead to files
    // directly inside it.
    for (const std::string& folder : {dir.path().string(), dir.path().string() + "/"}) {
        settings.TempFilePath = folder;
        const auto first = MakeTempFileName(settings);
        const auto second = MakeTempFileName(settings);
        EXPECT_NE(first, second);
        for (const auto& path : {first, second}) {
            EXPECT_EQ(path.parent_path(), dir.path());
            const std::string name = path.filename().string();
            EXPECT_TRUE(name.ends_with(".tmp")) << name;
            // The first character that is no uppercase hex digit has to be the dot of ".tmp", four
            // places before the end, so everything ahead of it is hex.
            EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), name.size() - 4) << name;
            EXPECT_EQ(std::filesystem::file_size(path), 0u);
            EXPECT_EQ(modeOf(path), 0600u);
        }
    }
    settings.TempFilePath = (dir / "missing").string();
    EXPECT_THROW(MakeTempFileName(settings), EFCreateError);
}

}  // namespace
}  // namespace kelvora::locked
