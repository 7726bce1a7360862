#pragma once

// An output file that appears whole or not at all.
//
//   AtomicOutput out(target);          // ".name.XXXXXX.part" beside target, 0600
//   write into out.stream() ...
//   out.commit(AtomicOutput::Replace::No);   // fsync, normal permissions, rename
//
// Until commit() succeeds the target is never touched; the destructor removes
// the temporary file of an output that was not committed (failure, cancel,
// exception). A kill -9 leaves at most a hidden ".part" file, never a file
// under the target's name.

#include "core/io/FileStream.h"

#include <filesystem>
#include <memory>

namespace kelvora::locked {

class AtomicOutput {
public:
    enum class Replace { No, Yes };

    // Creates the temporary file exclusively (O_EXCL, mode 0600) in the
    // target's folder. Raises EFCreateError.
    explicit AtomicOutput(std::filesystem::path target);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    FileStream& stream() { return *stream_; }
    const std::filesystem::path& target() const noexcept { return target_; }
    const std::filesystem::path& temporaryPath() const noexcept { return temporary_; }

    // Flushes and fsyncs the file, gives it the permissions 0666 less the
    // umask, closes it and renames it to the target. Replace::No never
    // replaces a file that exists by then (renameat2 RENAME_NOREPLACE, or
    // link + unlink where the file system lacks it) and raises
    // ETargetExists; Replace::Yes replaces it. Other failures raise
    // EWriteError or EFCreateError; the temporary file is then removed.
    void commit(Replace replace);
    // Commits under another target in the same folder (a "name (n).ext" retry).
    void commitAs(const std::filesystem::path& target, Replace replace);
    // Removes the temporary file now (also done by the destructor).
    void discard() noexcept;

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::unique_ptr<FileStream> stream_;
    bool done_ = false;
};

}  // namespace kelvora::locked
