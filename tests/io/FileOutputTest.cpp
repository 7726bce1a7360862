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

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

void write(FileOutput& out, std::string_view text) {
    out.stream().writeExact(bytesOf(text));
}

TEST(FileOutput, HasNoNameUntilCommitThenTheRequestedPermissionsLessTheUmask) {
    TempDir dir;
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
    EXPECT_EQ(testing::readBytes(dir / "a.kvr"), bytesOf("content"));
    EXPECT_EQ(modeOf(dir / "a.kvr"), 0640u);
    EXPECT_EQ(modeOf(dir / "b.kvr"), 0600u);
}

TEST(FileOutput, UncommittedOutputLeavesNothingAndKeepsTheOldFile) {
    TempDir dir;
    testing::writeBytes(dir / "a.kvr", bytesOf("old"));
    {
        FileOutput out(dir / "a.kvr");
        write(out, "new");
    }
    {
        FileOutput out(dir / "a.kvr");
        write(out, "new");
        out.discard();
        out.discard();
    }
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"a.kvr"});
    EXPECT_EQ(testing::readBytes(dir / "a.kvr"), bytesOf("old"));
}

TEST(FileOutput, NoReplaceNeverReplacesAFileThatAppearedAndMayRetryAnotherName) {
    TempDir dir;
    {
        FileOutput out(dir / "a.kvr");
        write(out, "new");
        testing::writeBytes(dir / "a.kvr", bytesOf("appeared meanwhile"));
        EXPECT_THROW(out.commit(FileOutput::Replace::No), ETargetExists);
        EXPECT_EQ(testing::readBytes(dir / "a.kvr"), bytesOf("appeared meanwhile"));
        out.commitAs(dir / "a (2).kvr", FileOutput::Replace::No);
    }
    EXPECT_EQ(testing::readBytes(dir / "a (2).kvr"), bytesOf("new"));
    {
        FileOutput out(dir / "a.kvr");
        write(out, "replacing");
        out.commit(FileOutput::Replace::Yes);
    }
    EXPECT_EQ(testing::readBytes(dir / "a.kvr"), bytesOf("replacing"));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.kvr", "a (2).kvr"}));
}

TEST(FileOutput, LongNamesAreCommittedUnderTheirFullName) {
    TempDir dir;
    const std::string name = std::string(251, 'n') + ".kvr";
    saveToFile(dir / name, bytesOf("x"), {}, FileOutput::Replace::No);
    testing::writeBytes(dir / "other", bytesOf("y"));
    // Replacing a long name goes through a hidden name that must still fit.
    saveToFile(dir / name, bytesOf("z"));
    EXPECT_EQ(testing::readBytes(dir / name), bytesOf("z"));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{name, "other"}));
}

TEST(FileOutput, MissingFolderRaisesCreateErrorNamingTheTarget) {
    TempDir dir;
    try {
        FileOutput out(dir / "missing/a.kvr");
        FAIL() << "created";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.path(), (dir / "missing/a.kvr").string());
    }
}

TEST(ScratchFile, IsReadableAndWritableAndNeverNamed) {
    TempDir dir;
    {
        auto scratch = scratchFile(dir.path());
        scratch->writeExact(bytesOf("intermediate"));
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
