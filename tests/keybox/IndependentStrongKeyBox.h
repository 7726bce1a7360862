#pragma once

// The strong key box written and read from docs/file-formats.md ("Strong key
// box") alone, with libsodium and zlib: none of Kelvora's own code.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::testing::independent {

using NoteList = std::vector<std::pair<std::string, std::string>>;

struct Box {
    std::uint32_t memoryKiB = 0;
    std::uint32_t passes = 0;
    NoteList notes;
};

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);

// The box's notes, or nullopt when the password does not open it (or
// anything is wrong with it).
std::optional<Box> readBox(const std::vector<std::uint8_t>& file, const std::string& password);
// A whole box file of `notes` under `password` at the given Argon2id costs.
std::string writeBox(const NoteList& notes, const std::string& password, std::uint32_t memoryKiB, std::uint32_t passes);

}  // namespace kelvora::testing::independent
