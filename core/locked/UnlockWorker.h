#pragma once

// Unlocking: the check of one file before a batch starts, and the per-file
// worker of an unlock batch.

#include "core/io/FileStream.h"
#include "core/locked/Batch.h"
#include "core/locked/LockedBody.h"
#include "core/locked/LockedErrors.h"

#include <functional>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kelvora::locked {

enum class LockedFileCheck { Ok, FormatError, PasswordError };

// The check both front ends run on the user-interface thread before an
// unlock batch: reads the file's trailer and tells a format error (no magic
// "Kelvora:1.1", a kind other than "F" and "E", or a self-unlocking
// program's BodySize that does not fit the file), a password error, or Ok.
// Raises the stream error when the file cannot be opened (EFOpenError) or is
// shorter than 325 bytes (EReadError).
LockedFileCheck checkLockedFile(const std::filesystem::path& file, std::string_view password);
// The same check of a locked file open as `stream`; `file` names it.
LockedFileCheck checkLockedStream(FileStream& stream, const std::filesystem::path& file, std::string_view password);

// What a file is, told from its start and its end without the password: the
// front ends take the password rule and the warnings of the unlock from it.
enum class LockedKind {
    NotLocked,  // no locked file or self-unlocking program, or too short for one
    Classic,    // V1.1: a trailer whose body fits the file
    Strong,     // Kelvora 2: a header at the start, or a locator at the end
};
struct LockedFileProbe {
    LockedKind kind = LockedKind::NotLocked;
    bool unencrypted = false;  // a V1.1 body stored as it was (Encryption 0)
};

// Raises the stream errors, and strong::EDamaged for a Kelvora 2 locator
// that points nowhere sensible. Leaves the stream at its start.
LockedFileProbe probeLockedFile(Stream& stream);
// The same of the file at `file`, opened for reading alone.
LockedFileProbe probeLockedFile(const std::filesystem::path& file);

// The path a locked file's outputs are named after, given the name stored
// in it: the locked file's own path for a file on disk; for standard input,
// a name made from the stored one in the folder to restore into.
using NameBase = std::function<std::filesystem::path(std::string_view storedName)>;

// Restores the content of the open locked file (V1.1 or Kelvora 2) beside
// base(stored name), as UnlockWorker does; `file` names it in messages.
void restoreLocked(FileStream& locked, const std::filesystem::path& file, const NameBase& base, BatchContext& context);
// Writes the content of the open locked file to `out` as it is stored (a
// folder's archive stays an archive), in order: `out` may be a pipe. The
// password is checked as UnlockWorker checks it. A Kelvora 2 file's bytes
// reach `out` only once their chunk has passed its check; V1.1 has no check.
void unlockToStream(FileStream& locked, const std::filesystem::path& file, Stream& out, BatchContext& context);

// The per-file worker of an unlock batch: the locked file P is restored to
// "P without extension" + the extension of the stored name, written whole or
// not at all; P is only read. A self-unlocking program (kind "E") restores
// the file it carries under the same rule. Every file is checked again: one
// that is neither fails the batch with messages::FormatError as the message; a
// wrong password ends the batch through BatchContext::passwordError.
// Decrypted content only ever streams into the output's own unnamed file;
// nothing is written in between.
void UnlockWorker(const std::filesystem::path& file, BatchContext& context);

}  // namespace kelvora::locked
