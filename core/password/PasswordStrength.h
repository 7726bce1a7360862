#pragma once

// How hard a password is to guess, estimated with zxcvbn (Debian:
// libzxcvbn-dev), and whether that is enough for the format it protects.
//
//   const Strength s = estimateStrength(typed, PasswordFormat::Classic);
//   if (s.weakForFormat) ...  // say so, and suggest Strong (Encryption 2)

#include "core/password/PasswordRule.h"

#include <string_view>

namespace kelvora::password {

enum class StrengthLevel { VeryWeak, Weak, Fair, Strong, VeryStrong };

struct Strength {
    double bits = 0;  // log2 of the guesses zxcvbn expects an attacker to need
    StrengthLevel level = StrengthLevel::VeryWeak;
    bool weakForFormat = true;  // fewer bits than the format asks for
};

// The bits a password needs in each format to hold out for centuries
// against one well-equipped attacker.
inline constexpr double ClassicSafeBits = 72;
inline constexpr double StrongSafeBits = 50;

// Level boundaries in bits: below 25 very weak, below 40 weak, below 55
// fair, below 70 strong.
StrengthLevel levelOf(double bits) noexcept;
double safeBits(PasswordFormat format) noexcept;

// The estimate for `password` (UTF-8 bytes). For Classic only the first 16
// bytes count, as only they go into the key.
Strength estimateStrength(std::string_view password, PasswordFormat format);

// The format of an Encryption setting: 2 is Strong, anything else Classic.
PasswordFormat formatOfEncryption(int encryption) noexcept;

// "very weak", "weak", "fair", "strong", "very strong".
std::string_view levelName(StrengthLevel level) noexcept;

}  // namespace kelvora::password
