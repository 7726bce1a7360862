#include "core/locked/UnlockWorker.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/BytePipe.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"
#include "core/io/StreamWindow.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/PathRules.h"
#include "core/locked/StrongLocked.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"

#include <optional>

namespace kelvora::locked {
namespace {

struct BodyPlace {
    std::int64_t offset;
    std::int64_t length;
};

// Where the body lies: a locked file's fills everything before the trailer; a
// self-unlocking program's ends at its trailer and is BodySize long (the stub
// is in front of it). nullopt for anything else, a BodySize that does not fit
// the file included.
std::optional<BodyPlace> bodyPlace(const LockedFileTrailer& trailer, std::int64_t fileSize) {
    const std::int64_t room = fileSize - static_cast<std::int64_t>(TrailerSize);
    if (room < 0) return std::nullopt;
    if (trailer.isLockedFile()) return BodyPlace{0, room};
    if (!trailer.isSelfUnlocking() || trailer.BodySize < 0 || trailer.BodySize > room) return std::nullopt;
    return BodyPlace{room - trailer.BodySize, trailer.BodySize};
}

}  // namespace

LockedFileProbe probeLockedFile(Stream& stream) {
    if (findStrongBody(stream)) return {LockedKind::Strong, false};
    if (stream.size() < static_cast<std::int64_t>(TrailerSize)) return {};
    const LockedFileTrailer trailer = readTrailer(stream);
    if (!bodyPlace(trailer, stream.size())) return {};
    return {LockedKind::Classic, trailer.Encryption == "0"};
}

LockedFileProbe probeLockedFile(const std::filesystem::path& file) {
    FileStream stream(file, FileStream::Mode::Read, FileStream::Share::Any);
    return probeLockedFile(stream);
}

LockedFileCheck checkLockedFile(const std::filesystem::path& file, std::string_view password) {
    FileStream stream(file, FileStream::Mode::Read);
    return checkLockedStream(stream, file, password);
}

LockedFileCheck checkLockedStream(FileStream& stream, const std::filesystem::path& file, std::string_view password) {
    std::optional<StrongBody> body;
    try {
        body = findStrongBody(stream);
    } catch (const strong::EDamaged& error) {
        throw Exception(file.string() + ": " + error.what());
    }
    if (body) return checkStrongLockedFile(stream, *body, file, password);
    const LockedFileTrailer trailer = readTrailer(stream);
    if (!bodyPlace(trailer, stream.size())) return LockedFileCheck::FormatError;
    if (!trailer.passwordMatches(password)) return LockedFileCheck::PasswordError;
    return LockedFileCheck::Ok;
}

void decryptAndInflate(Stream& locked, std::int64_t bodySize, Stream& out, std::string_view password,
                       ProgressState& progress, crypto::InflateEngine engine) {
    const std::int64_t plainLength = bodySize >= 8 ? crypto::PayloadPlainLength(locked) : 0;
    BytePipe plain(plainLength);
    plain.startProducer([&](Stream& sink) {
        ProgressState quiet;  // a cancel reaches this side through the pipe
        crypto::DecryptStreamTo(locked, sink, password, bodySize, quiet);
        progress.setStepText(steps::Decompressing);
    });
    crypto::DecompressFileStream(plain, out, progress, engine);
    // Bytes after the end of the zlib stream are never read. On a failure
    // above, the pipe's destructor stops the decryption instead.
    plain.finish();
}

void twoThreadDecryptInflate(Stream& body, Stream& out, std::string_view password, ProgressState& progress,
                             const std::filesystem::path&) {
    decryptAndInflate(body, body.size(), out, password, progress);
}

namespace {

// The V1.1 trailer of an open file whose body is to be restored, checked as
// every file of a batch is: a wrong password ends the batch.
struct CheckedBody {
    LockedFileTrailer trailer;
    BodyPlace place;
};

CheckedBody checkedBody(FileStream& locked, const std::filesystem::path& file, BatchContext& context) {
    CheckedBody checked;
    try {
        checked.trailer = readTrailer(locked);
    } catch (const EReadError&) {
        // Too short to hold a trailer: no locked file, rather than a read error.
        throw Exception(messages::FormatError);
    }
    // Checked for every file, not only the first: the body of anything else
    // would restore garbage.
    const std::optional<BodyPlace> place = bodyPlace(checked.trailer, locked.size());
    if (!place) throw Exception(messages::FormatError);
    if (!checked.trailer.passwordMatches(context.BatchPassword())) {
        locked.close();
        context.passwordError(file);
    }
    checked.place = *place;
    return checked;
}

void restoreBody(FileStream& locked, const CheckedBody& checked, Stream& out, BatchContext& context) {
    StreamWindow body(locked, checked.place.offset, checked.place.length);
    try {
        restoreLockedBody(body, checked.trailer, out, context.BatchPassword(), context.progress(),
                          twoThreadDecryptInflate);
    } catch (const EDecompressionError&) {
        throw EDamagedFile();
    }
}

}  // namespace

void restoreLocked(FileStream& locked, const std::filesystem::path& file, const NameBase& base, BatchContext& context) {
    if (const auto body = findStrongBody(locked)) return unlockStrongFile(locked, *body, file, base, context);
    const CheckedBody checked = checkedBody(locked, file, context);
    // Never more readable than the locked file it comes from.
    RestoredContent content(base(checked.trailer.FileName), checked.trailer.FileName, context, checked.place.length,
                            locked.permissions() & 0666);
    try {
        restoreBody(locked, checked, content.sink(), context);
    } catch (const RestoredContent::Skipped&) {
        return;
    }
    locked.close();
    content.commit();
}

void unlockToStream(FileStream& locked, const std::filesystem::path& file, Stream& out, BatchContext& context) {
    if (const auto body = findStrongBody(locked)) return unlockStrongToStream(locked, *body, file, out, context);
    restoreBody(locked, checkedBody(locked, file, context), out, context);
}

void UnlockWorker(const std::filesystem::path& file, BatchContext& context) {
    FileStream locked(file, FileStream::Mode::Read);
    restoreLocked(
        locked, file, [&file](std::string_view) { return file; }, context);
}

}  // namespace kelvora::locked
