// Output names that are taken: never replaced silently, never shared by two
// files of one run, never the file being read; --overwrite and --rename
// decide otherwise.

#include "IndependentFormat.h"
#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvora::testing {
namespace {

const std::string Password = "conflict";
using Folder = std::map<std::string, std::string>;  // name -> bytes

// Reads every entry of the work folder as a file, so the tests here may put only plain files
// there, no subfolders.
Folder folderOf(const CliSandbox& box) {
    Folder folder;
    for (const auto& name : box.listing())
        folder[name] = box.read(name);
    return folder;
}

// One run of the program: the complete work folder before and after it, so a file that should not
// have been touched is checked as strictly as the output.
struct Row {
    const char* name;
    Folder before;
    std::vector<std::string> args;  // after the command and the password option
    int exitCode;
    Folder after;
    std::string errPart;  // a part of stderr, empty: stderr empty
};

// Encryption 1 and Compression 0 make the locked bytes predictable.
std::string locked(const std::string& content, const std::string& name) {
    // The name is stored in the locked bytes, so it must be that of the source: "a (2).kvr" made
    // from a.doc still needs "a.doc" here.
    return lockedFile(content, Password, 1, 0, name);
}

// Every row gets a new sandbox, so the rows do not depend on their order.
void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliSandbox box;
        for (const auto& [name, bytes] : row.before)
            box.write(name, bytes);
        // The password option goes right after the command: {"unlock", "--rename", "a.kvr"}
        // becomes unlock, --password-file, its path, --rename, a.kvr. A row therefore needs at
        // least the command.
        std::vector<std::string> args = {row.args[0], "--password-file", box.passwordFile(Password)};
        args.insert(args.end(), row.args.begin() + 1, row.args.end());
        CliRun run = box.run(args);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        if (row.errPart.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(row.errPart), std::string::npos) << run.err;
        }
        Folder after = folderOf(box);
        // The same number of files, and each expected one present with its bytes, together mean
        // that the folders are equal.
        EXPECT_EQ(after.size(), row.after.size());
        for (const auto& [name, bytes] : row.after) {
            EXPECT_TRUE(after.count(name) && after[name] == bytes) << name << " differs or is missing";
        }
        // Checked for refused runs too: a conflict must not leave a half-made output behind.
        EXPECT_EQ(box.leftovers(), std::vector<std::string>{});
    }
}

TEST(Conflicts, LockRefusesTakenNamesUnlessTold) {
    const std::string A = "content of a.txt", D = "content of a.doc";
    const std::string lockFlags[] = {"--encryption", "1", "--compression", "0"};
    // Gives the program the same encryption and compression as locked() uses; otherwise the
    // expected bytes would not match.
    auto lock = [&](std::vector<std::string> tail) {
        std::vector<std::string> args = {"lock"};
        args.insert(args.end(), std::begin(lockFlags), std::end(lockFlags));
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    // A conflict stops only the file concerned: with a.txt and a.doc the first still becomes
    // a.kvr, though the run exits with 1. `--overwrite` applies to files that were there before
    // the run, not to its own outputs, so a.doc then goes to "a (2).kvr".
    runRows({
        {"existing output kept",
         {{"a.txt", A}, {"a.kvr", "old"}},
         lock({"a.txt"}),
         1,
         {{"a.txt", A}, {"a.kvr", "old"}},
         "a.kvr already exists\nhint: give --overwrite"},
        {"--overwrite replaces it",
         {{"a.txt", A}, {"a.kvr", "old"}},
         lock({"--overwrite", "a.txt"}),
         0,
         {{"a.txt", A}, {"a.kvr", locked(A, "a.txt")}},
         ""},
        {"--rename keeps both",
         {{"a.txt", A}, {"a.kvr", "old"}},
         lock({"--rename", "a.txt"}),
         0,
         {{"a.txt", A}, {"a.kvr", "old"}, {"a (2).kvr", locked(A, "a.txt")}},
         ""},
        {"two sources, one output name",
         {{"a.txt", A}, {"a.doc", D}},
         lock({"a.txt", "a.doc"}),
         1,
         {{"a.txt", A}, {"a.doc", D}, {"a.kvr", locked(A, "a.txt")}},
         "earlier file of this run"},
        {"two sources, --rename",
         {{"a.txt", A}, {"a.doc", D}},
         lock({"--rename", "a.txt", "a.doc"}),
         0,
         {{"a.txt", A}, {"a.doc", D}, {"a.kvr", locked(A, "a.txt")}, {"a (2).kvr", locked(D, "a.doc")}},
         ""},
        {"two sources, --overwrite still keeps both",
         {{"a.txt", A}, {"a.doc", D}},
         lock({"--overwrite", "a.txt", "a.doc"}),
         0,
         {{"a.txt", A}, {"a.doc", D}, {"a.kvr", locked(A, "a.txt")}, {"a (2).kvr", locked(D, "a.doc")}},
         ""},
        {"a .kvr source is never written over, the others are locked",
         {{"x.kvr", "precious"}, {"a.txt", A}},
         lock({"--overwrite", "x.kvr", "a.txt"}),
         1,
         {{"x.kvr", "precious"}, {"a.txt", A}, {"a.kvr", locked(A, "a.txt")}},
         "x.kvr: left out"},
    });
}

TEST(Conflicts, UnlockRefusesTakenNamesUnlessTold) {
    const std::string A = "restored content";
    // The output takes its base name from the locked file and its ending from the stored name:
    // a.kvr holding "a.txt" gives a.txt, or "a (2).txt" with `--rename` when that is taken.
    const std::string lockedA = locked(A, "a.txt");
    runRows({
        {"existing output kept",
         {{"a.kvr", lockedA}, {"a.txt", "old"}},
         {"unlock", "a.kvr"},
         1,
         {{"a.kvr", lockedA}, {"a.txt", "old"}},
         "a.txt already exists"},
        {"--overwrite replaces it",
         {{"a.kvr", lockedA}, {"a.txt", "old"}},
         {"unlock", "--overwrite", "a.kvr"},
         0,
         {{"a.kvr", lockedA}, {"a.txt", A}},
         ""},
        {"--rename keeps both",
         {{"a.kvr", lockedA}, {"a.txt", "old"}},
         {"unlock", "--rename", "a.kvr"},
         0,
         {{"a.kvr", lockedA}, {"a.txt", "old"}, {"a (2).txt", A}},
         ""},
        // The stored name "y.kvr" gives the output x.kvr: the file being read.
        {"output is the locked file itself",
         {{"x.kvr", locked(A, "y.kvr")}},
         {"unlock", "--overwrite", "x.kvr"},
         1,
         {{"x.kvr", locked(A, "y.kvr")}},
         "x.kvr"},
    });
}

}  // namespace
}  // namespace kelvora::testing
