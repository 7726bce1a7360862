#include "core/locked/UnlockWorker.h"

#include "core/crypto/Compression.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "core/io/StreamWindow.h"
#include "core/locked/CopyStream.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/PathRules.h"

#include <unistd.h>
#include <memory>
#include <optional>
#include <random>

namespace kelvora::locked {
namespace {

// An owner-only scratch file in `folder` whose name is removed at once: the
// decrypted, still compressed content lives only as long as the stream, and
// nothing is left behind whatever ends the process.
std::unique_ptr<FileStream> unnamedScratchFile(const std::filesystem::path& folder) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path path = folder / (".kelvora-" + std::to_string(generator() % 1000000000) + ".part");
        try {
            auto stream = std::make_unique<FileStream>(path, FileStream::Mode::CreateExclusive,
                                                       FileStream::Share::Exclusive, 0600);
            ::unlink(path.c_str());
            return stream;
        } catch (const EFCreateError&) {
            std::error_code ignored;
            if (attempt >= 16 || !std::filesystem::exists(path, ignored)) throw;
        }
    }
}

bool isEncrypted(const LockedFileTrailer& trailer) {
    return trailer.Encryption == "1";
}
bool isCompressed(const LockedFileTrailer& trailer) {
    return trailer.Compression != "0";
}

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

// The body, decoded into out, in the steps "Decrypting..." and
// "Decompressing...". Plain content is written once, straight into out;
// only an encrypted and compressed body needs a scratch file in between.
void restoreBody(Stream& locked, const LockedFileTrailer& trailer, Stream& out,
                 const std::filesystem::path& scratchFolder, BatchContext& context) {
    crypto::ProgressState& progress = context.progress();
    const std::int64_t bodySize = locked.size();
    const std::string& password = context.BatchPassword();
    std::unique_ptr<FileStream> scratch;

    progress.setStepText("Decrypting...");
    if (isEncrypted(trailer)) {
        if (isCompressed(trailer)) scratch = unnamedScratchFile(scratchFolder);
        Stream& plain = scratch ? static_cast<Stream&>(*scratch) : out;
        crypto::DecryptStreamAES(locked, plain, password, bodySize, crypto::AESKeySize::Bits128, progress);
    }

    progress.setStepText("Decompressing...");
    locked.seek(0);
    Stream& body = locked;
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
    if (!bodyPlace(trailer, stream.size())) return LockedFileCheck::FormatError;
    if (!trailer.passwordMatches(password)) return LockedFileCheck::PasswordError;
    return LockedFileCheck::Ok;
}

void UnlockWorker(const std::filesystem::path& file, BatchContext& context) {
    FileStream locked(file, FileStream::Mode::Read);
    const LockedFileTrailer trailer = readTrailer(locked);
    // Checked for every file, not only the first: the body of anything else
    // would restore garbage.
    const std::optional<BodyPlace> place = bodyPlace(trailer, locked.size());
    if (!place) throw Exception(std::string(FormatErrorMessage));
    if (!trailer.passwordMatches(context.BatchPassword())) {
        locked.close();
        context.passwordError(file);
    }
    const std::optional<OutputPlan> plan = context.planOutput(file, unlockedOutputPath(file, trailer.FileName));
    if (!plan) return;

    FileOutput output(plan->target);
    StreamWindow body(locked, place->offset, place->length);
    restoreBody(body, trailer, output.stream(), plan->target.parent_path(), context);
    locked.close();
    context.commitOutput(output, *plan);
}

}  // namespace kelvora::locked
