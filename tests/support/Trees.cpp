/*
 * Builds a folder tree with many kinds of entry and reduces a tree to a sorted map of text lines,
 * so that two trees can be compared entry by entry. makeTree creates the entries, then goes back
 * over them to set times through setTime; describeTree hands the walk to describe, which recurses
 * folder by folder. Both look at a symbolic link itself and not at its target. Failed system calls
 * there turn into exceptions through check, while makeWritable and entriesBelow take a folder they
 * cannot open as empty.
 */
#include "tests/support/Trees.h"

#include "tests/support/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

// `what` is worded to follow "cannot", as in "cannot make a FIFO".
void check(int result, const std::string& what) {
    if (result != 0) throw std::runtime_error("cannot " + what);
}

// The first entry sets the access time to now, the second the modification time. Without
// AT_SYMLINK_NOFOLLOW a dangling link would fail, and a link to a file outside the tree would have
// that file's time changed.
void setTime(const fs::path& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(seconds), nanoseconds}};
    check(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), "set the time of " + path.string());
}

// The size stands before the hash, so contents of different length never give the same text.
std::string digest(const std::string& bytes) {
    // FNV-1a: enough to tell contents apart in a test.
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be extended with one bits and change the
        // upper part of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // Room for a 20-digit size, the colon, 16 hex digits and the closing zero: 38 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(hash));
    return text;
}

// Adds the line for `relative` and, for a folder, those of all entries below it. The listing order
// does not matter, as the map sorts by name.
void describe(const fs::path& root, const fs::path& relative, TreeDescription& out) {
    // Joining an empty path would leave a slash at the end of root.
    const fs::path path = relative.empty() ? root : root / relative;
    struct stat info {};
    // lstat keeps a link to a folder from being walked as a folder.
    check(::lstat(path.c_str(), &info), "look at " + path.string());
    std::string line;
    if (S_ISDIR(info.st_mode)) {
        line = "folder";
    } else if (S_ISLNK(info.st_mode)) {
        line = "link -> " + fs::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode)) {
        // Holes read as zeros, so a sparse file and a fully written copy get the same digest.
        line = "file " + digest(readBytes(path));
    } else {
        // Not opened: reading a FIFO without a writer would block.
        line = "special";
    }
    char attributes[64];
    // Links get a fixed mode, as their own bits mean nothing on Linux. "docs/2024/link up" from
    // makeTree becomes "link -> ../../empty.bin mode 777 mtime 1500000001.123456789".
    std::snprintf(attributes, sizeof attributes, " mode %03o mtime %lld.%09ld",
                  S_ISLNK(info.st_mode) ? 0777u : static_cast<unsigned>(info.st_mode & 0777),
                  static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
    out[relative.empty() ? "." : relative.string()] = line + attributes;
    if (!S_ISDIR(info.st_mode)) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
        describe(root, relative / entry.path().filename(), out);
}

}  // namespace

void makeTree(const fs::path& root, const TreeOptions& options) {
    fs::create_directories(root / "docs/2024/reports");
    fs::create_directories(root / "empty folder");
    fs::create_directories(root / "deep/a/b/c/d/e");
    fs::create_directories(root / "read-only folder");
    const std::vector<fs::path> folders = {".", "docs", "docs/2024", "docs/2024/reports", "deep/a/b/c/d/e"};
    // Folders, modes and times follow from i alone: file 2 goes into docs/2024 with mode 0755 and
    // time 1600007200.002469134.
    for (std::size_t i = 0; i < options.files; ++i) {
        const fs::path file = root / folders[i % folders.size()] / ("file " + std::to_string(i) + ".txt");
        // The first argument wraps at 70000: i = 71 gives 70787, thus 787.
        writeBytes(file, sampleContent(i * 997 % 70000, static_cast<std::uint32_t>(i + 1)));
        fs::permissions(file, static_cast<fs::perms>(i % 3 == 0 ? 0644 : i % 3 == 1 ? 0600 : 0755));
        setTime(file, 1600000000 + static_cast<std::int64_t>(i) * 3600, static_cast<long>(i * 1234567 % 1000000000));
    }
    writeBytes(root / "empty.bin", "");
    // 0xff never occurs in UTF-8, and 0xc3 needs a continuation byte, which "(" is not.
    writeBytes(root / "na\xffme-not-utf8 \xc3(.bin", "bytes under a name that is not UTF-8");
    writeBytes(root / "caf\xc3\xa9 line\nbreak.txt", "a name with a newline and an accent");
    writeBytes(root / "read-only.txt", "cannot be written");
    // Only after the content is written, since this mode refuses opening for writing to an
    // ordinary user.
    fs::permissions(root / "read-only.txt", static_cast<fs::perms>(0400));
    writeBytes(root / "setuid-tool", "#!/bin/sh\necho tool\n");
    // The mode comes after the content because a write by an ordinary user can clear the
    // set-user-ID bit.
    check(::chmod((root / "setuid-tool").c_str(), 04755), "set the mode of setuid-tool");
    writeBytes(root / "read-only folder/inside.txt", "in a folder nobody may write");
    if (options.sparseSize > 0) {
        const fs::path sparse = root / "sparse.img";
        makeSparseFile(sparse, options.sparseSize);
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CLOEXEC);
        // The default size of 1048576 gives the offsets 0, 524288 and 1044480. A size other than 0
        // must be at least 4096, as the subtraction is unsigned.
        for (const std::uint64_t at : {std::uint64_t{0}, options.sparseSize / 2, options.sparseSize - 4096})
            check(::pwrite(fd, "DATA", 4, static_cast<off_t>(at)) == 4 ? 0 : -1, "write into sparse.img");
        ::close(fd);
    }
    fs::create_symlink("docs/2024", root / "link to folder");
    // A target is resolved from the folder that holds the link, so two steps up from docs/2024
    // lead to root.
    fs::create_symlink("../../empty.bin", root / "docs/2024/link up");
    fs::create_symlink("/etc/hostname", root / "link out absolute");
    fs::create_symlink("../../outside-the-tree", root / "link out relative");
    fs::create_symlink("missing target", root / "dangling link");
    if (options.special) {
        // Both names share one inode, so the mode and time of read-only.txt show under the second
        // name too.
        fs::create_hard_link(root / "read-only.txt", root / "docs/second name.txt");
        check(::mkfifo((root / "named pipe").c_str(), 0644), "make a FIFO");
    }
    // Times last, deepest first: making an entry changes its folder's time.
    std::int64_t second = 1500000000;
    // Each item gets a second of its own, so times swapped between two items show up in a
    // comparison.
    for (const char* link :
         {"link to folder", "docs/2024/link up", "link out absolute", "link out relative", "dangling link"})
        setTime(root / link, second++, 123456789);
    for (const char* file : {"empty.bin", "read-only.txt", "setuid-tool", "read-only folder/inside.txt"})
        setTime(root / file, second++, 5);
    if (options.sparseSize > 0) setTime(root / "sparse.img", second++, 999999999);
    for (const char* folder : {"deep/a/b/c/d/e", "deep/a/b/c/d", "deep/a/b/c", "deep/a/b", "deep/a", "deep",
                               "docs/2024/reports", "docs/2024", "docs", "empty folder", "read-only folder"})
        setTime(root / folder, second++, 42);
    // Not earlier: inside.txt could not be created in a folder without write permission.
    fs::permissions(root / "read-only folder", static_cast<fs::perms>(0555));
    fs::permissions(root / "deep/a", static_cast<fs::perms>(0700));
    // These two replace the times given in the loop above.
    setTime(root / "read-only folder", second++, 43);
    setTime(root / "deep/a", second++, 44);
    setTime(root, second++, 7);
}

TreeDescription describeTree(const fs::path& root) {
    TreeDescription description;
    describe(root, fs::path(), description);
    return description;
}

// A link is left alone, so nothing it points to outside the tree changes mode; a missing root is
// no error.
void makeWritable(const fs::path& root) {
    std::error_code ignored;
    struct stat info {};
    // The mode must change before the listing, since a folder without read permission cannot be
    // listed. Other bits are kept: 0555 becomes 0755.
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    ::chmod(root.c_str(), (info.st_mode & 07777) | S_IRWXU);
    for (const fs::directory_entry& entry : fs::directory_iterator(root, ignored))
        makeWritable(entry.path());
}

// The order is that of the directory listing, which is unspecified; sort before comparing with a
// fixed list. A missing folder gives an empty list.
std::vector<std::string> entriesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator(); ++it)
        names.push_back(fs::relative(it->path(), folder).string());
    return names;
}

}  // namespace kelvora::testing
