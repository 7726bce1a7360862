/*
 * Seals content entirely in memory and hands the result back as a string. sealForTest copies the
 * content into one memory stream, fills a lock request from its arguments and the cheap constants,
 * and lets writeStrongBody write into a second stream. bytesOf and textOf convert between the two
 * byte containers value by value, zero bytes included.
 */
#pragma once

#include "tests/support/Files.h"

// Small Kelvora 2 files for the tests: cheap key derivation (64 KiB, one
// pass) and 1 KiB chunks, so that a few kilobytes make many chunks.

#include "core/io/MemoryStream.h"
#include "core/io/ProgressState.h"
#include "core/strong/Backend.h"
#include "core/strong/StrongFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::testing {

inline constexpr std::uint32_t TestMemoryKiB = 64;
inline constexpr std::uint32_t TestPasses = 1;
inline constexpr std::uint32_t TestChunkSize = 1024;

inline std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

inline std::string textOf(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The name, kind, codec and compression go into the request as given; nothing here checks that
// they fit together.
inline std::string sealForTest(const std::string& content, const std::string& password, int compression,
                               const std::string& name = "plan.doc",
                               const strong::Backend& backend = strong::defaultBackend(),
                               std::uint8_t kind = strong::KindLockedFile, strong::Codec codec = strong::Codec::Zstd) {
    MemoryStream source(bytesOf(content));
    MemoryStream out;
    strong::LockRequest request;
    request.kind = kind;
    request.compression = compression;
    request.codec = codec;
    request.storedName = name;
    request.kdf = {TestMemoryKiB, TestPasses};
    request.chunkSize = TestChunkSize;
    ProgressState progress;
    strong::writeStrongBody(source, out, request, password, progress, backend);
    return textOf(out.bytes());
}

}  // namespace kelvora::testing
