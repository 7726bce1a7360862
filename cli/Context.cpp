#include "cli/Context.h"

#include "core/config/SysConfig.h"
#include "core/io/Printable.h"

#include <unistd.h>

#include <cstdio>

namespace kelvora::cli {

namespace {

void writeLine(const std::string& line) {
    // One write per line, so that lines of the progress bar and of the
    // messages never interleave halfway. Messages carry names read from
    // files (stored names, key box names): shown escaped.
    std::string text = printable(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void Context::error(const std::string& message, const std::string& hint) const {
    writeLine(std::string(ProgramName) + ": error: " + message);
    if (!hint.empty()) writeLine("hint: " + hint);
}

void Context::warning(const std::string& message, const std::string& hint) const {
    writeLine(std::string(ProgramName) + ": warning: " + message);
    if (!hint.empty()) writeLine("hint: " + hint);
}

void Context::note(const std::string& message) const {
    writeLine(std::string(ProgramName) + ": " + message);
}

bool Context::stderrIsTerminal() const {
    return ::isatty(STDERR_FILENO) == 1;
}

void loadSettings(const Context& ctx) {
    config::SettingsWarnings warnings;
    config::LoadSysConfig(&warnings);
    for (const std::string& line : warnings)
        ctx.warning(line);
}

}  // namespace kelvora::cli
