#include "core/locked/UnlockWorker.h"

#include "core/crypto/Compression.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"
#include "core/locked/BoundedStream.h"
#include "core/locked/CopyStream.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/PathRules.h"

#include <memory>

namespace kelvora::locked {
namespace {

bool isEncrypted(const LockedFileTrailer& trailer) {
    return trailer.Encryption == "1";
}
bool isCompressed(const LockedFileTrailer& trailer) {
    return trailer.Compression != "0";
}

// The body, decoded into out, in the steps "Decrypting..." and
// "Decompressing...". Plain content is written once, straight into out;
// only an encrypted and compressed body needs a scratch file in between.
void restoreBody(FileStream& locked, const LockedFileTrailer& trailer, Stream& out,
                 const std::filesystem::path& scratchFolder, BatchContext& context) {
    crypto::ProgressState& progress = context.progress();
    const std::int64_t bodySize = locked.size() - static_cast<std::int64_t>(TrailerSize);
    const std::string& password = context.BatchPassword();
    std::unique_ptr<FileStream> scratch;

    progress.setStepText("Decrypting...");
    if (isEncrypted(trailer)) {
        // Decrypted but still compressed: an unnamed owner-only file beside
        // the output, gone with the process whatever ends it.
        if (isCompressed(trailer)) scratch = scratchFile(scratchFolder);
        Stream& plain = scratch ? static_cast<Stream&>(*scratch) : out;
        crypto::DecryptStreamAES(locked, plain, password, bodySize, crypto::AESKeySize::Bits128, progress);
    }

    progress.setStepText("Decompressing...");
    locked.seek(0);
    BoundedStream body(locked, bodySize);
    if (isCompressed(trailer)) {
        crypto::DecompressFileStream(scratch ? static_cast<Stream&>(*scratch) : body, out, progress);
    } else if (!isEncrypted(trailer)) {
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
    FileOutput output(plan->target, {.permissions = permissionsOf(file).value_or(0600) & 0666});
    try {
        restoreBody(locked, trailer, output.stream(), plan->target.parent_path(), context);
    } catch (const EDecompressionError&) {
        throw EDamagedFile();
    }
    locked.close();
    context.commitOutput(output, *plan);
}

}  // namespace kelvora::locked
