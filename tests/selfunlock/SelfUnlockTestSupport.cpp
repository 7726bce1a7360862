#include "SelfUnlockTestSupport.h"

#include "core/locked/Batch.h"
#include "selfunlock/builder/SelfUnlockBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/support/ChildProcess.h"

namespace kelvora::testing {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void execProgram(const fs::path& program, const std::vector<std::string>& args) {
    ::setsid();
    std::vector<std::string> copies;
    copies.push_back(program.string());
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

ProgramRun runProgram(const fs::path& program, const std::vector<std::string>& args, const std::string& stdinText) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        const int stdinFd = ::fcntl(in[0], F_DUPFD, 10);
        const int stdoutFd = ::fcntl(out[1], F_DUPFD, 10);
        const int stderrFd = ::fcntl(err[1], F_DUPFD, 10);
        for (int original : {in[0], out[1], err[1]})
            ::close(original);
        moveFd(stdinFd, 0);
        moveFd(stdoutFd, 1);
        moveFd(stderrFd, 2);
        execProgram(program, args);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Small inputs only: they fit the pipe, so this write never blocks.
    (void)!::write(in[1], stdinText.data(), stdinText.size());
    ::close(in[1]);
    ProgramRun result;
    drain(out[0], err[0], result.out, result.err);
    result.exitCode = waitProgram(child);
    return result;
}

pid_t startProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& outputFolder) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int nullIn = ::open("/dev/null", O_RDONLY);
        const int outFd = ::open((outputFolder / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open((outputFolder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        moveFd(nullIn, 0);
        moveFd(outFd, 1);
        moveFd(errFd, 2);
        execProgram(program, args);
    }
    return child;
}

int waitProgram(pid_t child) {
    return waitExit(child);
}

std::string readBytes(const fs::path& path) {
    // One bulk read: the programs are megabytes, and a character iterator is
    // slow in the sanitizer build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string sampleContent(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size);
    static const std::string words[] = {"lorem ", "ipsum ", "kelvora ", "locked ", "file\n", "body "};
    while (text.size() < size) {
        if (random() % 4 == 0) {
            for (int i = 0; i < 16 && text.size() < size; ++i)
                text.push_back(static_cast<char>(random() & 0xFF));
        } else {
            text += words[random() % std::size(words)];
        }
    }
    text.resize(size);
    return text;
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path builtStubPath() {
    return KELVORA_STUB_PATH;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelvora-selfunlock-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::optional<fs::path> buildProgram(const fs::path& source, const std::string& password,
                                     const BuildSettings& settings) {
    locked::BatchJob job;
    job.WorkList = {source};
    job.BatchPassword = password;
    job.settings.Encryption = std::to_string(settings.encryption);
    job.settings.Compression = std::to_string(settings.compression);
    job.settings.TempFilePath =
        settings.tempFolder.empty() ? source.parent_path().string() : settings.tempFolder.string();
    job.worker = selfunlock::SelfUnlockWorker;
    job.callbacks.onConflict = [](const locked::OutputConflict&) { return locked::ConflictDecision::Overwrite; };
    const locked::BatchResult result = locked::BatchRunner::run(job);
    EXPECT_EQ(result.outcome, locked::BatchResult::Outcome::Finished) << result.message;
    if (result.outcome != locked::BatchResult::Outcome::Finished || result.outputs.size() != 1) return std::nullopt;
    return result.outputs.front();
}

}  // namespace kelvora::testing
