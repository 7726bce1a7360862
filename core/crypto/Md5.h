#pragma once

// MD5 digests (RFC 1321) as lowercase hexadecimal, and the password verifier.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvora::crypto {

using Md5DigestBytes = std::array<std::uint8_t, 16>;

Md5DigestBytes Md5Digest(std::string_view text) noexcept;
// 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view text);
// Md5Hex(Md5Hex(password) + Md5Hex(password)): the only stored form of a password.
std::string PasswordDigest(std::string_view password);

}  // namespace kelvora::crypto
