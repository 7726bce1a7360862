#include "selfunlock/builder/SelfUnlockBuilder.h"

#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/locked/LockWorker.h"
#include "core/locked/PathRules.h"
#include "selfunlock/builder/ProgramResources.h"

#include <sys/stat.h>
#include <cstdio>
#include <cstring>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;

// The process's umask, read without changing it: umask(2) can only be read
// by setting it, which would race with files other threads create meanwhile.
mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    return 022;
}

// A program is executable by whoever may read it, as a compiler's output is.
void makeExecutable(const fs::path& program) {
    if (::chmod(program.c_str(), 0755 & ~currentUmask()) != 0) {
        throw EWriteError("Cannot make \"" + program.string() + "\" executable. " + std::strerror(errno) + ".");
    }
}

}  // namespace

fs::path selfUnlockOutputPath(const fs::path& source, StubTarget target) {
    return fs::path(locked::withoutExtension(source.string()) + (target == StubTarget::Windows ? ".exe" : ".run"));
}

StubTarget stubTargetFrom(const config::TSysConfigRec& settings) {
    return settings.SelfUnlockTarget == "windows" ? StubTarget::Windows : StubTarget::Linux;
}

void SelfUnlockWorker(const fs::path& file, locked::BatchContext& context) {
    crypto::ProgressState& progress = context.progress();
    const locked::LockFormat format = locked::lockFormatFrom(context.settings());
    const StubTarget target = stubTargetFrom(context.settings());
    const std::optional<std::span<const std::uint8_t>> stub = stubProgram(target);
    if (!stub) throw Exception("This Kelvora was built without the Windows self-unlocking program.");
    const std::optional<locked::OutputPlan> plan = context.planOutput(file, selfUnlockOutputPath(file, target));
    if (!plan) return;

    locked::LockedBodyWriter body(file, format, context.BatchPassword(), context.settings(), progress);
    body.prepare();
    FileOutput output(plan->target);
    output.stream().writeExact(*stub);
    const std::int64_t bodySize = body.writeBody(output.stream());
    locked::appendTrailer(output.stream(),
                          locked::makeTrailer(locked::KindSelfUnlocking, format, context.BatchPassword(), file),
                          bodySize);
    const fs::path written = context.commitOutput(output, *plan);
    makeExecutable(written);
    body.removeTemporary();
}

}  // namespace kelvora::selfunlock
