#pragma once

// The body of a self-unlocking program in the Kelvora 2 format (Encryption
// 2): the body (header "E" and chunks) and the 16-byte locator after it, so
// that the stub finds the body from the end of its own file.

#include "core/io/Stream.h"
#include "core/locked/Batch.h"
#include "core/locked/LockWorker.h"
#include "core/strong/StrongFormat.h"

#include <filesystem>

namespace kelvora::selfunlock {

// Appends the body of `file`, compressed with `codec`, and the locator at out's end.
void appendStrongProgramBody(const std::filesystem::path& file, const locked::LockFormat& format, strong::Codec codec,
                             locked::BatchContext& context, Stream& out);

}  // namespace kelvora::selfunlock
