#pragma once

// The password, salt and cost of every Kelvora 2 seed of the strong_file
// target (tests/fuzz/corpus/strong_file), shared by the target and the
// program that writes the seeds. The cost is the least a header may ask
// for (8 KiB, one pass), so the target's one derivation of each output
// length takes a moment, and every input with these three finds its password
// key remembered instead of running Argon2id again.

#include "core/strong/KeyWrap.h"
#include "core/strong/StrongFormat.h"

#include <cstdint>
#include <string_view>

namespace kelvora::fuzzing {

inline constexpr std::string_view StrongPassword = "fuzz";
inline constexpr strong::Salt StrongSalt = {'f', 'u', 'z', 'z', ' ', 's', 'e', 'e',
                                            'd', 's', ' ', 's', 'a', 'l', 't', '!'};
inline constexpr strong::KdfParams StrongCost{strong::KdfLimits::MinMemoryKiB, strong::KdfLimits::MinPasses};
// The smallest chunks, so that a seed of a few kilobytes has several.
inline constexpr std::uint32_t StrongChunkSize = strong::MinChunkSize;

}  // namespace kelvora::fuzzing
