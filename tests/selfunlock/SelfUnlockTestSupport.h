#pragma once

// Shared pieces of the self-unlock tests: programs built through the real
// batch runner, and runs of the built programs as separate processes (the
// runner itself is tests/support/Program.h).

#include "core/locked/Batch.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::testing {

// Starts `program` without waiting, output into "stdout" and "stderr" in
// `outputFolder`; waitExit collects it.
pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& outputFolder);

// The stub program as built (the file the resource was made from).
std::filesystem::path builtStubPath();

// A fresh folder removed at the end of the test.
using ScratchFolder = TempDir;

struct BuildSettings {
    int encryption = 1;
    int compression = 0;
    std::filesystem::path tempFolder;  // the settings' TempFilePath; empty: the source's folder
};

// A batch of the one file `source` through the self-unlock worker, which
// overwrites an existing program unless the test answers otherwise.
locked::BatchJob selfUnlockJob(const std::filesystem::path& source, const std::string& password,
                               const BuildSettings& settings);

// Builds the self-unlocking program of `source` through the batch runner and
// returns its path; fails the test (and returns nullopt) when the batch does
// not finish.
std::optional<std::filesystem::path> buildProgram(const std::filesystem::path& source, const std::string& password,
                                                  const BuildSettings& settings);

}  // namespace kelvora::testing
