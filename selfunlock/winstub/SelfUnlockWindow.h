#pragma once

#include "core/io/ProgressState.h"
#include "selfunlock/stub/CarriedFile.h"

#include <filesystem>
#include <optional>

namespace kelvora::selfunlock {

// The self-unlocking program's window on Windows, TfrmSelfUnlock: the caption
// "report.exe -Self Unlock", "Input Password:" (at most 16 characters, shown
// as "*"), "Select a Directory:" with "Browse..." (the system's folder
// picker), and "Unlock" centred below them. Unlock checks the password first
// (a wrong one creates no folder), then makes the folder, asks before an
// existing file is replaced, and restores on a worker thread while a progress
// window with the step text, a bar and "Cancel" covers the form. The result
// is shown in a message box; the window stays open for another run.
// A Kelvora 2 body takes passwords of up to 1024 bytes; its check derives
// the key on the worker under the progress window ("Deriving the key...",
// Cancel ends it at once), and as its name is known only then, a file met
// under that name is kept and the restored one saved beside it.
// `folder` (from --to) replaces the program's own folder as the one offered.
// Returns the exit code: 0 when the last run restored the file; NoWindow
// when no window could be opened (no display), before anything was asked.
inline constexpr int NoWindow = -1;
int runSelfUnlockWindow(const std::filesystem::path& program, const std::optional<CarriedFile>& carried,
                        const std::optional<std::filesystem::path>& folder, ProgressState& progress);

}  // namespace kelvora::selfunlock
