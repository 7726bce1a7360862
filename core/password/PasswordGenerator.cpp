#include "core/password/PasswordGenerator.h"

#include <sodium.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kelvora::password {

namespace {

// Made by scripts/make-wordlist.sh; the file says from what.
constexpr std::array<std::string_view, 7776> Words = {
#include "core/password/WordList.inc"
};

// A number below `bound`, every one equally likely.
std::uint32_t uniformBelow(std::size_t bound) {
    // sodium_init picks the system's generator (getrandom); it may be
    // called any number of times, from any thread.
    if (sodium_init() < 0) throw std::runtime_error("the system's random number generator cannot be used");
    return randombytes_uniform(static_cast<std::uint32_t>(bound));
}

void checkCount(int count, int max, const char* what) {
    if (count < 1 || count > max)
        throw std::invalid_argument(std::string(what) + " must be 1 to " + std::to_string(max));
}

}  // namespace

std::span<const std::string_view> wordList() noexcept {
    return Words;
}

double bitsPerWord() noexcept {
    return std::log2(static_cast<double>(Words.size()));
}

double bitsPerCharacter() noexcept {
    return std::log2(static_cast<double>(PasswordAlphabet.size()));
}

GeneratedPassword generatePassphrase(int words) {
    checkCount(words, MaxWords, "the number of words");
    GeneratedPassword result;
    for (int i = 0; i < words; ++i) {
        if (i > 0) result.text += WordSeparator;
        result.text += Words[uniformBelow(Words.size())];
    }
    result.bits = words * bitsPerWord();
    return result;
}

GeneratedPassword generateCharacters(int length) {
    checkCount(length, MaxCharacters, "the number of characters");
    GeneratedPassword result;
    result.text.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        result.text += PasswordAlphabet[uniformBelow(PasswordAlphabet.size())];
    result.bits = length * bitsPerCharacter();
    return result;
}

}  // namespace kelvora::password
