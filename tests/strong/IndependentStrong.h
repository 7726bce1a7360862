#pragma once

// The Kelvora 2 format written and read from docs/file-formats.md alone:
// libsodium's functions called directly, zlib and zstd for the compressed
// content, the header laid out byte by byte here, both versions. Nothing of
// Kelvora's own code.

#include <cstdint>
#include <string>

namespace kelvora::testing {

struct IndependentContent {
    int version = 0;
    int compression = -1;
    int codec = -1;  // 0 stored, 1 zlib, 2 zstd
    std::string name;
    std::string content;
};

// Decrypts a whole Kelvora 2 body (header first), of either version. Throws
// std::runtime_error naming the step that failed: "magic", "crc", "version",
// "password", "chunk N", "cut", "codec".
IndependentContent independentOpen(const std::string& body, const std::string& password);

struct IndependentParams {
    int version = 2;
    int codec = 2;  // version 2 only: 1 zlib, 2 zstd (for a level above 0)
    std::uint32_t memoryKiB = 64;
    std::uint32_t passes = 1;
    std::uint32_t chunkSize = 1024;
    char kind = 'F';
    std::string salt = "sixteen byte sal";
    std::string fileKey = "a file key of exactly 32 bytes..";  // version 2
    std::string wrapNonce = "twelve bytes";                    // version 2
};

// Writes a Kelvora 2 body with the given parameters.
std::string independentSeal(const std::string& content, const std::string& name, int compression,
                            const std::string& password, const IndependentParams& params);

}  // namespace kelvora::testing
