/*
 * Reads, writes and lists files for the tests, and makes content for them. The vector versions of
 * reading and writing go through the string versions, so errors surface as the same exceptions.
 * The two content makers depend only on size and seed: they use the raw output of standard
 * generators, whose sequences the C++ standard fixes.
 */
#include "tests/support/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kelvora::testing {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    // One bulk read: some files are megabytes, and a character iterator is
    // slow in the sanitizer build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // The file was opened at its end, so the position is its size.
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A read that comes up short sets the fail state, so a partial file is never returned.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

std::vector<std::uint8_t> readByteVector(const fs::path& path) {
    const std::string bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    writeBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string sampleContent(std::size_t size, std::uint32_t seed) {
    std::string bytes;
    bytes.reserve(size + 128);
    std::mt19937 random(seed);
    static const char* const words[] = {"lock ", "file ", "password ", "kelvora ", "the ", "of ", "and ", "\n"};
    while (bytes.size() < size) {
        // About one block in four is 64 bytes of noise; the others are 16 random words.
        if (random() % 4 == 0) {
            for (int i = 0; i < 64; ++i)
                bytes.push_back(static_cast<char>(random() & 0xFF));
        } else {
            for (int i = 0; i < 16; ++i)
                bytes += words[random() % 8];
        }
    }
    // Blocks are added whole, so the last may overshoot. For size 100, two noise blocks give 128
    // bytes, cut here to 100.
    bytes.resize(size);
    return bytes;
}

std::string noiseContent(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        // Takes each word's low byte first, whatever the machine's byte order. For size 10 the
        // second word fills only bytes 8 and 9.
        for (std::size_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

void makeSparseFile(const fs::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    // Thrown only after the close, so a failure does not leak the descriptor.
    if (!sized) throw std::runtime_error("cannot size " + path.string());
}

}  // namespace kelvora::testing
