#include "selfunlock/builder/SelfUnlockBuilder.h"

#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/locked/LockWorker.h"
#include "core/locked/PathRules.h"
#include "selfunlock/builder/ProgramResources.h"

#include <sys/stat.h>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;

// A program is executable by whoever may read it, as a compiler's output is;
// nobody but its owner may change it.
mode_t programMode(const locked::LockFormat& format, const fs::path& source) {
    const mode_t readable = locked::lockedOutputMode(format, source) & 0755;
    return readable | ((readable & 0444) >> 2);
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
    FileOutput output(plan->target, {.permissions = programMode(format, file)});
    output.stream().writeExact(*stub);
    const std::int64_t bodySize = body.writeBody(output.stream());
    locked::appendTrailer(output.stream(),
                          locked::makeTrailer(locked::KindSelfUnlocking, format, context.BatchPassword(), file),
                          bodySize);
    context.commitOutput(output, *plan);
    body.removeTemporary();
}

}  // namespace kelvora::selfunlock
