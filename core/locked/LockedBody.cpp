/*
 * Turns a stored V1.1 body back into its content, taking one of four routes by the trailer's two
 * digits: decrypt and inflate, decrypt alone, inflate alone, or plain copy. The combined route
 * goes to whichever stage function the caller passes in. The stage defined here runs on one thread
 * and puts a scratch file between the two steps.
 */
#include "core/locked/LockedBody.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"

#include <memory>

namespace kelvora::locked {

void restoreLockedBody(Stream& body, const LockedFileTrailer& trailer, Stream& out, std::string_view password,
                       ProgressState& progress, DecryptInflateStage decryptInflate,
                       const std::filesystem::path& scratchFolder) {
    const bool encrypted = trailer.Encryption == "1";
    // Levels "1" to "3" share one route, because a zlib stream inflates without knowing the level
    // it was made with.
    const bool compressed = trailer.Compression != "0";
    const std::int64_t bodySize = body.size();
    // An encrypted body starts with its 8-byte plain count.
    if (encrypted && bodySize < 8) throw EAESError("its encrypted body is too short");

    progress.setStepText(steps::Decrypting);
    if (encrypted && compressed) {
        decryptInflate(body, out, password, progress, scratchFolder);
    } else if (encrypted) {
        // Exactly the plain bytes, written in order: `out` may be a pipe or
        // a folder's restorer.
        crypto::DecryptStreamTo(body, out, password, bodySize, progress);
        progress.setStepText(steps::Decompressing);
    } else {
        progress.setStepText(steps::Decompressing);
        // Both branches below read from the current position on, so the body has to stand at its
        // first byte.
        body.seek(0);
        if (compressed)
            crypto::DecompressFileStream(body, out, progress);
        else
            copyWithProgress(body, out, bodySize, progress);
    }
    progress.setStepText(steps::DeleteTempfile);
}

void decryptThenInflate(Stream& body, Stream& out, std::string_view password, ProgressState& progress,
                        const std::filesystem::path& scratchFolder) {
    const std::unique_ptr<FileStream> plain = scratchFile(scratchFolder);
    crypto::DecryptStreamAES(body, *plain, password, body.size(), crypto::AESKeySize::Bits128, progress);
    // Writing has moved the position off the start; without this step the inflate would miss the
    // data.
    plain->seek(0);
    progress.setStepText(steps::Decompressing);
    crypto::DecompressFileStream(*plain, out, progress);
}

}  // namespace kelvora::locked
