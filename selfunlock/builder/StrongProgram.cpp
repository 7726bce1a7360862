/*
 * Seals one source file as a Kelvora 2 body behind the stub already written to the stream, and
 * closes it with the locator.
 */
#include "selfunlock/builder/StrongProgram.h"

#include "core/io/FileStream.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongFile.h"

namespace kelvora::selfunlock {

void appendStrongProgramBody(const std::filesystem::path& file, const locked::LockFormat& format, strong::Codec codec,
                             locked::BatchContext& context, Stream& out) {
    FileStream source(file, FileStream::Mode::Read);
    strong::LockRequest request;
    request.kind = strong::KindSelfUnlocking;
    request.compression = format.compression;
    request.codec = codec;
    request.storedName = locked::cutUtf8(locked::namePart(file.string()), strong::MaxStoredNameBytes);
    // The body has to start behind the stub; writing from an earlier position would overwrite it.
    out.seek(out.size());
    // The key stays with the batch context and is only borrowed here, requested with the costs
    // that the request carries.
    strong::PasswordKey& key = context.strongKey().get(context.BatchPassword(), request.kdf, context.progress());
    const std::int64_t bodySize = strong::writeStrongBody(source, out, request, key, context.progress());
    strong::appendLocator(out, bodySize);
}

}  // namespace kelvora::selfunlock
