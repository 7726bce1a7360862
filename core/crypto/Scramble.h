#pragma once

// The reversible scrambler that hides key box item names: XOR with an 8-byte
// table, printed as uppercase hexadecimal.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::crypto {

using ScrambleTable = std::array<std::uint8_t, 8>;

// The table every key box written by Kelvora uses unless the setting
// "ScrambleTable" in section "COMMON" names another.
const ScrambleTable& defaultScrambleTable() noexcept;

// Reads 16 hexadecimal digits (either case); nullopt when the text is anything
// else or names the all-zero table, which would scramble nothing.
std::optional<ScrambleTable> parseScrambleTable(std::string_view hex) noexcept;

std::string ScrambleHex(std::string_view text, const ScrambleTable& table = defaultScrambleTable());
// Ignores a last character of an odd-length text; raises EConvertError
// "'$..' is not a valid integer value" on a bad pair.
std::string UnscrambleHex(std::string_view hex, const ScrambleTable& table = defaultScrambleTable());

}  // namespace kelvora::crypto
