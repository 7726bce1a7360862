#pragma once

// The locked file format computed without Kelvora's own code: AES-128-ECB
// and MD5 by the openssl command, zlib by the zlib library, the trailer laid
// out byte by byte here.

#include <cstdint>
#include <string>

namespace kelvora::testing {

// Runs `openssl enc -aes-128-ecb -nopad` over data (a multiple of 16 bytes)
// with the password's bytes, zero-filled, as the key.
std::string opensslEcb(const std::string& data, const std::string& password, bool decrypt);
// Lowercase hexadecimal MD5 by `openssl dgst -md5`.
std::string opensslMd5Hex(const std::string& data);

// The trailer's password check value: MD5 hex of the password's MD5 hex
// written twice.
std::string verifierOf(const std::string& password);

// 8-byte little-endian length, then the zero-padded data enciphered.
std::string encryptedPayload(const std::string& plain, const std::string& password);
// The inverse: the first `length` plain bytes of the payload's blocks.
std::string decryptPayload(const std::string& body, const std::string& password);

// zlib stream at level 1, 2 (zlib's default, 6) or 3 (9).
std::string zlibCompress(const std::string& data, int kelvoraLevel);
std::string zlibInflate(const std::string& stream);

// The 325-byte trailer, padding zero.
std::string trailer(char kind, char encryption, char compression, const std::string& verifier,
                    const std::string& fileName, std::int64_t bodySize);

// A whole locked file of `content` as the format describes it.
std::string lockedFile(const std::string& content, const std::string& password, int encryption, int compression,
                       const std::string& fileName, char kind = 'F');

std::string le64(std::int64_t value);

}  // namespace kelvora::testing
