#pragma once

#include "core/crypto/ProgressState.h"

#include <sys/types.h>
#include <filesystem>
#include <string>

namespace kelvora::selfunlock {

// What the dialogue hands to the worker; set before the worker starts and
// only read by it.
struct RestoreJob {
    std::filesystem::path program;  // the running program's own file
    std::filesystem::path folder;   // the target folder; it exists
    std::string password;
    // 0666 less the umask; the restored file gets these permissions less
    // what the program's own file withholds.
    mode_t fileMode = 0644;
};

struct RestoreResult {
    enum class Outcome { Restored, Failed, Cancelled };
    Outcome outcome = Outcome::Failed;
    std::filesystem::path output;  // the restored file, or where it would have gone
    std::string reason;            // why it failed
};

// The restored file's path: the target folder, the program's own name
// without its extension, and the extension of the carried file's name. The
// program report.run carrying plan.doc restores report.doc; renamed to
// notes.run it restores notes.doc.
std::filesystem::path restoredPath(const std::filesystem::path& program, const std::filesystem::path& folder,
                                   const std::string& carriedName);

// Restores the carried file into job.folder. The content goes through
// unnamed files in the target folder itself (FileOutput, scratchFile) and
// appears under its name only when complete; on a failure, a cancel or a
// kill nothing is left behind. It never replaces
// the program's own file. Reports "Decrypting...", "Decompressing..." and
// "delete Tempfile..." and the stages' counters through `progress`, whose
// cancel flag stops it; State ends at 9 (restored) or -1.
RestoreResult RestoreWorker(const RestoreJob& job, crypto::ProgressState& progress);

}  // namespace kelvora::selfunlock
