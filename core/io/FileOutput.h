#pragma once

// Every file Kelvora writes goes through here: it appears whole under its
// name, or not at all.
//
//   FileOutput out(target, {.permissions = 0600});
//   write into out.stream() ...
//   out.commit();                 // fsync, then link into place
//
// Until commit() the file has no name (Linux O_TMPFILE in the target's
// folder), so a crash or kill -9 at any moment leaves nothing behind: the
// kernel frees an unnamed file when its last descriptor closes. Where the
// file system has no O_TMPFILE (vfat, exFAT, NFS, SMB, some FUSE), a hidden
// ".name.XXXXXX.part" beside the target stands in: private (0600) until it
// is committed, locked (flock) while its writer lives, and removed on every
// path but a kill. What a kill leaves, the next Kelvora that writes into
// that folder removes: stand-ins no living writer holds.
//
// Scratch files (intermediates that never get a name) come from scratchFile().

#include "core/io/FileStream.h"

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace kelvora {

class FileOutput {
public:
    enum class Replace { No, Yes };

    struct Options {
        // The committed file's permissions, less the umask (the kernel applies
        // it when the file is made).
        mode_t permissions = 0666;
        // Off: `permissions` are set exactly, umask or not (a file that is
        // rewritten keeps its own mode).
        bool applyUmask = true;
        // fsync the file before it gets its name, and the folder after.
        // Callers that sync a group of outputs together turn this off and call
        // syncFolder() themselves.
        bool sync = true;
        std::size_t bufferSize = FileStream::DefaultBufferSize;
    };

    // Raises EFCreateError naming the target and the system's reason.
    explicit FileOutput(std::filesystem::path target);
    FileOutput(std::filesystem::path target, Options options);
    ~FileOutput();
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    FileStream& stream() { return *stream_; }
    const std::filesystem::path& target() const noexcept { return target_; }
    // True while the data lives in an unnamed file (O_TMPFILE).
    bool isUnnamed() const noexcept { return temporary_.empty(); }

    // Makes the file durable (unless Options::sync is off), gives it its name
    // and closes it. Replace::No never replaces a file that exists by then and
    // raises ETargetExists, leaving this output uncommitted so that the caller
    // may commitAs() another name. Other failures raise EWriteError or
    // EFCreateError and discard the output.
    void commit(Replace replace = Replace::No);
    // Commits under another name in the same folder (a "name (n).ext" retry).
    void commitAs(const std::filesystem::path& target, Replace replace = Replace::No) {
        target_ = target;
        commit(replace);
    }
    // Drops the output now (the destructor does it too).
    void discard() noexcept;

private:
    // Each system's own (FileOutputPosix.cpp, FileOutputWin32.cpp): opens the
    // file the output is written to before it has its name, and gives it the
    // name.
    void openTemporary();
    void linkInto(const std::filesystem::path& target, Replace replace);
    // The committed file's mode: permissions, less the umask when asked.
    mode_t finalMode() const;

    std::filesystem::path target_;
    Options options_;
    std::filesystem::path temporary_;  // the named stand-in, when O_TMPFILE is not there
    std::unique_ptr<FileStream> stream_;
    bool synced_ = false;
    bool done_ = false;
};

// A read-write file in `folder` that never has a name: for intermediates that
// must not outlive the process (O_TMPFILE, else created and unlinked at once).
// Raises EFCreateError.
std::unique_ptr<FileStream> scratchFile(const std::filesystem::path& folder,
                                        std::size_t bufferSize = FileStream::DefaultBufferSize);

// Writes `bytes` to `target` whole or not at all.
inline void saveToFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                       FileOutput::Options options = {}, FileOutput::Replace replace = FileOutput::Replace::Yes) {
    FileOutput output(target, options);
    output.stream().writeExact(bytes);
    output.commit(replace);
}

// The file that writing `path` would reach: symbolic links at its last
// component followed (also dangling ones, as open(2) does), so that saving
// over a link replaces its target and keeps the link. Raises EFCreateError
// for a loop of links.
std::filesystem::path followLinks(const std::filesystem::path& path);

// The permission bits of an existing file (links followed).
std::optional<mode_t> permissionsOf(const std::filesystem::path& path);

// Options for rewriting `target`: its own mode exactly when it exists, else
// `newFileMode` less the umask.
FileOutput::Options keepingModeOf(const std::filesystem::path& target, mode_t newFileMode);

// Makes the names committed in `folder` durable; best effort.
void syncFolder(const std::filesystem::path& folder) noexcept;

}  // namespace kelvora
