/*
 * Hides text by XOR with a repeating 8-byte table and writes the result as hexadecimal; the same
 * XOR restores it. Both directions must therefore use the same table, either the built-in one or
 * one parsed from 16 digits.
 */
#include "core/crypto/Scramble.h"

#include "core/crypto/HexDigit.h"
#include "core/io/Errors.h"

namespace kelvora::crypto {
namespace {

// Text scrambled with these bytes can't be restored with others, so changing them makes existing
// names unreadable.
constexpr ScrambleTable kBuiltInTable = {0x5A, 0x3C, 0x96, 0xE1, 0x27, 0xB4, 0x4D, 0xC8};

}  // namespace

const ScrambleTable& defaultScrambleTable() noexcept {
    return kBuiltInTable;
}

std::optional<ScrambleTable> parseScrambleTable(std::string_view hex) noexcept {
    ScrambleTable table{};
    // Checking the length first keeps the digit indexes below within the text.
    if (hex.size() != 2 * table.size()) return std::nullopt;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int high = hexDigitValue(hex[2 * i]);
        const int low = hexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        table[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // An all-zero table would leave the names readable in plain hexadecimal.
    if (table == ScrambleTable{}) return std::nullopt;
    return table;
}

std::string ScrambleHex(std::string_view text, const ScrambleTable& table) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With table bytes 0x5A and 0x3C, "AB" (0x41, 0x42) becomes 0x1B, 0x7E and prints as
        // "1B7E".
        const auto byte = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ table[i % table.size()]);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::string UnscrambleHex(std::string_view hex, const ScrambleTable& table) {
    // Integer division drops an unpaired last digit: five characters give two pairs.
    const std::size_t pairs = hex.size() / 2;
    std::string text;
    text.reserve(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const int high = hexDigitValue(hex[2 * i]);
        const int low = hexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) throw EConvertError::notAnInteger("$" + std::string(hex.substr(2 * i, 2)));
        text += static_cast<char>(static_cast<std::uint8_t>(high << 4 | low) ^ table[i % table.size()]);
    }
    return text;
}

}  // namespace kelvora::crypto
