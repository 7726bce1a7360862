/*
 * Tests how settings are loaded from Kelvora.ini, written back and turned into the values a lock
 * uses, and how the home, key box and temporary paths are found. The fixture points KELVORA_HOME
 * and TMPDIR at folders of its own; a typical test writes an ini text, calls LoadSysConfig and
 * looks at the global SysConfig. That global outlives a single test, so a test has to load before
 * it reads it. The KelvoraHome and SystemTempFolder tests do without the fixture and set only the
 * environment variables they examine.
 */
#include "core/config/SysConfig.h"

#include "ConfigTestSupport.h"
#include "core/config/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::config {
namespace {

using testing::readText;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeText;

// A Kelvora home and a system temporary folder of the test's own.
class SysConfigTest : public ::testing::Test {
protected:
    // The folders must be declared before the two environment objects, whose initialisers take
    // their paths. Destruction runs the other way round, so the variables are dealt with before
    // the folders they name.
    TempDir home;
    TempDir temp;
    ScopedEnv homeEnv{"KELVORA_HOME", home.path().string()};
    ScopedEnv tempEnv{"TMPDIR", temp.path().string()};

    std::string systemTemp() const { return temp.path().string() + "/"; }
    std::string defaultBox() const { return home.path().string() + "/MyBox.dat"; }
    // Returns a copy of the global, so a result kept by a test does not change when a later call
    // loads another text.
    TSysConfigRec loadWith(const std::string& ini) {
        writeText(home / "Kelvora.ini", ini);
        LoadSysConfig();
        return SysConfig;
    }
};

// The home folder is new and holds no Kelvora.ini, so each value here comes from the defaults.
TEST_F(SysConfigTest, NoFileGivesTheDefaults) {
    LoadSysConfig();
    EXPECT_EQ(SysConfig.Encryption, "1");
    EXPECT_EQ(SysConfig.Compression, "0");
    EXPECT_EQ(SysConfig.TempFilePath, systemTemp());
    EXPECT_EQ(SysConfig.IsDelFile, "0");
    EXPECT_EQ(SysConfig.KeyBoxFile, defaultBox());
    EXPECT_EQ(SysConfig.ScrambleTable, crypto::defaultScrambleTable());
}

// The section is spelled [common] and the keys in mixed case, so this also shows that names are
// matched without regard to case. Text such as "abc" is stored as it stands; it is refused only
// later, when encryptionSetting turns it into a choice.
TEST_F(SysConfigTest, ValuesAreLoadedAsTextsWithoutValidation) {
    const TSysConfigRec c = loadWith("[common]\nENCRYPTION=abc\ncompression=7\nIsDelFile=\n");
    EXPECT_EQ(c.Encryption, "abc");
    EXPECT_EQ(c.Compression, "7");
    EXPECT_EQ(c.IsDelFile, "");  // present and empty stays empty
}

// A path setting that names nothing of its kind gives way to its default:
// TempFilePath must be an existing folder, KeyBoxFile an existing file.
TEST_F(SysConfigTest, PathSettingsMustNameWhatExists) {
    std::filesystem::create_directory(home / "work");
    writeText(home / "afile", "x");
    // An empty file is enough for KeyBoxFile: loading asks whether the file exists, not whether it
    // holds a usable key box.
    writeText(home / "box.dat", "");
    std::filesystem::create_directory(home / "folder");
    const std::string folder = (home / "work").string();
    const std::string box = (home / "box.dat").string();
    struct Case {
        const char* key;
        // A pointer to member lets each row name the field it checks, so one loop serves both
        // settings.
        std::string TSysConfigRec::*field;
        std::string value;
        std::string expected;
    };
    // An accepted folder is kept exactly as written, with or without a final slash, while the
    // default ends in one. A path of the wrong kind counts as missing: a file given as
    // TempFilePath or a folder given as KeyBoxFile yields the default.
    const Case cases[] = {
        {"TempFilePath", &TSysConfigRec::TempFilePath, folder, folder},
        {"TempFilePath", &TSysConfigRec::TempFilePath, folder + "/", folder + "/"},
        {"TempFilePath", &TSysConfigRec::TempFilePath, (home / "missing").string(), systemTemp()},
        {"TempFilePath", &TSysConfigRec::TempFilePath, (home / "afile").string(), systemTemp()},
        {"TempFilePath", &TSysConfigRec::TempFilePath, "", systemTemp()},
        {"KeyBoxFile", &TSysConfigRec::KeyBoxFile, box, box},
        {"KeyBoxFile", &TSysConfigRec::KeyBoxFile, (home / "missing.dat").string(), defaultBox()},
        {"KeyBoxFile", &TSysConfigRec::KeyBoxFile, (home / "folder").string(), defaultBox()},
        {"KeyBoxFile", &TSysConfigRec::KeyBoxFile, "", defaultBox()},
    };
    for (const Case& c : cases) {
        const std::string line = std::string(c.key) + "=" + c.value;
        EXPECT_EQ(loadWith("[COMMON]\n" + line + "\n").*c.field, c.expected) << line;
    }
}

// The options dialog's reader: a stored path that no longer exists is shown
// as it is, while missing or empty keys still get the defaults.
TEST_F(SysConfigTest, StoredReaderKeepsPathsThatNoLongerExist) {
    // Neither path is created, so the two readers below must disagree about the same file:
    // readStoredSysConfig keeps the texts, readSysConfig replaces them.
    const std::string folder = (home / "gone").string();
    const std::string box = (home / "gone.dat").string();
    writeText(home / "Kelvora.ini", "[COMMON]\nTempFilePath=" + folder + "\nKeyBoxFile=" + box + "\n");
    const TSysConfigRec stored = readStoredSysConfig(home / "Kelvora.ini");
    EXPECT_EQ(stored.TempFilePath, folder);
    EXPECT_EQ(stored.KeyBoxFile, box);
    EXPECT_EQ(stored.Encryption, "1");
    const TSysConfigRec checked = readSysConfig(home / "Kelvora.ini");
    EXPECT_EQ(checked.TempFilePath, systemTemp());
    EXPECT_EQ(checked.KeyBoxFile, defaultBox());

    writeText(home / "Kelvora.ini", "[COMMON]\nTempFilePath=\nKeyBoxFile=\n");
    const TSysConfigRec empty = readStoredSysConfig(home / "Kelvora.ini");
    EXPECT_EQ(empty.TempFilePath, systemTemp());
    EXPECT_EQ(empty.KeyBoxFile, defaultBox());
}

TEST_F(SysConfigTest, ScrambleTableSettingFallsBackWhenMalformed) {
    // Sixteen hex digits make eight bytes, read in pairs from the left: "01" becomes 0x01 and "ef"
    // becomes 0xef.
    EXPECT_EQ(loadWith("[COMMON]\nScrambleTable=0123456789abcdef\n").ScrambleTable,
              (crypto::ScrambleTable{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}));
    // The texts are malformed in different ways: "0123" gives two bytes instead of eight, and the
    // second has the right length but ends in g, which is no hex digit.
    for (const char* bad : {"0123", "0123456789abcdeg", "0000000000000000", ""}) {
        EXPECT_EQ(loadWith(std::string("[COMMON]\nScrambleTable=") + bad + "\n").ScrambleTable,
                  crypto::defaultScrambleTable())
            << bad;
    }
}

TEST_F(SysConfigTest, WrittenSettingsLoadBackAndOtherLinesStay) {
    // The key box and the temporary folder must exist, or LoadSysConfig below would replace the
    // written paths by the defaults.
    writeText(home / "box.dat", "");
    writeText(home / "Kelvora.ini", "; mine\n[COMMON]\nScrambleTable=0123456789abcdef\nencryption=1\n[Other]\nk=v\n");
    TSysConfigRec settings;
    settings.Encryption = "0";
    settings.Compression = "3";
    settings.TempFilePath = temp.path().string();
    settings.IsDelFile = "1";
    settings.KeyBoxFile = (home / "box.dat").string();
    settings.SelfUnlockTarget = "windows";
    settings.KeyBoxFormat = "strong";
    WriteSysConfig(settings);

    // The whole text is compared, because the layout matters too. A key already present keeps its
    // place and its spelling (encryption), missing keys are added at the end of [COMMON] and not
    // after [Other], and the comment and the ScrambleTable line stay untouched.
    EXPECT_EQ(readText(home / "Kelvora.ini"),
              "; mine\n[COMMON]\nScrambleTable=0123456789abcdef\nencryption=0\nCompression=3\n"
              "TempFilePath=" +
                  settings.TempFilePath + "\nIsDelFile=1\nKeyBoxFile=" + settings.KeyBoxFile +
                  "\nSelfUnlockTarget=windows\nKeyBoxFormat=strong\n[Other]\nk=v\n");
    LoadSysConfig();
    EXPECT_EQ(SysConfig.Encryption, "0");
    EXPECT_EQ(SysConfig.Compression, "3");
    EXPECT_EQ(SysConfig.TempFilePath, settings.TempFilePath);
    EXPECT_EQ(SysConfig.IsDelFile, "1");
    EXPECT_EQ(SysConfig.KeyBoxFile, settings.KeyBoxFile);
    EXPECT_EQ(SysConfig.SelfUnlockTarget, "windows");
    EXPECT_EQ(SysConfig.KeyBoxFormat, "strong");
    // Anything but "strong" makes classic key boxes.
    for (const char* value : {"classic", "Strong", "", "v2"})
        EXPECT_EQ(loadWith(std::string("[COMMON]\nKeyBoxFormat=") + value + "\n").KeyBoxFormat, "classic") << value;
    // Anything but "windows" makes programs for Linux.
    for (const char* value : {"linux", "Windows", "", "mac"})
        EXPECT_EQ(loadWith(std::string("[COMMON]\nSelfUnlockTarget=") + value + "\n").SelfUnlockTarget, "linux")
            << value;
}

// The values as a lock takes them, loaded from the file: the three choices
// of Encryption and the four levels of Compression in every spelling the
// number reader takes, and nothing else. A missing key is its default.
TEST_F(SysConfigTest, EncryptionAndCompressionAreTakenOnlyAsTheKnownNumbers) {
    struct Row {
        std::string ini;
        // An empty optional means that the stored text was refused, which is different from a
        // default.
        std::optional<EncryptionSetting> encryption;
        std::optional<int> compression;
        bool strong;
    };
    // Blanks, a plus sign and leading zeros are accepted, so " +2 " and "02" both mean Strong. A
    // key that is present but empty is refused, whereas a missing one gives Classic and 0.
    // Encryption=2 with Compression=4 shows that writesStrong also needs a valid compression
    // level.
    const std::vector<Row> rows = {
        {"", EncryptionSetting::Classic, 0, false},
        {"Encryption=0\nCompression=3\n", EncryptionSetting::None, 3, false},
        {"Encryption= +2 \nCompression=1\n", EncryptionSetting::Strong, 1, true},
        {"Encryption=2\nCompression=4\n", EncryptionSetting::Strong, std::nullopt, false},
        {"Encryption=9\nCompression=-1\n", std::nullopt, std::nullopt, false},
        {"Encryption=-1\nCompression=2\n", std::nullopt, 2, false},
        {"Encryption=yes\nCompression=1.5\n", std::nullopt, std::nullopt, false},
        {"Encryption=02\nCompression=03\n", EncryptionSetting::Strong, 3, true},
        {"Encryption=\nCompression=\n", std::nullopt, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ini);
        const TSysConfigRec settings = loadWith("[COMMON]\n" + row.ini);
        EXPECT_EQ(encryptionSetting(settings), row.encryption);
        EXPECT_EQ(compressionLevel(settings), row.compression);
        EXPECT_EQ(writesStrong(settings), row.strong);
    }
}

TEST_F(SysConfigTest, EveryChoiceWrittenReadsBackAsItself) {
    for (const EncryptionSetting encryption :
         {EncryptionSetting::None, EncryptionSetting::Classic, EncryptionSetting::Strong}) {
        for (int level = 0; level <= MaxCompressionLevel; ++level) {
            // Each round starts from the file the previous round wrote, so the setters and the
            // writer must replace old values and not merely fill in missing ones. The very first
            // round finds no file and starts from the defaults.
            TSysConfigRec settings = readSysConfig(home / "Kelvora.ini");
            setEncryption(settings, encryption);
            setCompressionLevel(settings, level);
            WriteSysConfig(settings);
            LoadSysConfig();
            EXPECT_EQ(encryptionSetting(SysConfig), encryption);
            EXPECT_EQ(compressionLevel(SysConfig), level);
        }
    }
}

TEST(KelvoraHome, ExplicitHomeWinsAndEndsInSlash) {
    TempDir dir;
    // Both spellings must give the same result: a slash is added when missing and not doubled when
    // present.
    for (const std::string& value : {dir.path().string(), dir.path().string() + "/"}) {
        ScopedEnv env("KELVORA_HOME", value);
        EXPECT_EQ(kelvoraHome().string(), dir.path().string() + "/");
        EXPECT_EQ(configFilePath().string(), dir.path().string() + "/Kelvora.ini");
        EXPECT_EQ(defaultKeyBoxFile().string(), dir.path().string() + "/MyBox.dat");
    }
}

// One test, so that the Kelvora.ini it puts beside the executable for a
// moment cannot meet another test that expects the XDG folder.
TEST(KelvoraHome, FallsBackToExecutableFolderThenXdgFolderCreatedOwnerOnly) {
    TempDir dir;
    // KELVORA_HOME would win over the fallbacks tested here, so it has to be out of the way first.
    ScopedEnv noHome("KELVORA_HOME", std::nullopt);
    const std::filesystem::path exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // A Kelvora.ini already lying there would win over the XDG folder and would be deleted at the
    // end of this test, so the test stops here if it finds one.
    ASSERT_FALSE(std::filesystem::exists(exeFolder / "Kelvora.ini"));
    {
        // Neither xdg nor xdg/kelvora exists yet, so the call has to create both levels.
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "xdg").string());
        EXPECT_EQ(kelvoraHome().string(), (dir / "xdg/kelvora/").string());
        struct stat info {};
        ASSERT_EQ(::stat((dir / "xdg/kelvora").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv userHome("HOME", (dir / "user").string());
        EXPECT_EQ(kelvoraHome().string(), (dir / "user/.config/kelvora/").string());
        EXPECT_TRUE(std::filesystem::is_directory(dir / "user/.config/kelvora"));
    }
    // An empty file is enough to make the executable's folder the home. It must exist only during
    // the call, so the result is stored and the file removed before the comparison.
    writeText(exeFolder / "Kelvora.ini", "");
    const std::string portable = kelvoraHome().string();
    std::filesystem::remove(exeFolder / "Kelvora.ini");
    EXPECT_EQ(portable, exeFolder.string() + "/");
}

TEST(SystemTempFolder, EndsInSlash) {
    struct Case {
        std::optional<std::string> tmpdir;
        std::string expected;
    };
    // An empty TMPDIR counts as unset. The folder is not checked for existence; only the final
    // slash is added where it is missing.
    const Case cases[] = {{std::nullopt, "/tmp/"}, {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/x/", "/x/"}};
    for (const Case& c : cases) {
        ScopedEnv env("TMPDIR", c.tmpdir);
        EXPECT_EQ(systemTempFolder(), c.expected);
    }
}

}  // namespace
}  // namespace kelvora::config
