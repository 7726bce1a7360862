// Folders as one pax archive: written with libarchive, read back by
// Kelvora's own reader into a staging folder and named only when complete;
// GNU tar unpacks the same archive to the same tree.

#include "core/folder/FolderArchive.h"
#include "core/folder/FolderErrors.h"
#include "core/folder/FolderRestorer.h"
#include "core/folder/PaxFormat.h"
#include "core/folder/RestoreSink.h"
#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"
#include "tests/folder/TarBuilder.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"
#include "tests/support/Trees.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <map>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using folder::ExistingName;
using folder::FolderRestorer;

// Takes folder trees through writeFolderArchive and FolderRestorer, then compares a description of
// the result with one of the source. Folders gives a test its scratch area, a source path to fill
// and an existing parent to restore under. archiveOf and restore are the two halves of the trip,
// joined by an in-memory string, so a test can cut, damage or split the archive in between.
// Further cases hold the same bytes against GNU tar, check how RestoreSink tells a folder from a
// plain file, and look at what remains in the parent after a refusal, a failure or a killed run.
struct Folders {
    TempDir dir{"kelvora-folder"};
    fs::path source = dir / "Docs";
    fs::path parent = dir / "restored";
    Folders() { fs::create_directories(parent); }
    // Runs before the dir member is destroyed, so folders without write permission, such as the
    // 0500 one in the staging test, are writable again by the time the temporary folder goes.
    ~Folders() { makeWritable(dir.path()); }
};

struct Archive {
    std::string bytes;
    std::vector<std::string> notes;
};

// The folder is walked twice: countFolder measures it first, and the writer takes that count as an
// argument. Notes about items left out or changed are collected in the order they are reported.
Archive archiveOf(const fs::path& folder) {
    ProgressState progress;
    Archive archive;
    MemoryStream out;
    folder::writeFolderArchive(folder, out, folder::countFolder(folder), progress,
                               [&](const std::string& note) { archive.notes.push_back(note); });
    archive.bytes.assign(out.bytes().begin(), out.bytes().end());
    return archive;
}

// The archive fed to a restorer in pieces of `piece` bytes.
fs::path restore(const std::string& bytes, const fs::path& target, std::size_t piece = 1 << 20,
                 ExistingName existing = ExistingName::Refuse) {
    ProgressState progress;
    // The restorer lives inside this function, so when writeExact or finish throws it is destroyed
    // before the caller looks at the parent folder. Tests that list the parent after a failure
    // rely on this.
    FolderRestorer restorer(target, existing, progress);
    // The last piece may be shorter, since substr stops at the end. Empty input skips the loop and
    // goes straight to finish, which then has to reject it. A piece of zero would never advance.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string_view part = std::string_view(bytes).substr(at, piece);
        restorer.writeExact(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    }
    // The returned path can differ from the target: with KeepBoth, a taken name "Docs" comes back
    // as "Docs (2)".
    return restorer.finish();
}

// What a restore gives back of a tree: the FIFO is left out, the rest alike.
TreeDescription restorable(const fs::path& tree) {
    TreeDescription expected = describeTree(tree);
    // Erasing a key that is absent does nothing, so this also works for a tree without the pipe.
    expected.erase("named pipe");
    return expected;
}

TEST(FolderArchive, RestoresEveryKindOfItemAsItWas) {
    Folders f;
    makeTree(f.source);
    const Archive archive = archiveOf(f.source);
    const fs::path restored = restore(archive.bytes, f.parent / "Docs");

    EXPECT_EQ(restored, f.parent / "Docs");
    EXPECT_EQ(describeTree(restored), restorable(f.source));
    EXPECT_EQ(listing(f.parent), std::vector<std::string>{"Docs"}) << "a staging folder was left";
    // Set-user-ID is never restored; the sparse file keeps its holes.
    struct stat info {};
    ASSERT_EQ(::stat((restored / "setuid-tool").c_str(), &info), 0);
    // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits beside the permissions,
    // so a mode of 04755 would fail here where a mask of 0777 would let it pass.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((restored / "sparse.img").c_str(), &info), 0);
    // st_blocks counts units of 512 bytes and holes take up none. A file of 1 MiB, for example,
    // must occupy less than 256 KiB on disk. The file system under the temporary folder has to
    // support sparse files.
    EXPECT_LT(info.st_blocks * 512, info.st_size / 4);
    // Each item left out or changed is said, with why.
    const auto said = [&](const std::string& part) {
        return std::any_of(archive.notes.begin(), archive.notes.end(),
                           [&](const std::string& note) { return note.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(said("named pipe: skipped: a named pipe")) << ::testing::PrintToString(archive.notes);
    EXPECT_TRUE(said("second name.txt: has other names")) << ::testing::PrintToString(archive.notes);
}

TEST(FolderArchive, ReadsTheSameInPiecesOfAnySize) {
    Folders f;
    // Without the special items nothing is left out on restore, so the source's own description
    // serves as the expected one. The tree is kept small because the one-byte case calls the
    // restorer once per archive byte.
    makeTree(f.source, {.files = 12, .sparseSize = 64 * 1024, .special = false});
    const std::string bytes = archiveOf(f.source).bytes;
    const TreeDescription expected = describeTree(f.source);
    // Tar is laid out in blocks of 512 bytes. Pieces of 512 end exactly on block borders, while
    // 511 and 513 shift by one byte per piece, so the cuts move through the offsets within a
    // block.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{511}, std::size_t{512}, std::size_t{513}, std::size_t{16534}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        // A new name per size is needed because restore refuses an existing name by default.
        const fs::path target = f.parent / ("Docs-" + std::to_string(piece));
        EXPECT_EQ(describeTree(restore(bytes, target, piece)), expected);
    }
}

// Keeps what is written and, the first time a watched name goes by in a
// header (the walk has taken the file's size, its content is not read yet),
// gives that file other content.
class ChangingWhileWritten final : public Stream {
public:
    ChangingWhileWritten(fs::path folder, std::map<std::string, std::string> changes)
        : folder_(std::move(folder)), changes_(std::move(changes)) {}

    std::size_t write(std::span<const std::uint8_t> data) override {
        const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
        // The name has to lie whole within one write to be found. Matching is by substring, so no
        // watched name may be part of another, or the wrong header would trigger its change.
        for (auto change = changes_.begin(); change != changes_.end();) {
            if (text.find(change->first) == std::string_view::npos) {
                ++change;
                continue;
            }
            writeBytes(folder_ / change->first, change->second);
            // Erasing makes the change happen once, even if the name goes by again. erase returns
            // the next element, which is why the iterator is advanced only in the branch that
            // found nothing.
            change = changes_.erase(change);
        }
        return kept.write(data);
    }
    std::size_t read(std::span<std::uint8_t>) override { throw EReadError(); }
    std::int64_t size() override { return kept.size(); }
    std::int64_t position() override { return kept.position(); }
    void seek(std::int64_t position) override { kept.seek(position); }
    void setSize(std::int64_t newSize) override { kept.setSize(newSize); }

    MemoryStream kept;

private:
    fs::path folder_;
    std::map<std::string, std::string> changes_;
};

TEST(FolderArchive, AFileChangedWhileReadIsStoredAtItsCountedSizeAndSaidSo) {
    Folders f;
    fs::create_directories(f.source);
    constexpr std::size_t Read = 1 << 20;  // the size of one read
    const std::string mib(Read, 'a');
    // The size is already in the header when the content is read, so the stored bytes must match
    // it. "shrinks.txt" is counted at 6 and yields 2, so 4 zero bytes fill it up; "grows.txt" is
    // cut back to its first 3. The large rows put the change at the border of a read: one byte
    // after a full read, or inside the second, shorter one.
    const struct {
        const char* name;
        std::string counted;  // the content the walk sees
        std::string read;     // the content when it is read
        std::string stored;
    } rows[] = {
        {"grows.txt", "abc", "abcdef", "abc"},
        {"shrinks.txt", "abcdef", "ab", std::string("ab\0\0\0\0", 6)},
        {"fills.txt", "", "x", ""},
        {"empties.txt", "abc", "", std::string(3, '\0')},
        {"grows-past-a-read.bin", mib, mib + "b", mib},
        {"grows-in-its-second-read.bin", mib + "bc", mib + "bcd", mib + "bc"},
        {"same-size-as-a-read.bin", mib, mib, mib},
        {"unchanged.txt", "abc", "abc", "abc"},
        {"stays-empty.txt", "", "", ""},
    };
    // Unchanged rows are rewritten too, with the same content, so a rewrite alone must not lead to
    // a note.
    std::map<std::string, std::string> changes;
    for (const auto& row : rows) {
        writeBytes(f.source / row.name, row.counted);
        changes.emplace(row.name, row.read);
    }
    ProgressState progress;
    ChangingWhileWritten out(f.source, changes);
    std::vector<std::string> notes;
    folder::writeFolderArchive(f.source, out, folder::countFolder(f.source), progress,
                               [&](const std::string& note) { notes.push_back(note); });
    const auto& bytes = out.kept.bytes();
    const fs::path restored = restore(std::string(bytes.begin(), bytes.end()), f.parent / "Docs");

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readBytes(restored / row.name), row.stored);
        // Name and message must stand in the same note; otherwise one file's note could vouch for
        // another.
        const bool said = std::any_of(notes.begin(), notes.end(), [&](const std::string& note) {
            return note.find(row.name) != std::string::npos &&
                   note.find(folder::messages::ChangedWhileLocked) != std::string::npos;
        });
        EXPECT_EQ(said, row.counted != row.read) << ::testing::PrintToString(notes);
    }
}

TEST(FolderArchive, GnuTarUnpacksItToTheSameTree) {
    Folders f;
    makeTree(f.source);
    writeBytes(f.dir / "Docs.tar", archiveOf(f.source).bytes);
    fs::create_directories(f.dir / "by-tar");
    // With --no-same-owner the unpacked files belong to the user running the test, even when that
    // is root.
    const ProgramRun tar = runProgram(
        "/bin/tar", {"-xf", (f.dir / "Docs.tar").string(), "-C", (f.dir / "by-tar").string(), "--no-same-owner"});
    ASSERT_EQ(tar.exitCode, 0) << tar.err;
    // The archive holds the folder itself as its top entry, so tar creates Docs below the folder
    // it was pointed at.
    TreeDescription unpacked = describeTree(f.dir / "by-tar/Docs");
    TreeDescription expected = restorable(f.source);
    // tar keeps set-user-ID as it was stored, and the restore never sets it.
    unpacked.erase("setuid-tool");
    expected.erase("setuid-tool");
    EXPECT_EQ(unpacked, expected);
}

TEST(FolderArchive, OnlyTheMarkerMakesContentAFolder) {
    Folders f;
    makeTree(f.source, {.files = 3, .sparseSize = 0, .special = false});
    writeBytes(f.dir / "plain.tar", "");
    const ProgramRun tar = runProgram(
        "/bin/tar", {"-cf", (f.dir / "plain.tar").string(), "-C", f.dir.path().string(), "Docs", "--format=pax"});
    ASSERT_EQ(tar.exitCode, 0) << tar.err;
    // The cut marker ends at 520 bytes: one 512-byte tar block and 8 bytes of what follows, too
    // few to complete the record.
    const struct {
        const char* name;
        std::string content;
        folder::RestoreSink::Kind kind;
    } rows[] = {
        {"Kelvora's folder archive", archiveOf(f.source).bytes, folder::RestoreSink::Kind::Folder},
        {"a .tar a user locked (pax, by GNU tar)", readBytes(f.dir / "plain.tar"), folder::RestoreSink::Kind::File},
        {"a global header without the marker", TarBuilder().pax({{"comment", "x"}}).folder("Docs/").end().bytes,
         folder::RestoreSink::Kind::File},
        {"the marker cut before its record ends", TarBuilder().marker().bytes.substr(0, 520),
         folder::RestoreSink::Kind::File},
        {"a short file", "hello", folder::RestoreSink::Kind::File},
        {"an empty file", "", folder::RestoreSink::Kind::File},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryStream file;
        MemoryStream tree;
        // The return type must be spelled out: a deduced one would drop the reference and return a
        // MemoryStream by value.
        folder::RestoreSink sink([&]() -> Stream& { return file; }, [&]() -> Stream& { return tree; });
        sink.writeExact(std::span(reinterpret_cast<const std::uint8_t*>(row.content.data()), row.content.size()));
        // Short or empty content ends before a marker could be complete, so kind is asked for only
        // after finish.
        sink.finish();
        EXPECT_EQ(sink.kind(), row.kind);
        // Whichever side it went to, it got every byte.
        const auto& got = row.kind == folder::RestoreSink::Kind::File ? file.bytes() : tree.bytes();
        EXPECT_EQ(std::string(got.begin(), got.end()), row.content);
    }
}

TEST(FolderRestore, NeverMergesIntoAnExistingName) {
    Folders f;
    makeTree(f.source, {.files = 4, .sparseSize = 0, .special = false});
    const std::string bytes = archiveOf(f.source).bytes;
    const TreeDescription expected = describeTree(f.source);
    // Resets the whole parent before each case, so that neither a result nor a leftover of the
    // previous one can affect the listing.
    const auto withOld = [&] {
        fs::remove_all(f.parent);
        fs::create_directories(f.parent / "Docs");
        writeBytes(f.parent / "Docs/old.txt", "the user's own");
    };

    withOld();
    EXPECT_THROW(restore(bytes, f.parent / "Docs"), ETargetExists);
    // The refusal must leave the old file in place and no staging folder beside it.
    EXPECT_EQ(entriesBelow(f.parent), (std::vector<std::string>{"Docs", "Docs/old.txt"}));

    withOld();
    EXPECT_EQ(restore(bytes, f.parent / "Docs", 4096, ExistingName::KeepBoth), f.parent / "Docs (2)");
    EXPECT_EQ(describeTree(f.parent / "Docs (2)"), expected);
    EXPECT_EQ(readBytes(f.parent / "Docs/old.txt"), "the user's own");

    withOld();
    EXPECT_EQ(restore(bytes, f.parent / "Docs", 4096, ExistingName::Replace), f.parent / "Docs");
    // An equal description also proves that old.txt is gone: the old folder was replaced as a
    // whole, not written into.
    EXPECT_EQ(describeTree(f.parent / "Docs"), expected);
    EXPECT_EQ(listing(f.parent), std::vector<std::string>{"Docs"});
}

TEST(FolderRestore, LeavesNothingWhenCutDamagedOrCancelled) {
    Folders f;
    makeTree(f.source, {.files = 8, .sparseSize = 64 * 1024, .special = false});
    const std::string bytes = archiveOf(f.source).bytes;
    std::string damaged = bytes;
    // Offset 100 in a tar header is the mode field. Flipping bits there changes the sum of the
    // header's bytes, so it no longer agrees with the checksum stored in the same header.
    damaged[2048 + 100] ^= 0x55;  // inside the header of an entry after the folder's own
    // Tar's end mark is two zero blocks, 1024 bytes. The last cut removes that many bytes and the
    // one before it one more, so an archive lacking its end must be rejected even if its entries
    // came through.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{100}, std::size_t{1024}, bytes.size() / 2,
                                  bytes.size() - 1024 - 1, bytes.size() - 1024}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_THROW(restore(bytes.substr(0, cut), f.parent / "Docs"), folder::EFolderArchive);
        EXPECT_EQ(listing(f.parent), std::vector<std::string>{});
    }
    EXPECT_THROW(restore(damaged, f.parent / "Docs"), folder::EFolderArchive);
    EXPECT_EQ(listing(f.parent), std::vector<std::string>{});

    ProgressState progress;
    // Cancelling before the restorer exists means the very first write has to throw, although the
    // archive itself is whole.
    progress.requestCancel();
    {
        // The inner scope destroys the restorer before the parent is listed, as an unfinished
        // restore is expected to be cleared by then.
        FolderRestorer restorer(f.parent / "Docs", ExistingName::Refuse, progress);
        EXPECT_THROW(restorer.writeExact(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
                     EAESExitError);
    }
    EXPECT_EQ(listing(f.parent), std::vector<std::string>{});
}

TEST(FolderRestore, ClearsStagingThatAKilledRunLeft) {
    Folders f;
    makeTree(f.source, {.files = 2, .sparseSize = 0, .special = false});
    fs::create_directories(f.parent / ".kelvora-restore-dead01/half");
    writeBytes(f.parent / ".kelvora-restore-dead01/half/plain.txt", "a killed run's plaintext");
    // Mode 0500 takes away write permission, so an ordinary user cannot delete the file inside
    // until the folder's mode is changed. The cleanup has to cope with that.
    fs::permissions(f.parent / ".kelvora-restore-dead01/half", static_cast<fs::perms>(0500));
    writeBytes(f.parent / "mine.txt", "kept");
    ProgressState progress;
    {
        // A live run's staging folder is left alone while it runs.
        folder::TreeBuilder live(f.parent);
        restore(archiveOf(f.source).bytes, f.parent / "Docs");
        // The dead01 folder is gone while the live builder's folder, in the same parent, still
        // stands, so the cleanup must tell the two apart by more than their place.
        EXPECT_EQ(listing(f.parent),
                  (std::vector<std::string>{live.stagingPath().filename().string(), "Docs", "mine.txt"}));
    }
    // Leaving the scope destroys the live builder, whose staging folder must go with it; mine.txt,
    // which is no staging folder, stays throughout.
    EXPECT_EQ(listing(f.parent), (std::vector<std::string>{"Docs", "mine.txt"}));
}

}  // namespace
}  // namespace kelvora::testing
