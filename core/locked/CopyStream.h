#pragma once

#include "core/crypto/ProgressState.h"
#include "core/io/Stream.h"

#include <cstdint>

namespace kelvora::locked {

// Copies count bytes from source's position to dest's position in 1 MiB
// pieces. A plain copy shows no progress, but it honours Cancel after every
// piece (EAESExitError), so a large stored file can still be stopped.
// EReadError when source ends early.
void copyBytes(Stream& source, Stream& dest, std::int64_t count, const crypto::ProgressState& progress);

}  // namespace kelvora::locked
