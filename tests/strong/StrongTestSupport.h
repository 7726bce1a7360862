#pragma once

// Small Kelvora 2 files for the tests: cheap key derivation (64 KiB, one
// pass) and 1 KiB chunks, so that a few kilobytes make many chunks.

#include "core/crypto/ProgressState.h"
#include "core/io/MemoryStream.h"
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

// Deterministic content with some structure for zlib and every byte value.
inline std::string sampleContent(std::size_t size, std::uint32_t seed = 7) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = (i / 64) % 2 ? static_cast<char>('a' + i % 26) : static_cast<char>(seed >> 24);
    }
    return out;
}

inline std::string sealForTest(const std::string& content, const std::string& password, int compression,
                               const std::string& name = "plan.doc",
                               const strong::Backend& backend = strong::defaultBackend(),
                               std::uint8_t kind = strong::KindLockedFile) {
    MemoryStream source(bytesOf(content));
    MemoryStream out;
    strong::LockRequest request;
    request.kind = kind;
    request.compression = compression;
    request.storedName = name;
    request.kdf = {TestMemoryKiB, TestPasses};
    request.chunkSize = TestChunkSize;
    crypto::ProgressState progress;
    strong::writeStrongBody(source, out, request, password, progress, backend);
    return textOf(out.bytes());
}

}  // namespace kelvora::testing
