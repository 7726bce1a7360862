#pragma once

// Kelvora 2 ("Strong", Encryption 2) files in the lock and unlock batches.
// LockWorker, UnlockWorker and checkLockedFile hand a file over here when
// the settings ask for the format or the file starts with its header; the
// format itself lives in core/strong.

#include "core/io/FileStream.h"
#include "core/locked/Batch.h"
#include "core/locked/LockWorker.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/StrongFile.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvora::locked {

// A Kelvora 2 body and the kind its place asks for: a locked file starts
// with its header ("F"), a self-unlocking program ends in a locator that
// points at its body ("E").
struct StrongBody {
    strong::BodyExtent extent;
    std::uint8_t kind = strong::KindLockedFile;
};

// Where the Kelvora 2 body of `stream` lies: nullopt for a V1.1 file or
// program (its trailer is looked for first, as it always was) and for
// anything else. strong::EDamaged when a locator points nowhere sensible.
std::optional<StrongBody> findStrongBody(Stream& stream);

// The check before an unlock batch: a header that is not a locked file's
// (kind "E") is a FormatError; a wrong password a PasswordError, found by
// the key derivation before anything is written. A damaged or unsupported
// header raises Exception with the file's path in its message.
// A header of the other kind than its place asks for is damage.
LockedFileCheck checkStrongLockedFile(FileStream& stream, const StrongBody& body, const std::filesystem::path& file,
                                      std::string_view password);

// Locks `file` into "file without extension.kvr" as a Kelvora 2 file.
void lockStrongFile(const std::filesystem::path& file, const LockFormat& format, BatchContext& context);

// Restores a Kelvora 2 locked file or program, whole or not at all: a wrong password
// ends the batch through BatchContext::passwordError before any output
// exists; damage raises strong::EDamaged and leaves nothing behind.
// Its outputs are named after base(stored name).
void unlockStrongFile(FileStream& locked, const StrongBody& body, const std::filesystem::path& file,
                      const NameBase& base, BatchContext& context);
// Writes its content to `out` as it is stored, each chunk checked first.
void unlockStrongToStream(FileStream& locked, const StrongBody& body, const std::filesystem::path& file, Stream& out,
                          BatchContext& context);

}  // namespace kelvora::locked
