/*
 * Writes one locked body to a stream: first the header carrying the sealed file key, then, through
 * a SealingStream, the metadata record and the content, compressed or copied as the request says.
 * The header is filled in and the file key sealed before it is serialized, and the sealed stream
 * is finished only after the last content byte. BatchKey holds a derived password key between
 * calls, so bodies with the same KDF parameters share one derivation; the password overload keeps
 * one for a single body.
 */
#include "core/crypto/Compression.h"
#include "core/crypto/WipeMemory.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"
#include "core/strong/ZstdCodec.h"

#include <vector>

// The writing half of StrongFile.h, apart from the reading half so that the
// self-unlocking program, which only reads, links no compressor.

namespace kelvora::strong {

PasswordKey& BatchKey::get(std::string_view password, const KdfParams& params, ProgressState& progress,
                           const Backend& backend) {
    // Only the parameters decide whether the held key is reused; the password is not compared, so
    // one BatchKey serves one password.
    if (!key_ || key_->params() != params) {
        progress.setStepText(std::string(DerivingKeyText));
        // Emptied before the derivation: if that throws, for example on cancel, no key of the old
        // parameters remains and the next call derives again.
        key_.reset();
        key_.emplace(derivePasswordKey(password, freshSalt(backend), params, backend, progress));
    }
    return *key_;
}

std::int64_t writeStrongBody(Stream& source, Stream& out, const LockRequest& request, PasswordKey& key,
                             ProgressState& progress, const Backend& backend) {
    const std::int64_t start = out.position();
    Header header;
    header.kind = request.kind;
    header.chunkSize = request.chunkSize;
    AeadKey fileKey = sealFileKey(header, key, backend);
    const HeaderBytes headerBytes = header.serialize();
    out.writeExact(headerBytes.view());

    if (request.compression != 0 && request.codec != Codec::Zstd && request.codec != Codec::Zlib)
        throw ECompressionError();
    // With compression 0 the requested codec is ignored: 0 with Codec::Zlib still records and
    // writes Stored.
    const Codec codec = request.compression != 0 ? request.codec : Codec::Stored;
    Metadata metadata{request.compression, codec, request.storedName};
    const std::vector<std::uint8_t> record = metadata.serialize(header.version);
    // A source of Stream::UnknownSize (a pipe, a folder's archive) is read
    // to its end, and the chunks' slots are not sized to it.
    const std::int64_t sourceBytes = source.size() < 0 ? Stream::UnknownSize : source.size() - source.position();
    // The length counts the content before compression: a 40-byte record and 1000 source bytes
    // give 1040, though a codec may pass on fewer.
    SealingStream sealed(out, fileKey, headerBytes, header.chunkSize,
                         sourceBytes < 0 ? -1 : static_cast<std::int64_t>(record.size()) + sourceBytes, backend);
    crypto::wipeMemory(fileKey.data(), fileKey.size());
    // The record is sealed but not compressed, since it names the codec needed to expand what
    // follows.
    sealed.writeExact(record);
    if (codec == Codec::Zstd) {
        progress.setStepText(steps::Compressing);
        zstdCompress(source, sealed, request.compression, progress);
    } else if (codec == Codec::Zlib) {
        progress.setStepText(steps::Compressing);
        crypto::CompressFileStream(source, sealed, static_cast<crypto::CompressionLevel>(request.compression),
                                   progress);
    } else {
        progress.setStepText(steps::Encrypting);
        copyWithProgress(source, sealed, sourceBytes, progress);
    }
    // Must come before the position is read, so that the returned length includes whatever
    // finishing writes.
    sealed.finish();
    return out.position() - start;
}

std::int64_t writeStrongBody(Stream& source, Stream& out, const LockRequest& request, std::string_view password,
                             ProgressState& progress, const Backend& backend) {
    BatchKey key;
    return writeStrongBody(source, out, request, key.get(password, request.kdf, progress, backend), progress, backend);
}

}  // namespace kelvora::strong
