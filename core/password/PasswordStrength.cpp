/*
 * Turns zxcvbn's estimate for a password into bits, a level and a verdict for the format. The
 * level and the verdict use separate thresholds: 60 bits is Strong by levelOf, yet weak for
 * Classic, where safeBits asks for 72.
 */
#include "core/password/PasswordStrength.h"

#include "core/crypto/WipeMemory.h"

#include <zxcvbn.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace kelvora::password {

StrengthLevel levelOf(double bits) noexcept {
    // A bound belongs to the level above it: exactly 40 bits is Fair.
    if (bits < 25) return StrengthLevel::VeryWeak;
    if (bits < 40) return StrengthLevel::Weak;
    if (bits < 55) return StrengthLevel::Fair;
    if (bits < 70) return StrengthLevel::Strong;
    return StrengthLevel::VeryStrong;
}

double safeBits(PasswordFormat format) noexcept {
    return format == PasswordFormat::Classic ? ClassicSafeBits : StrongSafeBits;
}

Strength estimateStrength(std::string_view password, PasswordFormat format) {
    if (format == PasswordFormat::Classic)
        password = password.substr(0, std::min(password.size(), ClassicRule.maxBytes));
    Strength strength;
    // An empty password keeps the defaults: 0 bits, VeryWeak and weak for either format.
    if (password.empty()) return strength;
    // zxcvbn reads a C string, which stops at a NUL byte; a password holding
    // one is judged on its bytes before it, an underestimate at worst.
    std::array<char, 1025> copy{};
    // The last byte stays zero as the terminator, so up to 1024 bytes are judged, as many as
    // StrongRule allows.
    const std::size_t length = std::min(password.size(), copy.size() - 1);
    std::copy_n(password.data(), length, copy.data());
    strength.bits = std::max(0.0, ZxcvbnMatch(copy.data(), nullptr, nullptr));
    // The copy holds password text, which would otherwise linger on the stack.
    crypto::wipeMemory(copy.data(), copy.size());
    strength.level = levelOf(strength.bits);
    strength.weakForFormat = strength.bits < safeBits(format);
    return strength;
}

PasswordFormat formatOfEncryption(int encryption) noexcept {
    return encryption == 2 ? PasswordFormat::Strong : PasswordFormat::Classic;
}

std::string_view levelName(StrengthLevel level) noexcept {
    switch (level) {
        case StrengthLevel::VeryWeak:
            return "very weak";
        case StrengthLevel::Weak:
            return "weak";
        case StrengthLevel::Fair:
            return "fair";
        case StrengthLevel::Strong:
            return "strong";
        case StrengthLevel::VeryStrong:
            return "very strong";
    }
    // Reached only by a value outside the enumeration.
    return "very weak";
}

}  // namespace kelvora::password
