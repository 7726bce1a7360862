#include "core/locked/StrongLocked.h"

#include "core/io/FileOutput.h"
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
    // Joins the batch's group of outputs, synced together.
    FileOutput& output = context.createOutput(*plan, source.size(), lockedOutputMode(format, file));
    strong::LockRequest request;
    request.compression = format.compression;
    request.storedName = cutUtf8(namePart(file.string()), strong::MaxStoredNameBytes);
    strong::PasswordKey& key = context.strongKey().get(context.BatchPassword(), request.kdf, context.progress());
    strong::writeStrongBody(source, output.stream(), request, key, context.progress());
    source.close();
    context.commitOutput(output, *plan);
}

void unlockStrongFile(FileStream& locked, const std::filesystem::path& file, BatchContext& context) {
    strong::StrongReader reader(locked, {0, locked.size()});
    // As for V1.1: only a locked file is unlocked here, never a program's body.
    if (reader.header().kind != strong::KindLockedFile) throw Exception(messages::FormatError);
    if (!reader.unlock(context.BatchPassword())) {
        locked.close();
        context.passwordError(file);
    }
    const std::optional<OutputPlan> plan = context.planOutput(file, unlockedOutputPath(file, reader.metadata().name));
    if (!plan) return;
    // Never more readable than the locked file it comes from, as for V1.1.
    FileOutput& output = context.createOutput(*plan, locked.size(), locked.permissions() & 0666);
    reader.restore(output.stream(), context.progress());
    locked.close();
    context.commitOutput(output, *plan);
}

}  // namespace kelvora::locked
