#include "core/locked/UnlockWorker.h"

#include "core/crypto/Compression.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/BytePipe.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"
#include "core/locked/BoundedStream.h"
#include "core/locked/CopyStream.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/PathRules.h"

#include <thread>

namespace kelvora::locked {
namespace {

bool isEncrypted(const LockedFileTrailer& trailer) {
    return trailer.Encryption == "1";
}
bool isCompressed(const LockedFileTrailer& trailer) {
    return trailer.Compression != "0";
}

// The body, decoded into out, in the steps "Decrypting..." and
// "Decompressing...". Every form is written once, straight into out.
void restoreBody(FileStream& locked, const LockedFileTrailer& trailer, Stream& out, BatchContext& context) {
    crypto::ProgressState& progress = context.progress();
    const std::int64_t bodySize = locked.size() - static_cast<std::int64_t>(TrailerSize);

    progress.setStepText("Decrypting...");
    if (isEncrypted(trailer) && isCompressed(trailer)) {
        decryptAndInflate(locked, bodySize, out, context.BatchPassword(), progress);
    } else if (isEncrypted(trailer)) {
        crypto::DecryptStreamAES(locked, out, context.BatchPassword(), bodySize, crypto::AESKeySize::Bits128, progress);
        progress.setStepText("Decompressing...");
    } else {
        progress.setStepText("Decompressing...");
        locked.seek(0);
        BoundedStream body(locked, bodySize);
        if (isCompressed(trailer))
            crypto::DecompressFileStream(body, out, progress);
        else
            copyBytes(body, out, bodySize, progress);
    }
    progress.setStepText("delete Tempfile...");
}

}  // namespace

LockedFileCheck checkLockedFile(const std::filesystem::path& file, std::string_view password) {
    FileStream stream(file, FileStream::Mode::Read);
    const LockedFileTrailer trailer = readTrailer(stream);
    if (!trailer.isLockedFile()) return LockedFileCheck::FormatError;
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
            progress.setStepText("Decompressing...");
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

void UnlockWorker(const std::filesystem::path& file, BatchContext& context) {
    FileStream locked(file, FileStream::Mode::Read);
    LockedFileTrailer trailer;
    try {
        trailer = readTrailer(locked);
    } catch (const EReadError&) {
        // Too short to hold a trailer: no locked file, rather than a read error.
        throw Exception(std::string(FormatErrorMessage));
    }
    // Checked for every file, not only the first: the body of anything else
    // (a self-unlocking program starts with its stub) would restore garbage.
    if (!trailer.isLockedFile()) throw Exception(std::string(FormatErrorMessage));
    if (!trailer.passwordMatches(context.BatchPassword())) {
        locked.close();
        context.passwordError(file);
    }
    const std::optional<OutputPlan> plan = context.planOutput(file, unlockedOutputPath(file, trailer.FileName));
    if (!plan) return;

    // Never more readable than the locked file it comes from.
    FileOutput& output = context.createOutput(*plan, locked.size(), permissionsOf(file).value_or(0600) & 0666);
    try {
        restoreBody(locked, trailer, output.stream(), context);
    } catch (const EDecompressionError&) {
        throw EDamagedFile();
    }
    locked.close();
    context.commitOutput(output, *plan);
}

}  // namespace kelvora::locked
