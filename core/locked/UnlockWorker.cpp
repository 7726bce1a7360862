#include "core/locked/UnlockWorker.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/BytePipe.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"
#include "core/io/StreamWindow.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/PathRules.h"
#include "core/locked/StrongLocked.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"

#include <optional>
#include <thread>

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

LockedFileCheck checkLockedFile(const std::filesystem::path& file, std::string_view password) {
    FileStream stream(file, FileStream::Mode::Read);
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
                       crypto::ProgressState& progress, crypto::InflateEngine engine) {
    const std::int64_t plainLength = bodySize >= 8 ? crypto::PayloadPlainLength(locked) : 0;
    BytePipe plain(plainLength);
    std::thread decryptor([&] {
        plain.produce([&](Stream& sink) {
            crypto::ProgressState quiet;  // a cancel reaches this side through the pipe
            crypto::DecryptStreamTo(locked, sink, password, bodySize, quiet);
            progress.setStepText(crypto::steps::Decompressing);
        });
    });
    try {
        crypto::DecompressFileStream(plain, out, progress, engine);
    } catch (...) {
        plain.abandon();
        decryptor.join();
        throw;
    }
    // Bytes after the end of the zlib stream are never read.
    plain.abandon();
    decryptor.join();
    plain.rethrowProducerError();
}

void twoThreadDecryptInflate(Stream& body, Stream& out, std::string_view password, crypto::ProgressState& progress,
                             const std::filesystem::path&) {
    decryptAndInflate(body, body.size(), out, password, progress);
}

void UnlockWorker(const std::filesystem::path& file, BatchContext& context) {
    FileStream locked(file, FileStream::Mode::Read);
    if (const auto body = findStrongBody(locked)) return unlockStrongFile(locked, *body, file, context);
    LockedFileTrailer trailer;
    try {
        trailer = readTrailer(locked);
    } catch (const EReadError&) {
        // Too short to hold a trailer: no locked file, rather than a read error.
        throw Exception(messages::FormatError);
    }
    // Checked for every file, not only the first: the body of anything else
    // would restore garbage.
    const std::optional<BodyPlace> place = bodyPlace(trailer, locked.size());
    if (!place) throw Exception(messages::FormatError);
    if (!trailer.passwordMatches(context.BatchPassword())) {
        locked.close();
        context.passwordError(file);
    }
    const std::optional<OutputPlan> plan = context.planOutput(file, unlockedOutputPath(file, trailer.FileName));
    if (!plan) return;

    // Never more readable than the locked file it comes from.
    FileOutput& output = context.createOutput(*plan, place->length, locked.permissions() & 0666);
    StreamWindow body(locked, place->offset, place->length);
    try {
        restoreLockedBody(body, trailer, output.stream(), context.BatchPassword(), context.progress(),
                          twoThreadDecryptInflate);
    } catch (const EDecompressionError&) {
        throw EDamagedFile();
    }
    locked.close();
    context.commitOutput(output, *plan);
}

}  // namespace kelvora::locked
