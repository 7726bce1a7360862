/*
 * Pins the string rules that turn one path into another: splitting off an extension, naming the
 * locked and the unlocked output, numbering a name and cutting text at a byte limit. The checks
 * compare returned strings for fixed inputs, and the paths in them need not exist.
 */
#include "core/locked/PathRules.h"

#include <gtest/gtest.h>

namespace kelvora::locked {
namespace {

TEST(PathRules, ExtensionIsFromTheLastDotUnlessAFolderFollows) {
    struct Case {
        const char* path;
        const char* extension;
        const char* stem;
    };
    // In each row stem plus extension gives the path back. A colon ends a folder part just as a
    // slash does: in "C:x.y:z" it follows the last dot, so there is no extension.
    const Case cases[] = {
        {"/data/plan.doc", ".doc", "/data/plan"},
        {"/data/backup.tar.gz", ".gz", "/data/backup.tar"},
        {"/data/README", "", "/data/README"},
        {"/data.d/README", "", "/data.d/README"},  // a dot in a folder name does not count
        {"report.txt", ".txt", "report"},
        {"a.b\\c", "", "a.b\\c"},  // Windows folder separators count as folders too
        {"C:x.y:z", "", "C:x.y:z"},
        {"name.", ".", "name"},
        {"/d/.profile", ".profile", "/d/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extensionOf(c.path), c.extension) << c.path;
        EXPECT_EQ(withoutExtension(c.path), c.stem) << c.path;
    }
}

TEST(PathRules, OutputNames) {
    EXPECT_EQ(lockedOutputPath("/data/plan.doc"), "/data/plan.kvr");
    EXPECT_EQ(lockedOutputPath("/data/backup.tar.gz"), "/data/backup.tar.kvr");
    EXPECT_EQ(lockedOutputPath("/data/README"), "/data/README.kvr");
    EXPECT_EQ(lockedOutputPath("/data/x.kvr"), "/data/x.kvr");

    // Folder and stem come from the locked file; the stored name gives no more than its extension.
    EXPECT_EQ(unlockedOutputPath("/work/notes.kvr", "report.txt"), "/work/notes.txt");
    EXPECT_EQ(unlockedOutputPath("/work/notes.kvr", "report"), "/work/notes");
    EXPECT_EQ(unlockedOutputPath("/work/notes.kvr", "x.y/report"), "/work/notes");  // never leaves the folder
    // The explicit length 6 keeps the NUL inside the string. The extension ".t\0xt" then ends at
    // that NUL, which leaves ".t".
    EXPECT_EQ(unlockedOutputPath("/work/notes.kvr", std::string("r.t\0xt", 6)), "/work/notes.t");

    EXPECT_EQ(numberedName("/d/report.txt", 2), "/d/report (2).txt");
    EXPECT_EQ(numberedName("/d/README", 3), "/d/README (3)");
    // extensionOf() takes all of ".profile" as extension, which would give "/d/ (2).profile";
    // numbering treats such a name as having none.
    EXPECT_EQ(numberedName("/d/.profile", 2), "/d/.profile (2)");
}

TEST(PathRules, CutNeverSplitsAUtf8Character) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    // "a" plus the euro sign is 4 bytes. A limit of 3 or 2 falls inside the sign, so the cut goes
    // back to 1 byte.
    const Case cases[] = {
        {"abc", 5, "abc"},    {"abc", 2, "ab"},     {"a" + euro, 4, "a" + euro},
        {"a" + euro, 3, "a"}, {"a" + euro, 2, "a"}, {"a" + euro + "b", 4, "a" + euro},
        {euro, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutUtf8(c.text, c.max), c.expected) << c.max;
    EXPECT_EQ(namePart("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(namePart("c.txt"), "c.txt");
}

}  // namespace
}  // namespace kelvora::locked
