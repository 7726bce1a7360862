#pragma once

// The Kelvora 2 format written and read from docs/file-formats.md alone:
// libsodium's functions called directly, zlib for the compressed content, the
// header laid out byte by byte here. Nothing of Kelvora's own code.

#include <cstdint>
#include <string>

namespace kelvora::testing {

struct IndependentContent {
    int compression = -1;
    std::string name;
    std::string content;
};

// Decrypts a whole Kelvora 2 body (header first). Throws std::runtime_error
// naming the step that failed: "magic", "crc", "password", "chunk N", "cut".
IndependentContent independentOpen(const std::string& body, const std::string& password);

// Writes a Kelvora 2 body with the given parameters and a fixed salt.
std::string independentSeal(const std::string& content, const std::string& name, int compression,
                            const std::string& password, std::uint32_t memoryKiB, std::uint32_t passes,
                            std::uint32_t chunkSize, char kind = 'F');

}  // namespace kelvora::testing
