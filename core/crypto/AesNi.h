#pragma once

// The AES path on the processor's AES instructions (AES-NI). Private to the
// cipher: callers go through encryptBlocks/decryptBlocks in Aes.h, which
// check that the instructions exist before they come here.

#include "core/crypto/Aes.h"

#include <cstddef>
#include <cstdint>

namespace kelvora::crypto::aesni {

// True when this build has the instruction path and the processor runs it.
bool supported() noexcept;

// ECB over `blocks` 16-byte blocks with a schedule in encryption form
// (encrypt) or in decryption form (decrypt); `in` and `out` may be equal.
void encrypt(const ExpandedKey128& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;
void encrypt(const ExpandedKey192& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;
void encrypt(const ExpandedKey256& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;
void decrypt(const ExpandedKey128& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;
void decrypt(const ExpandedKey192& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;
void decrypt(const ExpandedKey256& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;

}  // namespace kelvora::crypto::aesni
