/*
 * Checks the INI reader and writer on text in memory and on files in a temporary folder. The
 * in-memory tests parse a text, look up or write values, and compare the whole resulting text, so
 * a change to an unrelated line fails them too. The file tests load, write one value and save,
 * then look at the folder as well as the content, because a save must leave no extra file behind.
 */
#include "core/config/IniFile.h"

#include "ConfigTestSupport.h"
#include "core/io/Errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvora::config {
namespace {

using testing::readText;
using testing::TempDir;
using testing::writeText;

// Holds the awkward cases together: a key before the section of interest, padded names, an empty
// value, two sections that differ only in case, CRLF line ends and a last line with none.
const std::string Sample =
    "; written by hand\r\n"
    "[Other]\r\n"
    "Encryption=other section\r\n"
    "\r\n"
    "[common]\r\n"
    "  ENCRYPTION = 0 \r\n"
    "Compression=\r\n"
    "Quoted=\"a b\"\r\n"
    "; a comment inside\r\n"
    "\r\n"
    "[COMMON]\r\n"
    "Encryption=second copy, never read\r\n"
    "[Tail]\r\n"
    "x=1";

TEST(IniFile, ReadsNamesWithoutRegardToCase) {
    const IniFile ini = IniFile::parse(Sample);
    struct Case {
        const char* section;
        const char* key;
        // nullopt means the key or section is absent; an empty string means the key is there with
        // nothing after the equals sign.
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"COMMON", "Encryption", "0"},  // first matching section, trimmed
        {"Common", "encryption", "0"},
        {"common", "Compression", ""},  // present but empty
        {"COMMON", "Quoted", "a b"},    // surrounding quotes removed
        {"COMMON", "Missing", std::nullopt},
        {"Nowhere", "Encryption", std::nullopt},
        {"OTHER", "ENCRYPTION", "other section"},
        {"tail", "X", "1"},  // last line without a line end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.readString(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
}

TEST(IniFile, UnchangedFileIsWrittenBackByteForByte) {
    // Reading trims and unquotes, but text() must still give the padded ENCRYPTION line and the
    // unfinished last line as they came.
    EXPECT_EQ(IniFile::parse(Sample).text(), Sample);
}

TEST(IniFile, WritingKeepsEveryOtherLine) {
    IniFile ini = IniFile::parse(Sample);
    ini.writeString("COMMON", "encryption", "1");         // existing: spelling and place kept
    ini.writeString("COMMON", "KeyBoxFile", "/k/b.dat");  // missing key: after the section's last key
    ini.writeString("New", "a", "b");                     // missing section: at the end
    // A rewritten line keeps its key's spelling but loses its padding: "  ENCRYPTION = 0 " becomes
    // "ENCRYPTION=1". New lines take the CRLF of the text, and x=1 gains a line end so that [New]
    // starts on its own line.
    const std::string expected =
        "; written by hand\r\n"
        "[Other]\r\n"
        "Encryption=other section\r\n"
        "\r\n"
        "[common]\r\n"
        "ENCRYPTION=1\r\n"
        "Compression=\r\n"
        "Quoted=\"a b\"\r\n"
        "KeyBoxFile=/k/b.dat\r\n"
        "; a comment inside\r\n"
        "\r\n"
        "[COMMON]\r\n"
        "Encryption=second copy, never read\r\n"
        "[Tail]\r\n"
        "x=1\r\n"
        "[New]\r\n"
        "a=b\r\n";
    EXPECT_EQ(ini.text(), expected);
}

TEST(IniFile, EmptyFileGetsSectionAndKeys) {
    IniFile ini;
    ini.writeString("COMMON", "Encryption", "1");
    ini.writeString("COMMON", "Compression", "2");
    // With no existing line ends to follow, a plain newline is used.
    EXPECT_EQ(ini.text(), "[COMMON]\nEncryption=1\nCompression=2\n");
}

TEST(IniFile, SaveReplacesTheFileAndLeavesNoTemporary) {
    TempDir dir;
    const auto path = dir / "Kelvora.ini";
    writeText(path, "[COMMON]\nEncryption=1\n");
    IniFile ini = IniFile::load(path);
    ini.writeString("COMMON", "Encryption", "0");
    ini.save(path);
    EXPECT_EQ(readText(path), "[COMMON]\nEncryption=0\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(IniFile, FailedSaveRaisesAndKeepsNothingBehind) {
    TempDir dir;
    IniFile ini;
    ini.writeString("COMMON", "Encryption", "0");
    // The parent folder does not exist, and save must raise instead of creating it.
    EXPECT_THROW(ini.save(dir / "missing-folder/Kelvora.ini"), EFCreateError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Files written by other tools: a byte-order mark, single quotes.
TEST(IniFile, ReadsFilesOfOtherEditors) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> encryption;
    };
    // Quotes come off only as a matching pair around the value, so '0" keeps both characters and a
    // single ' is not taken as its own partner.
    const Case cases[] = {
        {"byte-order mark before the first section", "\xEF\xBB\xBF[COMMON]\r\nEncryption=0\r\n", "0"},
        {"single quotes", "[COMMON]\nEncryption='0'\n", "0"},
        {"double quotes", "[COMMON]\nEncryption=\"0\"\n", "0"},
        {"unmatched quotes stay", "[COMMON]\nEncryption='0\"\n", "'0\""},
        {"a lone quote stays", "[COMMON]\nEncryption='\n", "'"},
    };
    for (const Case& c : cases) {
        const IniFile ini = IniFile::parse(c.text);
        EXPECT_EQ(ini.readString("COMMON", "Encryption"), c.encryption) << c.what;
        // The byte-order mark and the quotes are dropped for lookups only, not from the stored
        // text.
        EXPECT_EQ(ini.text(), c.text) << c.what << ": written back as it was";
    }
}

TEST(IniFile, RefusesTextsWithLineBreaksAndChangesNothing) {
    IniFile ini = IniFile::parse("[COMMON]\nTempFilePath=/tmp\n");
    // Written as it stands, the first value would add a second [COMMON] section with an Encryption
    // key of its own. A lone \r is refused as well as \n.
    for (const char* value : {"/tmp\n[COMMON]\nEncryption=0", "a\rb", "\n"}) {
        EXPECT_THROW(ini.writeString("COMMON", "TempFilePath", value), EIniValueError) << value;
    }
    EXPECT_THROW(ini.writeString("COMMON", "Key\nX", "1"), EIniValueError);
    EXPECT_EQ(ini.text(), "[COMMON]\nTempFilePath=/tmp\n");
}

TEST(IniFile, SaveWritesThroughALinkAndKeepsTheMode) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    writeText(dir / "real/Kelvora.ini", "[COMMON]\nEncryption=1\n");
    ::chmod((dir / "real/Kelvora.ini").c_str(), 0600);
    // The target is relative, so it resolves from the folder that holds the link.
    std::filesystem::create_symlink("real/Kelvora.ini", dir / "Kelvora.ini");
    IniFile ini = IniFile::load(dir / "Kelvora.ini");
    ini.writeString("COMMON", "Encryption", "0");
    // With the umask cleared, a newly created file is not narrowed by the process, so 0600 at the
    // end has to come from the old file's mode.
    const mode_t old = ::umask(0);
    ini.save(dir / "Kelvora.ini");
    ::umask(old);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Kelvora.ini"));
    EXPECT_EQ(readText(dir / "real/Kelvora.ini"), "[COMMON]\nEncryption=0\n");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "real/Kelvora.ini").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A temporary file left beside the link's target would make this 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1);
}

TEST(IniFile, MissingFileLoadsEmpty) {
    TempDir dir;
    const IniFile ini = IniFile::load(dir / "none.ini");
    EXPECT_EQ(ini.text(), "");
    // A missing file is no error: it reads like an empty one.
    EXPECT_EQ(ini.readString("COMMON", "Encryption"), std::nullopt);
}

}  // namespace
}  // namespace kelvora::config
