#pragma once

// Locking one file: its content, compressed and/or encrypted as the settings
// say, followed by the trailer. The pieces are public so that the
// self-unlock builder writes its bodies with the same code:
//
//   LockFormat format = lockFormatFrom(context.settings());   // may raise
//   LockedBodyWriter body(source, format, password, context.settings(), progress);
//   body.prepare();                       // "Compressing...", then "Encrypting..."
//   ... create the output, write what goes before the body ...
//   std::int64_t size = body.writeBody(output.stream());
//   appendTrailer(output.stream(), makeTrailer(KindSelfUnlocking, format, password, source), size);
//   ... commit the output ...
//   body.removeTemporary();               // "delete Tempfile..."

#include "core/config/SysConfig.h"
#include "core/io/FileStream.h"
#include "core/io/ProgressState.h"
#include "core/locked/Batch.h"
#include "core/locked/LockedFileTrailer.h"

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kelvora::locked {

// Encryption 0, 1 or 2 (Kelvora 2, see StrongLocked.h), Compression 0 to 3,
// read from the settings as whole numbers.
struct LockFormat {
    int encryption = 1;
    int compression = 0;
};

// Raises EConvertError for a setting that is not a number, ESettingError for
// a number outside 0..2 (Encryption) or 0..3 (Compression).
LockFormat lockFormatFrom(const config::TSysConfigRec& settings);

// The trailer of a new file of `kind` ("F" or "E"): the password's verifier,
// the format's digits, the magic, and the source's name (cut to 255 bytes).
// BodySize is left 0; appendTrailer sets it.
LockedFileTrailer makeTrailer(std::string_view kind, const LockFormat& format, std::string_view password,
                              const std::filesystem::path& source);
// The read and write bits of a new output of `source`: all of them (less the
// umask) for an encrypted body; a plain body, readable without the password,
// is never more readable than its source.
mode_t lockedOutputMode(const LockFormat& format, const std::filesystem::path& source);

// Sets trailer.BodySize to bodySize and writes the 325 bytes at the end of out.
void appendTrailer(Stream& out, LockedFileTrailer trailer, std::int64_t bodySize);

// The body of one file, in the steps "Compressing...", "Encrypting..." and
// "delete Tempfile...". Compression and encryption run in one pass with no
// intermediate file. The source is only ever opened for reading.
class LockedBodyWriter {
public:
    LockedBodyWriter(std::filesystem::path source, LockFormat format, std::string password,
                     const config::TSysConfigRec& settings, ProgressState& progress);
    ~LockedBodyWriter();
    LockedBodyWriter(const LockedBodyWriter&) = delete;
    LockedBodyWriter& operator=(const LockedBodyWriter&) = delete;

    // "Compressing..." (or "Encrypting..." at Compression 0).
    void prepare();
    // Writes the body at out's position (which must be seekable: the
    // payload's count is written last): the source compressed and/or
    // encrypted (128-bit key), or copied. Returns the body's size.
    std::int64_t writeBody(Stream& out);
    // The same from a source the caller has opened (at its start).
    std::int64_t writeBody(FileStream& input, Stream& out);
    // "delete Tempfile...": kept as the step the user sees; there is no
    // temporary file any more.
    void removeTemporary();

private:
    std::filesystem::path source_;
    LockFormat format_;
    std::string password_;
    const config::TSysConfigRec& settings_;
    ProgressState& progress_;
};

// The V1.1 body of `input` (from its position to its end) at out's position:
// compressed and/or encrypted (128-bit key) as `format` says, or copied.
// An input of Stream::UnknownSize (a pipe, a folder's archive) is read to
// its end. Returns the body's size; out must be seekable.
std::int64_t writeLockedBody(Stream& input, Stream& out, const LockFormat& format, std::string_view password,
                             ProgressState& progress);

// The per-file worker of a lock batch: P becomes "P without extension.kvr"
// beside it, written whole or not at all. Folders take lockWorkerFor
// (FolderLocked.h).
void LockWorker(const std::filesystem::path& file, BatchContext& context);

// Locks the content of `input`, read to its end (standard input), into the
// locked file `output` as the settings say, stored under `storedName`. The
// batch's current file stands for the input in messages.
void lockStream(Stream& input, const std::filesystem::path& output, const std::string& storedName,
                BatchContext& context);

}  // namespace kelvora::locked
