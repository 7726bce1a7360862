/*
 * Builds self-unlocking programs from files and folders: the stub first, then the body, then a
 * closing record that tells where the body lies. That order is fixed, because the program is read
 * from its end backwards. Both workers take the format and the target from the batch settings, get
 * the stub, let the context plan the output and commit it once everything is written. Strong
 * encryption closes with a locator, the other formats with a trailer.
 */
#include "selfunlock/builder/SelfUnlockBuilder.h"

#include "core/folder/FolderArchive.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockWorker.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongFile.h"
#include "core/strong/StrongFormat.h"
#include "selfunlock/builder/ProgramResources.h"
#include "selfunlock/builder/StrongProgram.h"

#include <sys/stat.h>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;

// A program is executable by whoever may read it, as a compiler's output is;
// nobody but its owner may change it.
mode_t programMode(const locked::LockFormat& format, const fs::path& source) {
    // The mask drops write permission for group and others, then each read bit is copied to the
    // execute bit two places below it: 0640 stays 0640, its read bits 0440 shift to 0110, and the
    // program gets 0750.
    const mode_t readable = locked::lockedOutputMode(format, source) & 0755;
    return readable | ((readable & 0444) >> 2);
}

// The stub of the target.
std::span<const std::uint8_t> checkedStub(StubTarget target) {
    const std::optional<std::span<const std::uint8_t>> stub = stubProgram(target);
    // Only the Windows stub depends on how the program was built, so the message can name Windows
    // outright.
    if (!stub) throw Exception("This Kelvora was built without the Windows self-unlocking program.");
    return *stub;
}

// How a Kelvora 2 body is compressed for the target's program: the Windows
// program has no zstd (Debian builds none for mingw-w64), so its bodies are
// zlib, which the format's record allows as well.
strong::Codec strongCodecFor(StubTarget target) {
    return target == StubTarget::Windows ? strong::Codec::Zlib : strong::Codec::Zstd;
}

}  // namespace

fs::path selfUnlockOutputPath(const fs::path& source, StubTarget target) {
    return fs::path(locked::withoutExtension(source.string()) + (target == StubTarget::Windows ? ".exe" : ".run"));
}

fs::path folderProgramPath(const fs::path& folder, StubTarget target) {
    // Goes by way of the locked file's name so that the extension cut off is the one added there,
    // not a part of the folder's own name: /d/my.photos keeps its ".photos".
    const fs::path locked = locked::folderLockedPath(folder);
    return fs::path(locked::withoutExtension(locked.string()) + (target == StubTarget::Windows ? ".exe" : ".run"));
}

StubTarget stubTargetFrom(const config::TSysConfigRec& settings) {
    // The comparison is exact: "Windows" with a capital, or an empty setting, gives Linux.
    return settings.SelfUnlockTarget == "windows" ? StubTarget::Windows : StubTarget::Linux;
}

// A folder's program: the stub, the folder's body (its archive as content,
// stored as "NAME.tar") and the trailer or locator.
void SelfUnlockFolderWorker(const fs::path& folder, locked::BatchContext& context) {
    const locked::LockFormat format = locked::lockFormatFrom(context.settings());
    const StubTarget target = stubTargetFrom(context.settings());
    // Fetched before the output is planned, so a target without a stub fails before any file is
    // begun.
    const std::span<const std::uint8_t> stub = checkedStub(target);
    const std::optional<locked::OutputPlan> found = context.planOutput(folder, folderProgramPath(folder, target));
    // Without a plan the folder is passed over: nothing is written and no error raised.
    if (!found) return;
    const locked::OutputPlan& plan = *found;
    FileOutput output(plan.target, {.permissions = programMode(format, folder)});
    output.stream().writeExact(stub);
    const bool strong = format.encryption == strong::StrongEncryption;
    const std::int64_t bodySize = locked::writeFolderBody(folder, format, context, output.stream(),
                                                          strong::KindSelfUnlocking, strongCodecFor(target));
    // Either record gets the size of the body alone, without the stub, since the reader counts
    // back from the end of the file.
    if (strong) {
        strong::appendLocator(output.stream(), bodySize);
    } else {
        locked::appendTrailer(output.stream(),
                              locked::makeTrailer(locked::KindSelfUnlocking, format, context.BatchPassword(),
                                                  fs::path(folder::archiveName(folder))),
                              bodySize);
    }
    context.commitOutput(output, plan);
}

void SelfUnlockWorker(const fs::path& file, locked::BatchContext& context) {
    ProgressState& progress = context.progress();
    const locked::LockFormat format = locked::lockFormatFrom(context.settings());
    const StubTarget target = stubTargetFrom(context.settings());
    const std::span<const std::uint8_t> stub = checkedStub(target);
    const std::optional<locked::OutputPlan> plan = context.planOutput(file, selfUnlockOutputPath(file, target));
    if (!plan) return;
    // This branch is complete in itself: appendStrongProgramBody also writes the locator, so no
    // trailer may follow.
    if (format.encryption == strong::StrongEncryption) {
        FileOutput output(plan->target, {.permissions = programMode(format, file)});
        output.stream().writeExact(stub);
        appendStrongProgramBody(file, format, strongCodecFor(target), context, output.stream());
        context.commitOutput(output, *plan);
        return;
    }

    locked::LockedBodyWriter body(file, format, context.BatchPassword(), context.settings(), progress);
    // Runs before the output is opened, so a failure here leaves no program begun.
    body.prepare();
    FileOutput output(plan->target, {.permissions = programMode(format, file)});
    output.stream().writeExact(stub);
    const std::int64_t bodySize = body.writeBody(output.stream());
    locked::appendTrailer(output.stream(),
                          locked::makeTrailer(locked::KindSelfUnlocking, format, context.BatchPassword(), file),
                          bodySize);
    context.commitOutput(output, *plan);
    body.removeTemporary();
}

}  // namespace kelvora::selfunlock
