#include "core/locked/LockedBody.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/BytePipe.h"
#include "core/io/Errors.h"

#include <thread>

namespace kelvora::locked {

void restoreLockedBody(Stream& body, const LockedFileTrailer& trailer, Stream& out, std::string_view password,
                       crypto::ProgressState& progress) {
    const bool encrypted = trailer.Encryption == "1";
    const bool compressed = trailer.Compression != "0";
    const std::int64_t bodySize = body.size();
    // An encrypted body starts with its 8-byte plain count.
    if (encrypted && bodySize < 8) throw EAESError("its encrypted body is too short");

    progress.setStepText(crypto::steps::Decrypting);
    if (encrypted && compressed) {
        decryptAndInflate(body, bodySize, out, password, progress);
    } else if (encrypted) {
        crypto::DecryptStreamAES(body, out, password, bodySize, crypto::AESKeySize::Bits128, progress);
        progress.setStepText(crypto::steps::Decompressing);
    } else {
        progress.setStepText(crypto::steps::Decompressing);
        body.seek(0);
        if (compressed)
            crypto::DecompressFileStream(body, out, progress);
        else
            crypto::copyWithProgress(body, out, bodySize, progress);
    }
    progress.setStepText(crypto::steps::DeleteTempfile);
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

}  // namespace kelvora::locked
