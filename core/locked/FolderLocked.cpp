/*
 * Turns a folder into one locked file, and locked content back into a file or folder. When
 * locking, the output name is settled first, then the folder's archive is streamed through the
 * chosen encryption and the output is committed. When restoring, the name is settled only once the
 * sink asks for a file or a folder, and commit() must follow the decoding to put the result in
 * place. A Skip decision leaves the decoder as a Skipped exception.
 */
#include "core/locked/FolderLocked.h"

#include "core/folder/FolderArchive.h"
#include "core/locked/PathRules.h"
#include "core/strong/KeyDerivation.h"
#include "core/strong/StrongFile.h"
#include "core/strong/StrongFormat.h"

#include <unordered_set>

namespace kelvora::locked {
namespace {

namespace fs = std::filesystem;

folder::ExistingName existingFrom(const OutputPlan& plan) {
    if (plan.replace == FileOutput::Replace::Yes) return folder::ExistingName::Replace;
    return plan.keepBoth ? folder::ExistingName::KeepBoth : folder::ExistingName::Refuse;
}

// The returned sink keeps a reference to the context, so it must not outlive it.
folder::NoteSink notesOf(BatchContext& context) {
    return [&context](const std::string& line) { context.note(line); };
}

}  // namespace

std::int64_t writeFolderBody(const fs::path& folder, const LockFormat& format, BatchContext& context, Stream& out,
                             std::uint8_t strongKind, strong::Codec strongCodec) {
    ProgressState& progress = context.progress();
    folder::FolderArchiveSource source(folder, progress, notesOf(context));
    // writeLockedBody measures from the position it starts at: with 500 bytes already in out and
    // 1700 afterwards, it returns 1200.
    out.seek(out.size());
    std::int64_t bodySize = 0;
    if (format.encryption == strong::StrongEncryption) {
        strong::LockRequest request;
        request.kind = strongKind;
        request.compression = format.compression;
        request.codec = strongCodec;
        request.storedName = folder::archiveName(folder);
        strong::PasswordKey& key = context.strongKey().get(context.BatchPassword(), request.kdf, progress);
        bodySize = strong::writeStrongBody(source, out, request, key, progress);
    } else {
        progress.setStepText(format.compression != 0 ? steps::Compressing : steps::Encrypting);
        bodySize = writeLockedBody(source, out, format, context.BatchPassword(), progress);
    }
    // A failure of the archive's writer (an item that cannot be read) fails
    // the lock, even when the reader had already taken everything.
    source.finish();
    return bodySize;
}

void lockFolder(const fs::path& folder, BatchContext& context) {
    const LockFormat format = lockFormatFrom(context.settings());
    const std::optional<OutputPlan> plan = context.planOutput(folder, folderLockedPath(folder));
    if (!plan) return;
    // The archive's length is unknown before the folder is read, so the size hint is 0. For an
    // unencrypted body the mode follows the folder's, 0755 becoming 0644.
    FileOutput& output = context.createOutput(*plan, 0, lockedOutputMode(format, folder));
    if (format.encryption == strong::StrongEncryption) {
        writeFolderBody(folder, format, context, output.stream(), strong::KindLockedFile);
    } else {
        const std::int64_t bodySize = writeFolderBody(folder, format, context, output.stream(), 0);
        appendTrailer(
            output.stream(),
            makeTrailer(KindLockedFile, format, context.BatchPassword(), fs::path(folder::archiveName(folder))),
            bodySize);
    }
    context.commitOutput(output, *plan);
    context.progress().setStepText(steps::DeleteTempfile);
}

FileWorker withFolders(FileWorker fileWorker, FileWorker folderWorker, const std::vector<fs::path>& folders) {
    if (folders.empty()) return fileWorker;
    std::unordered_set<std::string> isFolder;
    // Paths are matched as exact text: "/a/b/" in the WorkList would miss "/a/b" here and go to
    // the file worker.
    for (const fs::path& folder : folders)
        isFolder.insert(folder.string());
    return [fileWorker = std::move(fileWorker), folderWorker = std::move(folderWorker), isFolder = std::move(isFolder)](
               const fs::path& item, BatchContext& context) {
        (isFolder.count(item.string()) != 0 ? folderWorker : fileWorker)(item, context);
    };
}

RestoredContent::RestoredContent(fs::path lockedFile, std::string storedName, BatchContext& context,
                                 std::int64_t sizeHint, mode_t fileMode)
    : lockedFile_(std::move(lockedFile)),
      storedName_(std::move(storedName)),
      context_(context),
      sizeHint_(sizeHint),
      fileMode_(fileMode),
      sink_([this]() -> Stream& { return openFile(); }, [this]() -> Stream& { return openFolder(); }) {}

RestoredContent::~RestoredContent() = default;

Stream& RestoredContent::openFile() {
    plan_ = context_.planOutput(lockedFile_, unlockedOutputPath(lockedFile_, storedName_));
    if (!plan_) {
        // Set before the throw, so that skipped() and commit() know of the skip wherever the
        // exception is caught.
        skipped_ = true;
        throw Skipped();
    }
    // The batch owns this output, hence the plain pointer; a folder's restorer is owned by this
    // object.
    file_ = &context_.createOutput(*plan_, sizeHint_, fileMode_);
    return file_->stream();
}

Stream& RestoredContent::openFolder() {
    // The Folder kind keeps dots in the name intact: "v1.2" becomes "v1.2 (2)", not "v1 (2).2".
    plan_ = context_.planOutput(lockedFile_, restoredFolderPath(lockedFile_, storedName_), OutputKind::Folder);
    if (!plan_) {
        skipped_ = true;
        throw Skipped();
    }
    folder_ = std::make_unique<folder::FolderRestorer>(plan_->target, existingFrom(*plan_), context_.progress(),
                                                       notesOf(context_));
    return *folder_;
}

bool RestoredContent::commit() {
    try {
        // Finishing the sink can itself open the output, so the name may be declined as late as
        // here.
        sink_.finish();
    } catch (const Skipped&) {
        return false;
    }
    // After a skip during decoding neither file_ nor folder_ is set, and the file branch below
    // would dereference null.
    if (skipped_) return false;
    if (folder_) {
        // Records the path finish() returns rather than the planned target, as that is the name
        // the folder really got.
        context_.recordOutput(folder_->finish());
    } else {
        context_.commitOutput(*file_, *plan_);
    }
    return true;
}

}  // namespace kelvora::locked
