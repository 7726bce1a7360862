#include "core/locked/StrongLocked.h"

#include "core/io/FileOutput.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"

namespace kelvora::locked {

LockedFileCheck checkStrongLockedFile(FileStream& stream, const std::filesystem::path& file,
                                      std::string_view password) {
    try {
        strong::StrongReader reader(stream, {0, stream.size()});
        if (reader.header().kind != strong::KindLockedFile) return LockedFileCheck::FormatError;
        return reader.unlock(password) ? LockedFileCheck::Ok : LockedFileCheck::PasswordError;
    } catch (const strong::EDamaged& error) {
        throw Exception(file.string() + ": " + error.what());
    } catch (const strong::EUnsupported& error) {
        throw Exception(file.string() + ": " + error.what());
    }
}

void lockStrongFile(const std::filesystem::path& file, const LockFormat& format, BatchContext& context) {
    const std::optional<OutputPlan> plan = context.planOutput(file, lockedOutputPath(file));
    if (!plan) return;
    FileStream source(file, FileStream::Mode::Read);
    FileOutput output(plan->target);
    strong::LockRequest request;
    request.compression = format.compression;
    request.storedName = cutUtf8(namePart(file.string()), strong::MaxStoredNameBytes);
    strong::writeStrongBody(source, output.stream(), request, context.BatchPassword(), context.progress());
    source.close();
    context.commitOutput(output, *plan);
}

namespace {

// An unlocked reader of a locked file, or the end of the batch.
void unlockReader(strong::StrongReader& reader, FileStream& locked, const std::filesystem::path& file,
                  BatchContext& context) {
    // As for V1.1: only a locked file is unlocked here, never a program's body.
    if (reader.header().kind != strong::KindLockedFile) throw Exception(messages::FormatError);
    if (!reader.unlock(context.BatchPassword())) {
        locked.close();
        context.passwordError(file);
    }
}

}  // namespace

void unlockStrongFile(FileStream& locked, const std::filesystem::path& file, const NameBase& base,
                      BatchContext& context) {
    strong::StrongReader reader(locked, {0, locked.size()});
    unlockReader(reader, locked, file, context);
    const std::string& stored = reader.metadata().name;
    RestoredContent content(base(stored), stored, context, locked.size(), 0666);
    try {
        reader.restore(content.sink(), context.progress());
    } catch (const RestoredContent::Skipped&) {
        return;
    }
    locked.close();
    content.commit();
}

void unlockStrongToStream(FileStream& locked, const std::filesystem::path& file, Stream& out, BatchContext& context) {
    strong::StrongReader reader(locked, {0, locked.size()});
    unlockReader(reader, locked, file, context);
    reader.restore(out, context.progress());
}

}  // namespace kelvora::locked
