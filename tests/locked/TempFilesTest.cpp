#include "core/locked/TempFiles.h"

#include "LockedTestSupport.h"
#include "core/io/Errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvora::locked {
namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(MakeTempFileName, GivesFreshOwnerOnlyHexNamesInTheSettingsFolder) {
    testing::TempDir dir;
    config::TSysConfigRec settings;
    for (const std::string& folder : {dir.path().string(), dir.path().string() + "/"}) {
        settings.TempFilePath = folder;
        const auto first = MakeTempFileName(settings);
        const auto second = MakeTempFileName(settings);
        EXPECT_NE(first, second);
        for (const auto& path : {first, second}) {
            EXPECT_EQ(path.parent_path(), dir.path());
            const std::string name = path.filename().string();
            EXPECT_TRUE(name.ends_with(".tmp")) << name;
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
