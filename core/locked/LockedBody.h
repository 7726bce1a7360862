#pragma once

// Decoding the body of a V1.1 locked file or self-unlocking program: the one
// pipeline behind the unlock batches and the self-unlocking program.

#include "core/crypto/Compression.h"
#include "core/io/ProgressState.h"
#include "core/io/Stream.h"
#include "core/locked/LockedFileTrailer.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kelvora::locked {

// How an encrypted and compressed body reaches out. The batches pass
// twoThreadDecryptInflate (nothing written in between); the
// self-unlocking program, which must stay under 1 MiB and so links no pipe,
// passes decryptThenInflate.
using DecryptInflateStage = void (*)(Stream& body, Stream& out, std::string_view password, ProgressState& progress,
                                     const std::filesystem::path& scratchFolder);

// The body (a stream holding exactly its bytes, such as a StreamWindow over
// the file) decoded into out as the trailer says: decrypted when Encryption
// is "1", expanded when Compression is not "0", copied otherwise, in the
// steps "Decrypting...", "Decompressing..." and "delete Tempfile...". The
// caller has checked the password. Raises EAESError for an encrypted body
// too short to hold its count or not a whole number of blocks,
// EDecompressionError for compressed data cut short or corrupt,
// EAESExitError on cancel, and the stream errors.
void restoreLockedBody(Stream& body, const LockedFileTrailer& trailer, Stream& out, std::string_view password,
                       ProgressState& progress, DecryptInflateStage decryptInflate,
                       const std::filesystem::path& scratchFolder = {});

// The single-threaded stage: the plain zlib stream goes to a nameless
// scratch file in scratchFolder, then is inflated from there.
void decryptThenInflate(Stream& body, Stream& out, std::string_view password, ProgressState& progress,
                        const std::filesystem::path& scratchFolder);
// decryptAndInflate as a DecryptInflateStage (the scratch folder is unused).
void twoThreadDecryptInflate(Stream& body, Stream& out, std::string_view password, ProgressState& progress,
                             const std::filesystem::path& scratchFolder);

// An encrypted and compressed body (the first bodySize bytes of locked)
// restored into out in one pass: deciphered on a second thread and inflated
// on this one as it arrives, through a bounded pipe, so that both cores work
// and no scratch file is needed. Progress is the inflate's (State 1, chunks);
// StepText turns to "Decompressing..." when the last ciphertext is read.
// Raises what either stage raises (EDecompressionError for a damaged or
// cut-off stream, EAESError for a damaged count, EAESExitError on cancel).
void decryptAndInflate(Stream& locked, std::int64_t bodySize, Stream& out, std::string_view password,
                       ProgressState& progress, crypto::InflateEngine engine = crypto::InflateEngine::Fast);

}  // namespace kelvora::locked
