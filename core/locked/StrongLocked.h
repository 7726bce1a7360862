#pragma once

// Kelvora 2 ("Strong", Encryption 2) files in the lock and unlock batches.
// LockWorker, UnlockWorker and checkLockedFile hand a file over here when
// the settings ask for the format or the file starts with its header; the
// format itself lives in core/strong.

#include "core/io/FileStream.h"
#include "core/locked/Batch.h"
#include "core/locked/LockWorker.h"
#include "core/locked/UnlockWorker.h"

#include <filesystem>
#include <string_view>

namespace kelvora::locked {

// The check before an unlock batch: a header that is not a locked file's
// (kind "E") is a FormatError; a wrong password a PasswordError, found by
// the key derivation before anything is written. A damaged or unsupported
// header raises Exception with the file's path in its message.
LockedFileCheck checkStrongLockedFile(FileStream& stream, const std::filesystem::path& file, std::string_view password);

// Locks `file` into "file without extension.kvr" as a Kelvora 2 file.
void lockStrongFile(const std::filesystem::path& file, const LockFormat& format, BatchContext& context);

// Restores a Kelvora 2 locked file, whole or not at all: a wrong password
// ends the batch through BatchContext::passwordError before any output
// exists; damage raises strong::EDamaged and leaves nothing behind.
// Its outputs are named after base(stored name).
void unlockStrongFile(FileStream& locked, const std::filesystem::path& file, const NameBase& base,
                      BatchContext& context);
// Writes its content to `out` as it is stored, each chunk checked first.
void unlockStrongToStream(FileStream& locked, const std::filesystem::path& file, Stream& out, BatchContext& context);

}  // namespace kelvora::locked
