#pragma once

// Writing and reading one Kelvora 2 body: the header followed by its chunks.
// A locked file (".kvr") is exactly one body; a self-unlocking program is the
// stub, one body and a 16-byte locator at the end that says where the body
// starts.
//
//   LockRequest request{.compression = 2, .storedName = "plan.doc"};
//   PasswordKey& key = batchKey.get(password, request.kdf, progress);   // once a batch
//   writeStrongBody(source, out, request, key, progress);
//
//   StrongReader reader(in, {0, in.size()});      // EDamaged, EUnsupported
//   if (!reader.unlock(password)) ...             // "Password Error!" (derives once a batch)
//   name = reader.metadata().name;                // known before any output exists
//   reader.restore(out, progress);                // EDamaged on any later change
//
//   StrongReader piped(stdinStream, {0, Stream::UnknownSize});   // read once, in order

#include "core/io/ProgressState.h"
#include "core/io/Stream.h"
#include "core/strong/Backend.h"
#include "core/strong/ChunkStreams.h"
#include "core/strong/StrongFormat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::strong {

struct LockRequest {
    std::uint8_t kind = KindLockedFile;
    int compression = 0;  // 0 to 3
    // How compression 1 to 3 is done: zstd, or zlib for a reader without
    // zstd (the Windows self-unlocking program). The record names it.
    Codec codec = Codec::Zstd;
    std::string storedName;  // the source's name; cut to 255 bytes by the caller
    KdfParams kdf;
    std::uint32_t chunkSize = DefaultChunkSize;
};

// The password key the files of one batch are written under: derived
// ("Deriving the key...") with a fresh salt by the first file that asks, and
// again only when a file asks for another cost. Wiped when it goes.
class BatchKey {
public:
    PasswordKey& get(std::string_view password, const KdfParams& params, ProgressState& progress,
                     const Backend& backend = defaultBackend());
    void forget() noexcept { key_.reset(); }

private:
    std::optional<PasswordKey> key_;
};

// Writes the version 2 body of `source` (from its position to its end) at
// out's position: a fresh file key wrapped under `key`, then
// "Compressing..." (request.codec) or "Encrypting...". Returns the body's size.
// Raises EAESExitError on cancel and the stages' errors.
std::int64_t writeStrongBody(Stream& source, Stream& out, const LockRequest& request, PasswordKey& key,
                             ProgressState& progress, const Backend& backend = defaultBackend());
// The same for a file of its own: derives a password key with a fresh salt first.
std::int64_t writeStrongBody(Stream& source, Stream& out, const LockRequest& request, std::string_view password,
                             ProgressState& progress, const Backend& backend = defaultBackend());

// Where a body lies in its file. An end of Stream::UnknownSize: the body
// runs from start (the stream's position) to the stream's end, and is read
// once, in order, never sought (a pipe).
struct BodyExtent {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// The locator at the end of a self-unlocking program.
void appendLocator(Stream& out, std::int64_t bodySize);
// The body of a self-unlocking program, found from its locator; nullopt when
// the file does not end in one (it may be a V1.1 program). EDamaged when the
// locator points outside the file or not at a Kelvora 2 header.
std::optional<BodyExtent> findProgramBody(Stream& program);

// True when the stream starts with a Kelvora 2 header's magic.
bool startsWithStrongHeader(Stream& in);

class StrongReader {
public:
    // Reads the header at extent.start (the caller has seen its magic).
    StrongReader(Stream& in, BodyExtent extent, const Backend& backend = defaultBackend());
    ~StrongReader();

    const Header& header() const noexcept { return header_; }
    bool unlocked() const noexcept { return opened_ != nullptr; }
    const HeaderBytes& headerBytes() const noexcept { return headerBytes_; }

    // Opens the file key (openFileKey: derived, or from a password key an
    // earlier file of the same salt remembered): false for a wrong password.
    // Then opens the first chunk and reads the metadata record; EDamaged
    // when that fails.
    // Cancel in `progress` ends the derivation at once (EAESExitError).
    bool unlock(std::string_view password, const ProgressState& progress = ProgressState::global());
    // The stored compression level, codec and name; only after unlock().
    const Metadata& metadata() const noexcept { return metadata_; }

    // Writes the content to out's position: the rest of the stream,
    // expanded when it was compressed. Every chunk is checked before its
    // bytes go on, up to and including the last; EDamaged otherwise, and
    // EAESExitError on cancel.
    void restore(Stream& out, ProgressState& progress);

private:
    Stream& in_;
    BodyExtent extent_;
    const Backend& backend_;
    HeaderBytes headerBytes_{};
    Header header_;
    Metadata metadata_;
    std::unique_ptr<OpeningStream> opened_;
};

}  // namespace kelvora::strong
