/*
 * Builds self-unlocking programs for the tests and starts them as child processes. buildProgram
 * hands its arguments to selfUnlockJob, which makes a batch job of one source file, runs that job
 * through the batch runner and returns the path of the single output. A test can also take the job
 * itself and change its callbacks before running it.
 */
#include "SelfUnlockTestSupport.h"

#include "selfunlock/builder/SelfUnlockBuilder.h"

#include <gtest/gtest.h>

namespace kelvora::testing {

namespace fs = std::filesystem;

pid_t startProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& outputFolder) {
    return startProgram(ProgramSetup{program, args, {}, {}, {}}, outputFolder / "stdout", outputFolder / "stderr");
}

fs::path builtStubPath() {
    return KELVORA_STUB_PATH;
}

locked::BatchJob selfUnlockJob(const fs::path& source, const std::string& password, const BuildSettings& settings) {
    locked::BatchJob job;
    job.WorkList = {source};
    job.BatchPassword = password;
    job.settings.Encryption = std::to_string(settings.encryption);
    job.settings.Compression = std::to_string(settings.compression);
    job.settings.TempFilePath =
        settings.tempFolder.empty() ? source.parent_path().string() : settings.tempFolder.string();
    job.worker = selfunlock::SelfUnlockWorker;
    job.callbacks.onConflict = [](const locked::OutputConflict&) { return locked::ConflictDecision::Overwrite; };
    return job;
}

std::optional<fs::path> buildProgram(const fs::path& source, const std::string& password,
                                     const BuildSettings& settings) {
    const locked::BatchResult result = locked::BatchRunner::run(selfUnlockJob(source, password, settings));
    EXPECT_EQ(result.outcome, locked::BatchResult::Outcome::Finished) << result.message;
    // EXPECT_EQ records a failure without leaving the function, so this check is what stops a
    // missing output from being read. Callers must test the result before using it.
    if (result.outcome != locked::BatchResult::Outcome::Finished || result.outputs.size() != 1) return std::nullopt;
    return result.outputs.front();
}

}  // namespace kelvora::testing
