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

#include <sys/types.h>
#include <filesystem>
#include <memory>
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

// A Kelvora 2 locked file read once, in order, from a stream that cannot
// seek (standard input): its header first, then chunk after chunk as they
// arrive, each checked before its bytes go on. Nothing of it is kept but
// the few chunks being opened, whatever its size.
//
//   StrongStreamUnlock locked(input, "standard input");
//   switch (locked.check(password)) ...   // header, kind, password: before any output
//   ... in the batch: locked.restore(base, 0600, context) or locked.restoreTo(out, context)
class StrongStreamUnlock {
public:
    // `in` is at the header's first byte; `name` names it in messages.
    StrongStreamUnlock(Stream& in, std::filesystem::path name);
    ~StrongStreamUnlock();
    StrongStreamUnlock(const StrongStreamUnlock&) = delete;
    StrongStreamUnlock& operator=(const StrongStreamUnlock&) = delete;

    // Reads the header and, with the right password, the metadata record
    // that leads the first chunks. A header that is not a locked file's,
    // damaged or unsupported, a cut or unreadable input raise Exception
    // with the name in its message; a wrong password is a PasswordError.
    // Only once.
    LockedFileCheck check(std::string_view password);

    // Restores the content beside base(stored name) as restoreLocked does,
    // a file with `fileMode`, whole or not at all: damage found on the way
    // (a tampered or missing chunk, bytes after the last) raises
    // strong::EDamaged and the output is dropped. Only after check() said Ok.
    void restore(const NameBase& base, mode_t fileMode, BatchContext& context);
    // Writes the content to `out` as it is stored, chunk after chunk, each
    // checked before its bytes go on: on damage `out` has had the content
    // of the chunks before it. Only after check() said Ok.
    void restoreTo(Stream& out, BatchContext& context);

private:
    strong::StrongReader& checkedReader() const;

    Stream& in_;
    std::filesystem::path name_;
    std::unique_ptr<strong::StrongReader> reader_;
};

}  // namespace kelvora::locked
