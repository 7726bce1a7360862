#pragma once

// Shared pieces of the self-unlock tests: a scratch folder per test, programs
// built through the real batch runner, and runs of the built programs as
// separate processes.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::testing {

struct ProgramRun {
    int exitCode = -1;  // 128 + signal when the child died of a signal
    std::string out;
    std::string err;
};

// Runs `program` with the arguments in its own session (no controlling
// terminal, so the dialogue cannot open /dev/tty), stdin fed from
// `stdinText`, and waits for it.
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::string& stdinText = {});

// Starts `program` without waiting, output into files in `outputFolder`.
pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& outputFolder);
// Waits for a child started by startProgram; the exit code as runProgram gives it.
int waitProgram(pid_t child);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
// Deterministic bytes: text-like runs mixed with noise, so that compression
// has work to do and every byte value occurs.
std::string sampleContent(std::size_t size, std::uint32_t seed = 1);
// The names in a folder, sorted.
std::vector<std::string> listing(const std::filesystem::path& folder);

// The stub program as built (the file the resource was made from).
std::filesystem::path builtStubPath();

// A fresh folder removed at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct BuildSettings {
    int encryption = 1;
    int compression = 0;
    std::filesystem::path tempFolder;  // the settings' TempFilePath
};

// Builds the self-unlocking program of `source` through the batch runner and
// returns its path; fails the test (and returns nullopt) when the batch does
// not finish.
std::optional<std::filesystem::path> buildProgram(const std::filesystem::path& source, const std::string& password,
                                                  const BuildSettings& settings);

}  // namespace kelvora::testing
