#pragma once

// Folders in the lock and unlock batches. A folder is locked into one file
// beside it, "NAME.kvr", holding its pax archive (core/folder) as the
// content, stored under the name "NAME.tar": in V1.1 and in Kelvora 2 alike
// the archive goes through the same compression and encryption as a file's
// content, made while it is read. Unlocking tells a folder's content from a
// file's by its first bytes (folder::RestoreSink) and restores it through a
// staging folder, whole or not at all.

#include "core/folder/FolderRestorer.h"
#include "core/folder/RestoreSink.h"
#include "core/io/FileOutput.h"
#include "core/locked/Batch.h"
#include "core/locked/LockWorker.h"
#include "core/strong/StrongFormat.h"

#include <sys/types.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::locked {

// Locks `folder` into folderLockedPath(folder) as the settings say. Items
// left out are told through BatchContext::note.
void lockFolder(const std::filesystem::path& folder, BatchContext& context);

// The worker of a batch whose WorkList holds `folders` (as the front end
// found them) besides files: a folder goes to `folderWorker`, anything else
// to `fileWorker`, without another look at the disk. With no folders, the
// file worker itself.
FileWorker withFolders(FileWorker fileWorker, FileWorker folderWorker,
                       const std::vector<std::filesystem::path>& folders);

// The body of a folder (its archive as content) at out's end, as `format`
// says, for a locked file or a self-unlocking program. For V1.1 returns the
// body's size (the caller appends the trailer); for Kelvora 2 writes the
// body of `strongKind`, compressed with `strongCodec`, and returns its size.
std::int64_t writeFolderBody(const std::filesystem::path& folder, const LockFormat& format, BatchContext& context,
                             Stream& out, std::uint8_t strongKind, strong::Codec strongCodec = strong::Codec::Zstd);

// Where the content of one locked file goes, decided by its first bytes: a
// file "locked file without extension + stored name's extension", or a
// folder "locked file without extension". Names that exist are settled
// through BatchContext::planOutput, as for any output.
//
//   RestoredContent content(file, storedName, context, sizeHint, mode);
//   restore into content.sink() ...;
//   if (!content.commit()) return;   // the user chose to skip it
class RestoredContent {
public:
    RestoredContent(std::filesystem::path lockedFile, std::string storedName, BatchContext& context,
                    std::int64_t sizeHint, mode_t fileMode);
    ~RestoredContent();

    Stream& sink() noexcept { return sink_; }
    // Gives the restored file or folder its name. False when the name was
    // declined (Skip): nothing was restored.
    bool commit();
    // Raised through the decoding when the user skips the output: the
    // worker catches it with skipped().
    bool skipped() const noexcept { return skipped_; }

    // The exception that stops decoding when the output is skipped.
    class Skipped {};

private:
    Stream& openFile();
    Stream& openFolder();

    std::filesystem::path lockedFile_;
    std::string storedName_;
    BatchContext& context_;
    std::int64_t sizeHint_;
    mode_t fileMode_;
    std::optional<OutputPlan> plan_;
    FileOutput* file_ = nullptr;
    std::unique_ptr<folder::FolderRestorer> folder_;
    folder::RestoreSink sink_;
    bool skipped_ = false;
};

}  // namespace kelvora::locked
