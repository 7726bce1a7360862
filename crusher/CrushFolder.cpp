/*
 * Goes through a directory tree in two separate recursive walks, one that only counts and one that
 * destroys. Both sort each entry by its own lstat result, so a link to a folder is never entered
 * as a folder. The destroying walk works from the bottom up, crush() and crushEntry() calling each
 * other until a folder is empty and can go. A cancel travels back up as false, a failure as an
 * exception that CrushFolder stores in the outcome.
 */
#include "crusher/CrushFolder.h"

#include "core/io/Errors.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

namespace kelvora::crusher {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t SharedShown = 5;

struct stat linkStatus(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) throw EFOpenError(path.string(), systemReason(errno));
    return info;
}

// The entries of a folder, read as the walk goes; a folder that cannot be
// read stops it before anything is crushed (contentsOf) or where it is met.
template <class Visit>
void eachEntry(const fs::path& folder, Visit&& visit) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) throw EFOpenError(folder.string(), systemReason(error.value()));
    for (const fs::directory_entry& entry : entries)
        visit(entry.path());
}

void count(const fs::path& folder, FolderContents& contents) {
    ++contents.folders;
    eachEntry(folder, [&](const fs::path& path) {
        const struct stat info = linkStatus(path);
        if (S_ISDIR(info.st_mode)) return count(path, contents);
        if (!S_ISREG(info.st_mode)) {
            ++contents.others;
            return;
        }
        ++contents.files;
        contents.bytes += info.st_size;
        // The count rises for each such file, the list only while the old count was below 5: seven
        // linked files give a sharedCount of 7 and five paths.
        if (info.st_nlink > 1 && contents.sharedCount++ < SharedShown) contents.shared.push_back(path);
    });
}

class FolderCrusher {
public:
    FolderCrusher(ProgressState& progress, const std::function<void()>& afterBlock, OtherLinks otherLinks)
        : progress_(progress), afterBlock_(afterBlock), otherLinks_(otherLinks) {}

    // False once the run has ended (a cancel or a failure).
    bool crush(const fs::path& folder) {
        // Its entries go whatever its mode: the folder is being removed.
        const struct stat info = linkStatus(folder);
        // Listing needs read permission, removing entries needs write and search permission. The
        // mask drops the file type bits, so a 0555 folder becomes 0755.
        if ((info.st_mode & S_IRWXU) != S_IRWXU) ::chmod(folder.c_str(), (info.st_mode & 07777) | S_IRWXU);
        bool going = true;
        eachEntry(folder, [&](const fs::path& path) {
            if (going) going = crushEntry(path);
        });
        if (!going) return false;
        if (::rmdir(folder.c_str()) != 0) {
            throw EStreamError("Cannot delete folder \"" + folder.string() + "\". " + systemReason(errno));
        }
        return true;
    }

    CrushOutcome outcome;

private:
    bool crushEntry(const fs::path& path) {
        const struct stat info = linkStatus(path);
        if (S_ISDIR(info.st_mode)) return crush(path);
        if (!S_ISREG(info.st_mode)) {
            // A link goes, its target stays; a pipe or device node holds no content.
            if (::unlink(path.c_str()) != 0) {
                throw EStreamError("Cannot delete \"" + path.string() + "\". " + systemReason(errno));
            }
            return true;
        }
        progress_.State.store(ProgressState::ByteStage);
        progress_.BytesDone.store(0);
        progress_.setCurrentFile(path.string());
        CrushFile(path, progress_, afterBlock_, otherLinks_);
        ++outcome.crushed;
        progress_.TreeFilesDone.fetch_add(1);
        progress_.TreeBytesDone.fetch_add(info.st_size);
        // A file cut short is deleted too, so it is counted before this test. The walk does not
        // clear the cancel flag: a cancel raised between two files ends the run after the next
        // one.
        if (!progress_.cancelRequested()) return true;
        outcome.cancelled = true;
        return false;
    }

    ProgressState& progress_;
    const std::function<void()>& afterBlock_;
    OtherLinks otherLinks_;
};

}  // namespace

FolderContents contentsOf(const fs::path& folder) {
    FolderContents contents;
    count(folder, contents);
    return contents;
}

// `contents` feeds only the progress totals. The walk lists the folders afresh, so a file added
// since the count is crushed too.
CrushOutcome CrushFolder(const fs::path& folder, const FolderContents& contents, ProgressState& progress,
                         const std::function<void()>& afterBlock, OtherLinks otherLinks) {
    progress.TreeFilesTotal.store(static_cast<std::int64_t>(contents.files));
    progress.TreeBytesTotal.store(contents.bytes);
    progress.TreeFilesDone.store(0);
    progress.TreeBytesDone.store(0);
    FolderCrusher crusher(progress, afterBlock, otherLinks);
    try {
        crusher.crush(folder);
    } catch (const std::exception& error) {
        // The outcome lives outside the try block, so files crushed before the failure stay
        // counted. The path is the folder of the whole run, not the entry that failed.
        crusher.outcome.failure = CrushFailure{folder, error.what(), std::current_exception()};
    }
    progress.State.store(ProgressState::Idle);
    return crusher.outcome;
}

}  // namespace kelvora::crusher
