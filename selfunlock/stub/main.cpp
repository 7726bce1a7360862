// The self-unlocking program: restores the file carried at the end of its
// own file after asking for the password and a folder.

#include "core/io/ProcessSafety.h"
#include "core/io/ProgressState.h"
#include "core/terminal/CancelSignal.h"
#include "core/terminal/Terminal.h"
#include "selfunlock/stub/StubOptions.h"
#include "selfunlock/stub/TfrmSelfUnlock.h"

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kelvora::selfunlock;
using kelvora::terminal::writeText;

// The running program's own file. /proc names it exactly; where /proc is not
// mounted (a bare chroot, a minimal container) the program was started by a
// path or found on PATH.
fs::path ownProgramPath(const char* argv0) {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (!error) return path;
    const std::string name = argv0 ? argv0 : "";
    if (name.find('/') == std::string::npos) {
        const char* searchPath = std::getenv("PATH");
        std::string_view dirs = searchPath ? searchPath : "";
        while (!dirs.empty()) {
            const std::size_t colon = dirs.find(':');
            const fs::path candidate = fs::path(std::string(dirs.substr(0, colon))) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return fs::absolute(candidate, error);
            if (colon == std::string_view::npos) break;
            dirs.remove_prefix(colon + 1);
        }
    }
    return fs::absolute(name, error);
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int main(int argc, char** argv) {
    kelvora::disableCoreDumps();
    // A closed output must not kill a restore half way: writes just fail.
    std::signal(SIGPIPE, SIG_IGN);
    const fs::path program = ownProgramPath(argc > 0 ? argv[0] : nullptr);
    const std::string name = program.filename().string();

    StubOptions options;
    try {
        options = parseStubOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const UsageError& error) {
        writeText(STDERR_FILENO, name + ": " + error.message + "\nTry '" + name + " --help'.\n");
        return ExitUsage;
    }
    if (options.help) {
        writeText(STDOUT_FILENO, stubUsage(name));
        return ExitRestored;
    }

    auto& progress = kelvora::ProgressState::global();
    const kelvora::terminal::CancelSignal cancelSignal(progress);
    TfrmSelfUnlock form(std::move(options), program, newFileMode(), progress);
    return form.run();
}
