#pragma once

// Making self-unlocking programs: for each file, the stub program (the
// resource "exefile"/"UnlockSelf" built into Kelvora) followed by the body of
// a locked file and a trailer of kind "E". The program is written beside its
// source as "source without its extension" + ".run", executable (0755 less
// the umask), whole or not at all; the source is only read.
//
// Front ends run SelfUnlockWorker on the shared batch runner exactly like
// the lock command; the settings' SelfUnlockTarget picks the stub:
//
//   auto& runner = locked::BatchRunner::global();
//   if (runner.busy()) return;                      // one batch at a time
//   locked::BatchJob job;
//   job.WorkList = paths;                           // files only, in order
//   job.BatchPassword = password;                   // within its format's password rule
//   job.settings = config::SysConfig;               // also SelfUnlockTarget
//   job.worker = selfunlock::SelfUnlockWorker;
//   job.callbacks.onConflict = ...;                 // "report.run" exists already
//   runner.start(std::move(job));
//   ... poll ProgressState ("Compressing...", "Encrypting...",
//       "delete Tempfile..."); when runner.finished(): runner.collect()
//
// BatchResult::outputs lists the programs written.

#include "core/config/SysConfig.h"
#include "core/locked/Batch.h"
#include "selfunlock/builder/ProgramResources.h"

#include <filesystem>

namespace kelvora::selfunlock {

// The program beside source: source without its extension + ".run" (Linux)
// or ".exe" (Windows), for example /d/plan.doc -> /d/plan.run,
// /d/backup.tar.gz -> /d/backup.tar.run, /d/README -> /d/README.run.
std::filesystem::path selfUnlockOutputPath(const std::filesystem::path& source, StubTarget target = StubTarget::Linux);
// The program of a folder: the folder's whole name + ".run" or ".exe"
// (/d/my.photos -> /d/my.photos.run).
std::filesystem::path folderProgramPath(const std::filesystem::path& folder, StubTarget target = StubTarget::Linux);
// The target named by the "SelfUnlockTarget" setting ("windows" or else Linux).
StubTarget stubTargetFrom(const config::TSysConfigRec& settings);

// The per-file worker of a self-unlock batch. Raises what the lock worker
// raises: EOutputIsSource when the source is itself a ".run" file (the file
// being read is never written over), the settings' and streams' errors, and
// EAESExitError on cancel; the partial program and the temporary file are
// then removed.
void SelfUnlockWorker(const std::filesystem::path& file, locked::BatchContext& context);
// The worker for a folder in a self-unlock batch (see locked::withFolders):
// one program that restores the whole tree, named folderProgramPath().
void SelfUnlockFolderWorker(const std::filesystem::path& folder, locked::BatchContext& context);

}  // namespace kelvora::selfunlock
