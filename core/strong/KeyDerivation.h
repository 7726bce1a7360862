#pragma once

// Argon2id where the user can walk away from it. A crafted header may ask
// for gigabytes and dozens of passes: a cost beyond what this machine can
// hold is refused before anything starts, and Cancel returns at once. On
// Linux the derivation runs in a child process that Cancel kills (its memory
// goes with it); on Windows on a thread of its own, whose result Cancel
// drops (KeyDerivationWin32.cpp).
//
//   runArgon2id(backend, out, password, salt, {memoryKiB, passes}, progress);
//   // EAESExitError within 0.1 s of progress.requestCancel()
//   // EKdfTooCostly when memoryKiB is more than half the physical memory

#include "core/io/Errors.h"
#include "core/io/ProgressState.h"
#include "core/strong/Backend.h"

#include <cstdint>
#include <span>
#include <string>

namespace kelvora::strong {

struct KdfCost {
    std::uint32_t memoryKiB = 0;
    std::uint32_t passes = 0;
};

// A header asks for more memory than this machine should give a key
// derivation. The message names the cost.
class EKdfTooCostly : public Exception {
public:
    using Exception::Exception;
};

// The most memory a derivation may take: half the physical memory, or half
// the memory limit of this process's control group when that is lower.
std::uint64_t affordableKdfMemoryKiB() noexcept;

// Raises EKdfTooCostly when the cost asks for more than `affordableKiB`.
void checkKdfCost(KdfCost cost, std::uint64_t affordableKiB);

// Fills `out` with backend.argon2id(...), watching progress's cancel flag.
// EAESExitError on cancel, EKdfTooCostly beyond affordableKdfMemoryKiB(),
// and the backend's own failure (not enough memory) as an Exception.
void runArgon2id(const Backend& backend, std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                 std::span<const std::uint8_t, SaltSize> salt, KdfCost cost, const ProgressState& progress);

}  // namespace kelvora::strong
