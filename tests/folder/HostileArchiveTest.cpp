// Archives made to break out of the folder being restored, or to exhaust
// the machine: each is refused naming the entry, or restored within bounds,
// and nothing lands outside the target or stays in its folder.

#include "core/folder/FolderErrors.h"
#include "core/folder/FolderRestorer.h"
#include "core/io/Errors.h"
#include "tests/folder/TarBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/Trees.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using folder::ExistingName;
using folder::FolderRestorer;

// Where a restore goes (parent/Docs), beside a folder it must never reach.
struct Sandbox {
    // Declared first because the other two paths are built from it, and members are initialised in
    // the order of declaration.
    TempDir dir{"kelvora-hostile"};
    fs::path parent = dir / "parent";
    // A sibling of the parent folder, so that from parent/Docs the link text "../../outside"
    // resolves to exactly this folder. A restore that wrote through such a link would leave a file
    // here for the test to find.
    fs::path outside = dir / "outside";
    Sandbox() {
        fs::create_directories(parent);
        fs::create_directories(outside);
    }
    // The body runs before the members are destroyed, so modes set by a restored archive are
    // already loosened when the TempDir goes.
    ~Sandbox() { makeWritable(dir.path()); }
};

// The span only borrows the string's bytes, so the string must outlive every use of it.
std::span<const std::uint8_t> spanOf(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Runs the restore; returns the failure's text, or "" when it was restored.
std::string restoreText(const std::string& archive, const fs::path& target) {
    ProgressState progress;
    try {
        // Built inside the try so that, on failure, the restorer is already destroyed when the
        // catch returns. The callers look at the target's folder only after that.
        FolderRestorer restorer(target, ExistingName::Refuse, progress);
        restorer.writeExact(spanOf(archive));
        restorer.finish();
        return "";
    } catch (const std::exception& error) {
        // The empty string stands for success, so a refusal is told apart only by having a text.
        // Anything thrown that is not a std::exception passes through and fails the test.
        return error.what();
    }
}

// A fresh, unfinished archive on each call: rows append their entries and, where wanted, the end
// blocks. The chained calls return references into the temporary, so a row must copy its bytes
// within the same expression.
TarBuilder docs() {
    TarBuilder archive;
    archive.marker().folder("Docs/");
    return archive;
}

struct Row {
    const char* name;
    std::string archive;
    std::string refusal;  // a part of the message; empty: restored
};

TEST(HostileArchive, RefusesEntriesThatLandOutsideAndWritesNothing) {
    // The process id keeps runs at the same time from sharing this path, which lies outside any
    // sandbox.
    const std::string absolute = "/tmp/kelvora-hostile-absolute-" + std::to_string(::getpid());
    // With "Docs/" before it the path is 65541 bytes, just over the 65536 the refusal names. The
    // row of 5000 letters stays far below that, so it has to meet the other length check.
    const std::string longName(64 * 1024, 'n');
    // In the row cut short, the marker takes 1024 bytes and the folder and file headers 512 each,
    // so content starts at 2048. Cutting at 3000 leaves 952 of its 2000 bytes: the header is
    // whole, the content is not.
    const Row rows[] = {
        {"../x", docs().file("../x", "escaped").end().bytes, "\"../x\", which cannot be restored: its path climbs"},
        {"/abs", docs().file(absolute, "escaped").end().bytes, "its path is absolute"},
        {"Docs/a/../../x", docs().file("Docs/a/../../x", "escaped").end().bytes, "\"Docs/a/../../x\""},
        {"a link to / followed by link/x", docs().symlink("Docs/link", "/").file("Docs/link/x", "escaped").end().bytes,
         "\"Docs/link/x\", which cannot be restored: a symbolic link or a file stands in its path"},
        {"a link up followed by up/x", docs().symlink("Docs/up", "../../outside").file("Docs/up/x", "e").end().bytes,
         "\"Docs/up/x\""},
        {"a folder entry through a link", docs().symlink("Docs/l", "/tmp").folder("Docs/l/sub/").end().bytes,
         "\"Docs/l/sub/\""},
        {"a hard link to /etc/passwd", docs().hardlink("Docs/passwd", "/etc/passwd").end().bytes,
         "\"Docs/passwd\", which cannot be restored: it is a hard link"},
        {"a hard link out through ..", docs().hardlink("Docs/p", "Docs/../../etc/passwd").end().bytes,
         "it is a hard link"},
        {"a hard link to nothing earlier", docs().hardlink("Docs/p", "Docs/later").file("Docs/later", "x").end().bytes,
         "it is a hard link"},
        {"a device node", docs().special("Docs/sda", '4').end().bytes,
         "\"Docs/sda\", which cannot be restored: it is "
         "a device node"},
        {"a FIFO", docs().special("Docs/fifo", '6').end().bytes, "a device node, a FIFO"},
        {"an entry of another folder", docs().file("Other/x", "x").end().bytes, "not inside the archive's folder"},
        {"a file in place of the folder", docs().file("Docs", "x").end().bytes, "an earlier entry holds its name"},
        {"a name twice", docs().file("Docs/a", "1").file("Docs/a", "2").end().bytes, "\"Docs/a\""},
        {"a name of 64 KiB", docs().file("Docs/" + longName, "x").end().bytes, "more than the 65536"},
        {"a name longer than a path", docs().file("Docs/" + std::string(5000, 'p'), "x").end().bytes,
         "longer than a path may be"},
        {"no marker", TarBuilder().folder("Docs/").file("Docs/a", "x").end().bytes, "Kelvora's folder marker"},
        {"a later layout", TarBuilder().marker("2").folder("Docs/").end().bytes, "a later Kelvora"},
        {"no folder first", TarBuilder().marker().file("Docs/a", "x").end().bytes, "does not start with its folder"},
        {"cut short", docs().file("Docs/a", std::string(2000, 'a')).bytes.substr(0, 3000), "cut short"},
        {"an entry after the end", docs().end().file("Docs/late", "x").bytes, "after its end"},
        {"a link pointing out, kept as a link",
         docs().symlink("Docs/out", "../../outside").symlink("Docs/root", "/").end().bytes, ""},
        {"a hard link within", docs().file("Docs/a", "shared").hardlink("Docs/b", "Docs/a").end().bytes, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new sandbox for each row, so that nothing one archive leaves behind can affect the
        // next row's listing.
        Sandbox box;
        const std::string text = restoreText(row.archive, box.parent / "Docs");
        EXPECT_EQ(entriesBelow(box.outside), std::vector<std::string>{});
        // symlink_status does not follow links, so even a dangling link at this path would count
        // as written. This check and the one before it come ahead of the branch, since restored
        // archives must keep to their folder too.
        EXPECT_FALSE(fs::exists(fs::symlink_status(absolute)));
        if (row.refusal.empty()) {
            EXPECT_EQ(text, "");
            // The exact listing also shows that no working folder or file was left beside the
            // restored one.
            EXPECT_EQ(listing(box.parent), std::vector<std::string>{"Docs"});
            continue;
        }
        // An archive restored by mistake gives an empty text, in which no refusal can be found, so
        // it fails here.
        EXPECT_NE(text.find(row.refusal), std::string::npos) << text;
        EXPECT_NE(text.find("nothing was restored"), std::string::npos) << text;
        EXPECT_EQ(listing(box.parent), std::vector<std::string>{}) << "left in the target's folder";
    }
}

// Heap in use by this process: what a restore holds on to shows here.
std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// Feeds `count` copies of `repeated` between `head` and `tail`, a block at a
// time: the archive is never in memory whole.
std::string restoreStreamed(const fs::path& target, const std::string& head, const std::string& repeated,
                            std::size_t count, const std::string& tail, std::size_t* heapGrowth) {
    ProgressState progress;
    try {
        // The growth is stored only once all copies are written. If the restorer throws earlier,
        // the caller's value stays as it was.
        FolderRestorer restorer(target, ExistingName::Refuse, progress);
        restorer.writeExact(spanOf(head));
        // Measured after the head, so that what the restorer allocates to get started is not
        // counted as growth.
        const std::size_t before = heapInUse();
        // Starting from the first measure keeps the maximum from falling below it, so the unsigned
        // subtraction cannot wrap.
        std::size_t most = before;
        for (std::size_t i = 0; i < count; ++i) {
            restorer.writeExact(spanOf(repeated));
            // For a million copies this samples 16 times, at i = 0 up to 983040, to catch memory
            // held midway and released before the end.
            if (i % 65536 == 0) most = std::max(most, heapInUse());
        }
        *heapGrowth = std::max(most, heapInUse()) - before;
        restorer.writeExact(spanOf(tail));
        restorer.finish();
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(HostileArchive, AMillionEmptyEntriesTakeNoMoreMemory) {
    constexpr std::size_t Million = 1000000;
    const std::string end = TarBuilder().end().bytes;
    // A folder entry is one 512-byte block, so its million copies come to 512 MB; the header rows
    // repeat 1024 bytes each, about 1 GB. Where a tail adds a file, it must still restore after
    // all the repeats.
    const struct {
        const char* name;
        std::string head;
        std::string repeated;
        std::string tail;
        std::string refusal;
    } rows[] = {
        {"the same folder entry", docs().bytes, TarBuilder().folder("Docs/a/").bytes,
         TarBuilder().file("Docs/a/x", "x").end().bytes, ""},
        {"empty extended headers", docs().bytes, TarBuilder().pax({{"comment", ""}}).bytes,
         TarBuilder().file("Docs/x", "x").end().bytes, ""},
        {"empty global headers", docs().bytes, TarBuilder().marker().bytes, end, ""},
        {"one empty file name, again and again", docs().file("Docs/e", "").bytes, TarBuilder().file("Docs/e", "").bytes,
         end, "an earlier entry holds its name"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sandbox box;
        std::size_t growth = 0;
        // The refused row needs no million: its head already holds Docs/e, so the first copy is a
        // duplicate.
        const std::string text = restoreStreamed(box.parent / "Docs", row.head, row.repeated,
                                                 row.refusal.empty() ? Million : 2, row.tail, &growth);
        if (row.refusal.empty()) {
            EXPECT_EQ(text, "");
            // 4 MiB over a million entries is about four bytes each, so keeping even one 8-byte
            // pointer per entry would exceed it.
            EXPECT_LT(growth, 4u << 20) << "the restore held on to memory per entry";
            EXPECT_EQ(listing(box.parent), std::vector<std::string>{"Docs"});
        } else {
            EXPECT_NE(text.find(row.refusal), std::string::npos) << text;
            EXPECT_EQ(listing(box.parent), std::vector<std::string>{});
        }
    }
}

}  // namespace
}  // namespace kelvora::testing
