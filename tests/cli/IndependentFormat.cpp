/*
 * Builds whole locked files, and takes their bodies apart, to give the tests expected bytes from a
 * second source. In lockedFile the content is compressed first, then enciphered, and the trailer
 * comes last because it records the size of the finished body. Reading goes the other way:
 * decryptPayload, then zlibInflate. AES and MD5 work passes through throughCommand, so a shell and
 * an openssl program must be available. Failures are thrown as exceptions, and the functions share
 * no state between calls.
 */
#include "IndependentFormat.h"

#include "tests/support/CliSandbox.h"

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace kelvora::testing {

namespace fs = std::filesystem;

namespace {

// The loop variable is unsigned because a negative char would give a negative index into the
// digits. Byte 0xAF becomes "af".
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Runs a shell command over an input file and returns its output file; the
// command holds "{in}" and "{out}" where the two paths go.
std::string throughCommand(const std::string& input, std::string command) {
    // mkdtemp needs the six X at the end and writes the real name over them, so it gets the
    // string's own buffer.
    std::string pattern = (fs::temp_directory_path() / "kelvora-openssl-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    fs::path dir = pattern;
    writeBytes(dir / "in", input);
    for (const auto& [mark, path] :
         {std::pair{std::string("{in}"), dir / "in"}, std::pair{std::string("{out}"), dir / "out"}}) {
        // The quotes keep a path with spaces as one argument. A command without one of the marks
        // makes replace throw out_of_range.
        command.replace(command.find(mark), mark.size(), "'" + path.string() + "'");
    }
    const std::string& full = command;
    int status = std::system(full.c_str());
    // The output is read before its folder is removed, and a failed command is reported after the
    // removal, so neither outcome leaves the folder behind.
    std::string output = status == 0 ? readBytes(dir / "out") : std::string();
    fs::remove_all(dir);
    if (status != 0) throw std::runtime_error("command failed: " + full);
    return output;
}

}  // namespace

// 325 is 0x145 and becomes 45 01 followed by six zero bytes.
std::string le64(std::int64_t value) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

std::string opensslEcb(const std::string& data, const std::string& password, bool decrypt) {
    std::string key = password;
    // Also cuts a longer password to its first 16 bytes, the size of an AES-128 key.
    key.resize(16, '\0');
    return throughCommand(data, std::string("openssl enc -aes-128-ecb -nopad ") + (decrypt ? "-d " : "") + "-K " +
                                    hex(key) + " -in {in} -out {out}");
}

std::string opensslMd5Hex(const std::string& data) {
    std::string digest = throughCommand(data, "openssl dgst -md5 -binary -out {out} {in}");
    return hex(digest);
}

// Uses the whole password, unlike the key: two passwords with the same first 16 bytes encipher
// alike but have different verifiers.
std::string verifierOf(const std::string& password) {
    std::string once = opensslMd5Hex(password);
    return opensslMd5Hex(once + once);
}

std::string encryptedPayload(const std::string& plain, const std::string& password) {
    std::string padded = plain;
    // 17 bytes are padded to 32, making a payload of 40 with the length in front. Empty data stays
    // empty and gives the eight length bytes alone, without running openssl.
    padded.resize((plain.size() + 15) / 16 * 16, '\0');
    return le64(static_cast<std::int64_t>(plain.size())) + (padded.empty() ? "" : opensslEcb(padded, password, false));
}

std::string decryptPayload(const std::string& body, const std::string& password) {
    if (body.size() < 8) throw std::runtime_error("payload without its length");
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(body[static_cast<std::size_t>(i)]);
    std::string blocks = body.substr(8);
    std::string plain = blocks.empty() ? "" : opensslEcb(blocks, password, true);
    // Without this check substr would quietly return fewer bytes than the length promises.
    if (length > plain.size()) throw std::runtime_error("payload length beyond its blocks");
    return plain.substr(0, length);
}

std::string zlibCompress(const std::string& data, int kelvoraLevel) {
    int level = kelvoraLevel == 1 ? Z_BEST_SPEED : kelvoraLevel == 3 ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION;
    // compressBound gives the worst case; compress2 then sets size to the bytes really written,
    // and the resize below drops the rest.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

std::string zlibInflate(const std::string& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    // A stream cut short ends the loop with an error status instead of Z_STREAM_END and is refused
    // here, after inflateEnd has released zlib's memory.
    if (status != Z_STREAM_END) throw std::runtime_error("not a whole zlib stream");
    return out;
}

std::string trailer(char kind, char encryption, char compression, const std::string& verifier,
                    const std::string& fileName, std::int64_t bodySize) {
    // A length byte, then the text in a field of fixed capacity. A text beyond the capacity makes
    // the field grow, which the size check below turns into an exception.
    auto shortText = [](const std::string& text, std::size_t capacity) {
        std::string field(1 + capacity, '\0');
        field[0] = static_cast<char>(text.size());
        field.replace(1, text.size(), text);
        return field;
    };
    // The fields take 2 + 2 + 2 + 34 + 21 + 256 + 8 = 325 bytes, which puts the magic's text at
    // offset 41 and the name's length byte at 61.
    std::string record = shortText(std::string(1, kind), 1) + shortText(std::string(1, encryption), 1) +
                         shortText(std::string(1, compression), 1) + shortText(verifier, 33) +
                         shortText("Kelvora:1.1", 20) + shortText(fileName, 255) + le64(bodySize);
    if (record.size() != 325) throw std::logic_error("trailer is not 325 bytes");
    return record;
}

std::string lockedFile(const std::string& content, const std::string& password, int encryption, int compression,
                       const std::string& fileName, char kind) {
    std::string stage = compression == 0 ? content : zlibCompress(content, compression);
    // Any encryption value other than 1 leaves the body unenciphered, though its digit still goes
    // into the trailer.
    std::string body = encryption == 1 ? encryptedPayload(stage, password) : stage;
    return body + trailer(kind, static_cast<char>('0' + encryption), static_cast<char>('0' + compression),
                          verifierOf(password), fileName, static_cast<std::int64_t>(body.size()));
}

}  // namespace kelvora::testing
