#pragma once

// Shared by the kill -9 and full-disk tests: a sandbox of folders for one
// scenario, a way to start the real programs in it, and key box fixtures
// checked through the library.

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvora::testing {

// A root folder holding work/ (the sources and outputs), home/ (KELVORA_HOME,
// with a Kelvora.ini whose TempFilePath is setting-tmp/), tmp/ (TMPDIR),
// setting-tmp/, target/ (where a .run restores) and secrets/ (password files).
class FaultSandbox {
public:
    FaultSandbox();
    ~FaultSandbox();
    FaultSandbox(const FaultSandbox&) = delete;
    FaultSandbox& operator=(const FaultSandbox&) = delete;

    std::filesystem::path root, work, home, tmp, settingTmp, target, secrets;

    // A password file holding the password and a line end.
    std::string passwordFile(const std::string& password) const;

    // Starts `program` (kelvora-cli when empty) with the arguments in work/,
    // output to files under the root, stdin from /dev/null.
    pid_t start(const std::vector<std::string>& args, const std::string& program = {}) const;
    struct Result {
        int exitCode = -1;  // 128 + signal when it died of one
        std::string err;
    };
    Result finish(pid_t child) const;
    Result run(const std::vector<std::string>& args, const std::string& program = {}) const;

private:
    TempDir scratch_;  // the root, removed with everything in it
};

// Key box fixtures: a box of `count` notes under `password`, written through
// the library's records, and a check of one against its expected notes.
using Notes = std::map<std::string, std::string>;
Notes makeNotes(std::size_t count);
void writeKeyBox(const std::filesystem::path& path, const std::string& password, const Notes& notes);
// The notes of the box when `password` opens it; throws when the box cannot
// be read at all.
bool keyBoxOpens(const std::filesystem::path& path, const std::string& password, Notes* notes);

}  // namespace kelvora::testing
