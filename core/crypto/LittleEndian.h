#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvora::crypto {

// Explicit little-endian stores and loads, the byte order of every count and
// field in Kelvora's files whatever the processor's; no type punning.
template <class Unsigned>
constexpr void storeLe(std::uint8_t* out, Unsigned value) noexcept {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <class Unsigned>
constexpr Unsigned loadLe(const std::uint8_t* in) noexcept {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        value |= static_cast<Unsigned>(static_cast<Unsigned>(in[i]) << (8 * i));
    return value;
}

}  // namespace kelvora::crypto
