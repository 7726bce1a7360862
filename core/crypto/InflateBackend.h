#pragma once

// The decoders behind DecompressFileStream. Internal to the cipher unit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kelvora::crypto {

struct InflateStep {
    std::size_t consumed = 0;  // input bytes used
    std::size_t produced = 0;  // output bytes written
    bool ended = false;        // the end of the zlib stream, its check value verified
};

// Decodes one zlib stream (RFC 1950) in steps. Raises EDecompressionError on
// damage: a bad header, a preset dictionary, invalid deflate data or a wrong
// Adler-32.
class InflateBackend {
public:
    virtual ~InflateBackend() = default;
    virtual InflateStep step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
};

std::unique_ptr<InflateBackend> makeZlibInflate();
#ifdef KELVORA_HAVE_ISAL
std::unique_ptr<InflateBackend> makeIsalInflate();
#endif

}  // namespace kelvora::crypto
