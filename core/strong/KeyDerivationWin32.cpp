#include "core/strong/KeyDerivation.h"

#include "core/crypto/StreamCipher.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// On Windows the derivation runs on a thread of its own. Windows offers no
// safe way to stop a thread, so Cancel walks away from it: the caller
// returns at once, and the thread finishes on its own and drops its result
// (or is ended with the program, which is what a closed window does). The
// next derivation waits for one left running, so that no more than one
// holds its memory at a time.

namespace kelvora::strong {
namespace {

// How often the waiting caller looks at the cancel flag.
constexpr auto PollInterval = std::chrono::milliseconds(50);

// One derivation's inputs and answer, shared by the caller and the thread
// that computes it: whichever lets go last frees it, the secrets wiped.
struct Derivation {
    std::vector<std::uint8_t> password;
    std::array<std::uint8_t, SaltSize> salt{};
    std::vector<std::uint8_t> key;
    KdfCost cost;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::string failure;  // empty when `key` holds the result

    Derivation(std::span<const std::uint8_t> password, std::span<const std::uint8_t, SaltSize> salt,
               std::size_t keySize, KdfCost cost)
        : password(password.begin(), password.end()), key(keySize), cost(cost) {
        std::copy(salt.begin(), salt.end(), this->salt.begin());
    }
    ~Derivation() {
        crypto::secureWipe(password.data(), password.size());
        crypto::secureWipe(key.data(), key.size());
    }
    Derivation(const Derivation&) = delete;
    Derivation& operator=(const Derivation&) = delete;
};

// The derivation a cancel walked away from, while it may still be running.
std::mutex abandonedMutex;
std::shared_ptr<Derivation> abandoned;

// Waits until the derivation has ended: false when cancel is asked first.
bool awaitEnd(Derivation& derivation, const ProgressState& progress) {
    std::unique_lock lock(derivation.mutex);
    while (!derivation.done) {
        if (progress.cancelRequested()) return false;
        derivation.ended.wait_for(lock, PollInterval);
    }
    return true;
}

void derive(const std::shared_ptr<Derivation>& job, const Backend& backend) {
    std::string failure;
    try {
        backend.argon2id(job->key, job->password, job->salt, job->cost.memoryKiB, job->cost.passes);
    } catch (const std::exception& error) {
        failure = error.what();
        if (failure.empty()) failure = "The key derivation (Argon2id) failed.";
    }
    crypto::secureWipe(job->password.data(), job->password.size());
    const std::lock_guard lock(job->mutex);
    job->failure = std::move(failure);
    job->done = true;
    job->ended.notify_all();
}

}  // namespace

std::uint64_t affordableKdfMemoryKiB() noexcept {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    const std::uint64_t bytes = GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : UINT64_MAX;
    return bytes / 1024 / 2;
}

void runArgon2id(const Backend& backend, std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                 std::span<const std::uint8_t, SaltSize> salt, KdfCost cost, const ProgressState& progress) {
    checkKdfCost(cost, affordableKdfMemoryKiB());
    if (progress.cancelRequested()) throw EAESExitError();
    {
        std::unique_lock lock(abandonedMutex);
        if (abandoned) {
            const std::shared_ptr<Derivation> earlier = abandoned;
            lock.unlock();
            if (!awaitEnd(*earlier, progress)) throw EAESExitError();
            lock.lock();
            if (abandoned == earlier) abandoned.reset();
        }
    }

    auto job = std::make_shared<Derivation>(password, salt, out.size(), cost);
    try {
        std::thread(derive, job, std::cref(backend)).detach();
    } catch (const std::system_error&) {
        throw Exception("The key derivation could not start: no thread.");
    }
    if (!awaitEnd(*job, progress)) {
        const std::lock_guard lock(abandonedMutex);
        abandoned = job;
        throw EAESExitError();
    }
    if (!job->failure.empty()) throw Exception(job->failure);
    std::copy(job->key.begin(), job->key.end(), out.begin());
}

}  // namespace kelvora::strong
