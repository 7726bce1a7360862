#pragma once

// Shared by the kill -9 and full-disk tests: a sandbox of folders for one
// scenario, in which the real programs run, and key box fixtures checked
// through the library.

#include "tests/support/CliSandbox.h"
#include "tests/support/Files.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::testing {

// The command-line sandbox (work/, home/ as KELVORA_HOME, tmp/ as TMPDIR),
// with a Kelvora.ini in home/ whose TempFilePath is setting-tmp/, and a
// target/ folder where a .run restores.
class FaultSandbox : public CliSandbox {
public:
    FaultSandbox();

    const std::filesystem::path& settingTmp() const { return settingTmp_; }
    const std::filesystem::path& target() const { return target_; }

    // A password file holding the password and a line end.
    std::string passwordLineFile(const std::string& password) const;

    // Runs `program` (kelvora-cli when empty) to its end the way start()
    // runs it.
    CliRun runToEnd(const std::vector<std::string>& args, const std::filesystem::path& program = {}) const;

private:
    std::filesystem::path settingTmp_, target_;
};

// A FUSE mount (bindfs) of `source` over `target` while it lives: a file
// system without O_TMPFILE, as vfat, exFAT, NFS and SMB are. Needs root (or
// the fuse group) and /dev/fuse; mounted() says whether it worked.
class FuseBindMount {
public:
    FuseBindMount(const std::filesystem::path& source, const std::filesystem::path& target);
    ~FuseBindMount();
    FuseBindMount(const FuseBindMount&) = delete;
    FuseBindMount& operator=(const FuseBindMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::filesystem::path target_;
    bool mounted_ = false;
    std::string why_;
};

// One persistent Wine server for a test's runs of the Windows program
// (`wineserver -p` with `environment`), stopped when it goes.
class WineServer {
public:
    WineServer(std::string program, std::vector<std::pair<std::string, std::string>> environment);
    ~WineServer();
    WineServer(const WineServer&) = delete;
    WineServer& operator=(const WineServer&) = delete;

    // After a kill: waits (a few seconds at most) until the server has
    // deleted what the killed program had marked for deletion, Wine's
    // temporary "kvr*.tmp" files in `folder`.
    void settle(const std::filesystem::path& folder) const;

private:
    void run(const std::vector<std::string>& args) const;

    std::string program_;
    std::vector<std::pair<std::string, std::string>> environment_;
};

// Key box fixtures: a box of `count` notes under `password`, written through
// the library's records, and a check of one against its expected notes.
// Record by record rather than through makeKeyBox (tests/support/KeyBoxes.h):
// KeyBox looks each name up from the start, too slow for boxes of thousands.
using Notes = std::map<std::string, std::string>;
Notes makeNotes(std::size_t count);
void writeKeyBox(const std::filesystem::path& path, const std::string& password, const Notes& notes);
// The notes of the box when `password` opens it; throws when the box cannot
// be read at all.
bool keyBoxOpens(const std::filesystem::path& path, const std::string& password, Notes* notes);
// The same for a strong key box, written at the cheapest Argon2id costs so
// that its key derivation takes next to no time.
void writeStrongKeyBox(const std::filesystem::path& path, const std::string& password, const Notes& notes);
bool strongKeyBoxOpens(const std::filesystem::path& path, const std::string& password, Notes* notes);

}  // namespace kelvora::testing
