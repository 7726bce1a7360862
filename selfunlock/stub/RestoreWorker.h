#pragma once

#include "core/crypto/Secret.h"
#include "core/io/ProgressState.h"

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::selfunlock {

// What to do when a file of the output name exists already. The dialogues
// ask the user before the restore starts; scripts say it with --overwrite.
enum class ExistingFile {
    Refuse,    // fail, leave the existing file as it is
    Replace,   // write over it
    KeepBoth,  // restore as "name (2).ext" (the next free number)
};

// What the dialogue hands to the worker; set before the worker starts and
// only read by it.
struct RestoreJob {
    std::filesystem::path program;  // the running program's own file
    std::filesystem::path folder;   // the target folder; it exists
    crypto::Secret password;
    // 0666 less the umask; the restored file gets these permissions less
    // what the program's own file withholds. POSIX only.
    mode_t fileMode = 0644;
    ExistingFile existing = ExistingFile::Refuse;
};

struct RestoreResult {
    enum class Outcome { Restored, Failed, Cancelled };
    Outcome outcome = Outcome::Failed;
    std::filesystem::path output;  // the restored file, or where it would have gone
    std::string reason;            // why it failed
    // Items of a restored folder left out on their way (a symbolic link
    // on Windows), one line each.
    std::vector<std::string> notes;
};

// The restored file's path: the target folder, the program's own name
// without its extension, and the extension of the carried file's name. The
// program report.run carrying plan.doc restores report.doc; renamed to
// notes.run it restores notes.doc.
std::filesystem::path restoredPath(const std::filesystem::path& program, const std::filesystem::path& folder,
                                   const std::string& carriedName);

// The folder restored when the carried content is a folder's archive: the
// target folder and the program's own name without its extension.
std::filesystem::path restoredFolderOf(const std::filesystem::path& program, const std::filesystem::path& folder,
                                       const std::string& carriedName);

// The path a restore of `program` into `folder` would write, read from the
// program's trailer; nullopt when the program carries no file or cannot be
// read. The dialogues use it to ask about an existing file before starting.
std::optional<std::filesystem::path> plannedOutput(const std::filesystem::path& program,
                                                   const std::filesystem::path& folder);

// Restores the carried file into job.folder, the one entry point for every
// body format a program may carry; a V1.1 body is decoded by the unlock
// batches' own pipeline (core/locked/LockedBody.h). The content is written
// through FileOutput (nameless, or a hidden temporary file, until complete);
// on a failure, a cancel or a kill nothing is left behind. It never replaces
// the program's own file, and an existing file only as job.existing says.
// Reports "Decrypting...", "Decompressing..." and "delete Tempfile..." and the
// stages' counters through `progress`, whose cancel flag stops it; State ends
// at 9 (restored) or -1.
RestoreResult RestoreWorker(const RestoreJob& job, ProgressState& progress);

}  // namespace kelvora::selfunlock
