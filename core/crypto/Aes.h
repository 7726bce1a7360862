#pragma once

// The AES block cipher of FIPS-197 for 128, 192 and 256-bit keys.
// Two implementations give identical results: the portable table-driven one
// and one that uses the processor's AES instructions, chosen at run time.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvora::crypto {

using AESBlock = std::array<std::uint8_t, 16>;
using AESKey128 = std::array<std::uint8_t, 16>;
using AESKey192 = std::array<std::uint8_t, 24>;
using AESKey256 = std::array<std::uint8_t, 32>;

// Word i is w[i] of FIPS-197 section 5.2, its first byte in the low 8 bits.
// Round key r is words 4r..4r+3. The same types hold the encryption form and
// the decryption form (equivalent inverse cipher, FIPS-197 section 5.3.5).
struct ExpandedKey128 {
    std::array<std::uint32_t, 44> words{};
};
struct ExpandedKey192 {
    std::array<std::uint32_t, 54> words{};
};  // the cipher reads 52
struct ExpandedKey256 {
    std::array<std::uint32_t, 64> words{};
};  // the cipher reads 60

ExpandedKey128 ExpandKeyForEncryption(const AESKey128& key);
ExpandedKey192 ExpandKeyForEncryption(const AESKey192& key);
ExpandedKey256 ExpandKeyForEncryption(const AESKey256& key);
ExpandedKey128 ExpandKeyForDecryption(const AESKey128& key);
ExpandedKey192 ExpandKeyForDecryption(const AESKey192& key);
ExpandedKey256 ExpandKeyForDecryption(const AESKey256& key);

// Single blocks, table-driven. `in` and `out` may be the same block.
void EncryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey128& key) noexcept;
void EncryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey192& key) noexcept;
void EncryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey256& key) noexcept;
void DecryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey128& key) noexcept;
void DecryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey192& key) noexcept;
void DecryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey256& key) noexcept;

// Which implementation the bulk ECB routines use.
enum class AesPath { Table, Instructions };

// True when the processor has the AES instructions.
bool aesInstructionsAvailable() noexcept;
// Instructions when available, else Table.
AesPath bestAesPath() noexcept;

// ECB over `blocks` consecutive 16-byte blocks; `in` and `out` may be equal.
// Asking for Instructions on a processor without them uses Table.
void encryptBlocks(const ExpandedKey128& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path = bestAesPath()) noexcept;
void encryptBlocks(const ExpandedKey192& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path = bestAesPath()) noexcept;
void encryptBlocks(const ExpandedKey256& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path = bestAesPath()) noexcept;
void decryptBlocks(const ExpandedKey128& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path = bestAesPath()) noexcept;
void decryptBlocks(const ExpandedKey192& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path = bestAesPath()) noexcept;
void decryptBlocks(const ExpandedKey256& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path = bestAesPath()) noexcept;

}  // namespace kelvora::crypto
