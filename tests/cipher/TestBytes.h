/*
 * Makes byte vectors for cipher tests, either decoded from hex text or drawn from a seeded
 * generator.
 */
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::test {

inline std::vector<std::uint8_t> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    std::vector<std::uint8_t> bytes;
    // The even length checked above makes each step a full pair: "0aff" gives 0x0a, then 0xff.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Deterministic pseudo-random bytes, so a failure can be replayed.
inline std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed) {
    // The standard fixes the sequence mt19937 gives for a seed, so a replay works with any
    // standard library.
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

}  // namespace kelvora::test
