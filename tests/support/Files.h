#pragma once

// File and content helpers shared by every test program.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::testing {

// The whole file in one read; throws when it cannot be read.
std::string readBytes(const std::filesystem::path& path);
std::vector<std::uint8_t> readByteVector(const std::filesystem::path& path);
// Replaces the file with `bytes`; throws when it cannot be written.
void writeBytes(const std::filesystem::path& path, std::string_view bytes);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The names in a folder, sorted, hidden ones included.
std::vector<std::string> listing(const std::filesystem::path& folder);

// Deterministic bytes: text-like runs mixed with binary noise, so that
// compression has something to do and every byte value occurs.
std::string sampleContent(std::size_t size, std::uint32_t seed = 1);
// Bytes that do not compress: a locked file of them is as big as they are.
std::string noiseContent(std::size_t size, std::uint32_t seed = 7);

// A sparse file of `size` bytes (a hole reads as zeros) that takes no
// memory to make and almost no disk.
void makeSparseFile(const std::filesystem::path& path, std::uint64_t size);

}  // namespace kelvora::testing
