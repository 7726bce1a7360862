#include "core/strong/KeyDerivation.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/SmallFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// On Linux the derivation runs in a child process: Cancel kills it, and its
// memory goes back to the system with it.

namespace kelvora::strong {
namespace {

// How often the parent looks at the cancel flag while the child works.
constexpr int PollMilliseconds = 50;

// The child's answer on the pipe: one status byte, then the key bytes
// (Ok) or the failure's message (Failed).
constexpr char Ok = 0;
constexpr char Failed = 1;

void writeAll(int fd, const void* data, std::size_t size) noexcept {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] [[maybe_unused]] void deriveInChild(int answer, const Backend& backend, std::span<std::uint8_t> out,
                                                 std::span<const std::uint8_t> password,
                                                 std::span<const std::uint8_t, SaltSize> salt, KdfCost cost) {
    // The child ends with its parent (a kill -9 of Kelvora must not leave a
    // derivation running), holds none of the parent's files (their locks
    // stay the parent's alone) and takes Ctrl-C like any program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        ::signal(signalNumber, SIG_DFL);
    if (answer > 0) ::close_range(0, static_cast<unsigned>(answer) - 1, 0);
    ::close_range(static_cast<unsigned>(answer) + 1, ~0U, 0);
    try {
        backend.argon2id(out, password, salt, cost.memoryKiB, cost.passes);
        std::vector<char> message(1 + out.size(), Ok);
        std::copy(out.begin(), out.end(), message.begin() + 1);
        writeAll(answer, message.data(), message.size());
        crypto::secureWipe(message.data(), message.size());
    } catch (const std::exception& error) {
        const std::string message = Failed + std::string(error.what());
        writeAll(answer, message.data(), message.size());
    }
    ::_exit(0);
}

// Reads the child's answer, or kills the child when cancel is asked first.
[[maybe_unused]] std::string awaitAnswer(pid_t child, int answer, const ProgressState& progress) {
    std::string received;
    char buffer[512];
    for (;;) {
        if (progress.cancelRequested()) {
            ::kill(child, SIGKILL);
            break;
        }
        pollfd fd{answer, POLLIN, 0};
        const int ready = ::poll(&fd, 1, PollMilliseconds);
        if (ready <= 0) continue;  // a timeout or a signal: look at the flag again
        const ssize_t n = ::read(answer, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    crypto::secureWipe(buffer, sizeof buffer);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return received;
}

}  // namespace

std::uint64_t affordableKdfMemoryKiB() noexcept {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::uint64_t bytes = pages > 0 && pageSize > 0
                              ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                              : UINT64_MAX;
    // A container's limit (cgroup v2): "max" when there is none.
    std::string limit;
    if (readSmallFile("/sys/fs/cgroup/memory.max", 64, limit).status == SmallFile::Read) {
        const std::uint64_t cgroupBytes = std::strtoull(limit.c_str(), nullptr, 10);
        if (cgroupBytes > 0) bytes = std::min(bytes, cgroupBytes);
    }
    return bytes / 1024 / 2;
}

#if defined(__SANITIZE_THREAD__)
#define KELVORA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVORA_THREAD_SANITIZER 1
#endif
#endif

#ifdef KELVORA_THREAD_SANITIZER
// ThreadSanitizer's runtime cannot be forked while other threads run: the
// child may spin for ever on a lock of its allocator that another thread
// held at the fork. Its builds derive on a thread of their own instead,
// which a cancel walks away from (the thread then drops its result).
namespace {

struct ThreadDerivation {
    std::vector<std::uint8_t> password;
    std::array<std::uint8_t, SaltSize> salt{};
    std::vector<std::uint8_t> key;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::string failure;

    ~ThreadDerivation() {
        crypto::secureWipe(password.data(), password.size());
        crypto::secureWipe(key.data(), key.size());
    }
};

}  // namespace

void runArgon2id(const Backend& backend, std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                 std::span<const std::uint8_t, SaltSize> salt, KdfCost cost, const ProgressState& progress) {
    checkKdfCost(cost, affordableKdfMemoryKiB());
    if (progress.cancelRequested()) throw EAESExitError();
    auto job = std::make_shared<ThreadDerivation>();
    job->password.assign(password.begin(), password.end());
    std::copy(salt.begin(), salt.end(), job->salt.begin());
    job->key.resize(out.size());
    std::thread([job, &backend, cost] {
        std::string failure;
        try {
            backend.argon2id(job->key, job->password, job->salt, cost.memoryKiB, cost.passes);
        } catch (const std::exception& error) {
            failure = error.what();
            if (failure.empty()) failure = "The key derivation (Argon2id) failed.";
        }
        const std::lock_guard lock(job->mutex);
        job->failure = failure;
        job->done = true;
        job->ended.notify_all();
    }).detach();
    std::unique_lock lock(job->mutex);
    while (!job->ended.wait_for(lock, std::chrono::milliseconds(PollMilliseconds), [&job] { return job->done; })) {
        if (progress.cancelRequested()) throw EAESExitError();
    }
    if (!job->failure.empty()) throw Exception(job->failure);
    std::copy(job->key.begin(), job->key.end(), out.begin());
}

#else

void runArgon2id(const Backend& backend, std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                 std::span<const std::uint8_t, SaltSize> salt, KdfCost cost, const ProgressState& progress) {
    checkKdfCost(cost, affordableKdfMemoryKiB());
    if (progress.cancelRequested()) throw EAESExitError();

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw Exception("The key derivation could not start: no pipe.");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw Exception("The key derivation could not start: no process.");
    }
    if (child == 0) deriveInChild(pipeEnds[1], backend, out, password, salt, cost);
    ::close(pipeEnds[1]);
    std::string answer = awaitAnswer(child, pipeEnds[0], progress);
    ::close(pipeEnds[0]);

    const bool complete = answer.size() == 1 + out.size() && answer[0] == Ok;
    if (complete) std::copy(answer.begin() + 1, answer.end(), out.begin());
    const std::string failure = !answer.empty() && answer[0] == Failed ? answer.substr(1) : std::string();
    crypto::secureWipe(answer.data(), answer.size());
    if (complete) return;
    if (progress.cancelRequested()) throw EAESExitError();
    throw Exception(!failure.empty() ? failure : "The key derivation (Argon2id) ended without a result.");
}

#endif

}  // namespace kelvora::strong
