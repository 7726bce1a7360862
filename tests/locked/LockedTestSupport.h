#pragma once

// Fixtures for the locked-file tests, and an independent way of computing
// what a locked file must hold: openssl for AES-128-ECB, md5sum for the
// verifier, zlib's own compress2/uncompress, and the trailer laid out byte
// by byte here rather than through the library.

#include "core/config/SysConfig.h"
#include "core/io/ProgressState.h"
#include "core/locked/Batch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kelvora::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The shared sample content (text-like runs and noise) as bytes.
inline Bytes sampleBytes(std::size_t size, std::uint32_t seed = 1) {
    return toBytes(sampleContent(size, seed));
}

// The names in a folder, sorted; hidden files included.
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

inline std::string hexOf(const Bytes& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex += Digits[b >> 4];
        hex += Digits[b & 15];
    }
    return hex;
}

// Runs a shell command with `input` on its standard input (through a file)
// and returns its standard output.
inline Bytes runTool(const std::string& command, const Bytes& input, const TempDir& scratch) {
    const auto in = scratch / "tool-in";
    const auto out = scratch / "tool-out";
    writeBytes(in, input);
    const std::string line = command + " < '" + in.string() + "' > '" + out.string() + "'";
    if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
    Bytes result = readByteVector(out);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return result;
}

inline std::string md5sumHex(const std::string& text, const TempDir& scratch) {
    const Bytes out = runTool("md5sum", toBytes(text), scratch);
    return std::string(out.begin(), out.begin() + 32);
}

// MD5 hex of the MD5 hex of the password, doubled.
inline std::string verifierOf(const std::string& password, const TempDir& scratch) {
    const std::string once = md5sumHex(password, scratch);
    return md5sumHex(once + once, scratch);
}

inline std::string keyHexOf(const std::string& password) {
    Bytes key(16, 0);
    std::copy(password.begin(), password.end(), key.begin());
    return hexOf(key);
}

inline void appendLe64(Bytes& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The encrypted form: the 8-byte plain count, then AES-128-ECB over the
// content filled with zeros to whole blocks.
inline Bytes opensslPayload(const Bytes& plain, const std::string& password, const TempDir& scratch) {
    Bytes padded = plain;
    padded.resize((plain.size() + 15) / 16 * 16, 0);
    Bytes payload;
    appendLe64(payload, plain.size());
    if (!padded.empty()) {
        const Bytes cipher = runTool("openssl enc -aes-128-ecb -nopad -K " + keyHexOf(password), padded, scratch);
        payload.insert(payload.end(), cipher.begin(), cipher.end());
    }
    return payload;
}

inline Bytes opensslDecryptPayload(const Bytes& payload, const std::string& password, const TempDir& scratch) {
    std::uint64_t count = 0;
    for (int i = 0; i < 8; ++i)
        count |= std::uint64_t{payload[static_cast<std::size_t>(i)]} << (8 * i);
    const Bytes cipher(payload.begin() + 8, payload.end());
    Bytes plain = cipher.empty()
                      ? Bytes()
                      : runTool("openssl enc -d -aes-128-ecb -nopad -K " + keyHexOf(password), cipher, scratch);
    plain.resize(count);
    return plain;
}

inline Bytes zlibCompress(const Bytes& plain, int level) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), level) != Z_OK) {
        throw std::runtime_error("compress2");
    }
    out.resize(size);
    return out;
}

inline Bytes zlibUncompress(const Bytes& compressed, std::size_t expectedSize) {
    uLongf size = static_cast<uLongf>(expectedSize);
    Bytes out(std::max<std::size_t>(expectedSize, 1));
    if (uncompress(out.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK) {
        throw std::runtime_error("uncompress");
    }
    out.resize(size);
    return out;
}

// The 325-byte record, written field by field at its documented offsets.
inline Bytes handTrailer(char kind, char encryption, char compression, const std::string& verifier,
                         const std::string& fileName, std::uint64_t bodySize) {
    Bytes t(325, 0);
    const auto put = [&](std::size_t offset, const std::string& text) {
        t[offset] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), t.begin() + static_cast<std::ptrdiff_t>(offset + 1));
    };
    put(0, std::string(1, kind));
    put(2, std::string(1, encryption));
    put(4, std::string(1, compression));
    put(6, verifier);
    put(40, "Kelvora:1.1");
    put(61, fileName);
    for (int i = 0; i < 8; ++i)
        t[317 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bodySize >> (8 * i));
    return t;
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A folder to work in, a temporary folder for the settings, and a job.
class BatchFixture : public ::testing::Test {
protected:
    TempDir dir;
    TempDir temp;
    ProgressState progress;

    config::TSysConfigRec settings(const std::string& encryption, const std::string& compression) const {
        config::TSysConfigRec s;
        s.Encryption = encryption;
        s.Compression = compression;
        s.TempFilePath = temp.path().string();
        s.IsDelFile = "0";
        return s;
    }

    locked::BatchJob job(std::vector<std::filesystem::path> files, locked::FileWorker worker,
                         const std::string& password = "secret", const std::string& encryption = "1",
                         const std::string& compression = "0") {
        locked::BatchJob j;
        j.WorkList = std::move(files);
        j.BatchPassword = password;
        j.settings = settings(encryption, compression);
        j.worker = std::move(worker);
        j.progress = &progress;
        return j;
    }

    locked::BatchResult run(const locked::BatchJob& j) {
        progress.reset();
        return locked::BatchRunner::run(j);
    }

    std::filesystem::path file(const std::string& name, const Bytes& content) {
        writeBytes(dir / name, content);
        return dir / name;
    }

    void expectNoTemporaries() const {
        EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "temporary folder not empty";
        for (const std::string& name : namesIn(dir.path())) {
            EXPECT_FALSE(name.ends_with(".part") || name.ends_with(".tmp")) << name;
        }
    }
};

}  // namespace kelvora::testing
