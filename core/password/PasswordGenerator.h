#pragma once

// Passwords drawn from the system's randomness (libsodium's
// randombytes_uniform, which reads getrandom): a passphrase of words from
// an embedded list, or a run of characters.
//
//   const GeneratedPassword p = generatePassphrase(6);  // "maple-drift-..."
//   show(p.text, p.bits);

#include "core/password/PasswordRule.h"

#include <span>
#include <string>
#include <string_view>

namespace kelvora::password {

// The characters of generatePassword: letters, digits and symbols that
// every keyboard layout can type and no shell or file reader treats
// specially inside a line.
inline constexpr std::string_view PasswordAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#%+-=?@_.";
inline constexpr char WordSeparator = '-';

inline constexpr int DefaultWords = 6;
inline constexpr int MaxWords = 64;
inline constexpr int MaxCharacters = 1024;
// A generated classic password fills the classic rule: one byte a character.
inline constexpr int ClassicCharacters = static_cast<int>(ClassicRule.maxBytes);

struct GeneratedPassword {
    std::string text;
    double bits = 0;  // exact entropy: log2 of the passwords it was drawn from
};

// The embedded list: 7776 lowercase English words of 4 to 8 letters,
// sorted, no two alike.
std::span<const std::string_view> wordList() noexcept;
// log2 of the list's size, what each word adds.
double bitsPerWord() noexcept;
double bitsPerCharacter() noexcept;

// `words` words (1 to MaxWords) joined by WordSeparator; `length`
// characters (1 to MaxCharacters) of PasswordAlphabet. Raises
// std::invalid_argument for a count outside those bounds, std::runtime_error
// when the system's randomness cannot be had.
GeneratedPassword generatePassphrase(int words);
GeneratedPassword generateCharacters(int length);

}  // namespace kelvora::password
