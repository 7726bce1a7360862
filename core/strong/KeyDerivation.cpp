#include "core/strong/KeyDerivation.h"

#include <string>

// The part of the key derivation both systems share; each system's own way
// of running it, and of telling how much memory the machine has, is in
// KeyDerivationPosix.cpp and KeyDerivationWin32.cpp.

namespace kelvora::strong {

void checkKdfCost(KdfCost cost, std::uint64_t affordableKiB) {
    if (cost.memoryKiB <= affordableKiB) return;
    throw EKdfTooCostly("its key derivation asks for " + std::to_string(cost.memoryKiB / 1024) + " MiB of memory (" +
                        std::to_string(cost.passes) + " passes), more than the " +
                        std::to_string(affordableKiB / 1024) + " MiB this machine can spare (half of its memory)");
}

}  // namespace kelvora::strong
