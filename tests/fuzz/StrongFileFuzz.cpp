// The Kelvora 2 reader as an unlock meets it, in a locked file and in a
// self-unlocking program: the body finder, the header, the key, the chunks,
// the metadata record and the content's codec. An input is either
//
//  - a file, when it starts with the Kelvora 2 magic or ends in a program's
//    locator: read with the seeds' password. Every header is parsed and
//    checked; one with the seeds' salt and cost is then unlocked with the
//    password key remembered at start, as the second file of a batch is
//    (a derivation an input would be all the fuzzer did, and a crafted
//    cost may ask for gigabytes: the backend here refuses to derive). What
//    it opens, and what it refuses, must be what the reader written from
//    docs/file-formats.md alone opens and refuses;
//  - anything else: a plaintext stream (metadata record and content),
//    sealed here under the seeds' key and read back through the same path,
//    so that the metadata parser and the decompressors are fuzzed behind
//    the chunks' authentication. What is restored must be exactly what the
//    record and zlib or zstd themselves make of it.

#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"
#include "core/locked/StrongLocked.h"
#include "core/strong/ChunkStreams.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"
#include "core/strong/StrongFormat.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/StrongFuzzKey.h"
#include "tests/strong/IndependentStrong.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kelvora;

namespace {

// Expanded content is compared up to this size: a small frame may expand
// to gigabytes.
constexpr std::size_t MaxExpanded = 64u << 20;

// Thrown by the sink past MaxExpanded; no part of Kelvora catches it.
struct TooLarge {};

// Keeps what is restored, up to MaxExpanded bytes.
class CappedSink final : public Stream {
public:
    std::size_t read(std::span<std::uint8_t>) override { throw EReadError(); }
    std::size_t write(std::span<const std::uint8_t> data) override {
        if (bytes_.size() + data.size() > MaxExpanded) throw TooLarge{};
        bytes_.append(reinterpret_cast<const char*>(data.data()), data.size());
        return data.size();
    }
    std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t position() override { return size(); }
    void seek(std::int64_t position) override {
        if (position != size()) throw EWriteError();
    }
    void setSize(std::int64_t) override { throw EWriteError(); }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// The default backend, except that it never runs Argon2id: every input the
// target unlocks must find its password key remembered.
class NoDerivation final : public strong::Backend {
public:
    const char* name() const noexcept override { return "no derivation"; }
    void argon2id(std::span<std::uint8_t>, std::span<const std::uint8_t>,
                  std::span<const std::uint8_t, strong::SaltSize>, std::uint32_t, std::uint32_t) const override {
        fuzzing::fail("a remembered password key was not used: Argon2id ran");
    }
    void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        strong::defaultBackend().seal(box, plain, key, nonce, ad);
    }
    bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        return strong::defaultBackend().open(plain, box, key, nonce, ad);
    }
    void randomBytes(std::span<std::uint8_t> out) const override { strong::defaultBackend().randomBytes(out); }
};

// The seeds' password keys: version 2's 32 bytes, version 1's 64 (chunk key
// and key check), each derived once.
struct SeedKeys {
    strong::AeadKey version2{};
    std::array<std::uint8_t, strong::KeySize + strong::KeyCheckSize> version1{};
};

const SeedKeys& seedKeys() {
    static const SeedKeys keys = [] {
        SeedKeys derived;
        strong::stretchPassword(derived.version2, fuzzing::StrongPassword, fuzzing::StrongSalt, fuzzing::StrongCost);
        strong::stretchPassword(derived.version1, fuzzing::StrongPassword, fuzzing::StrongSalt, fuzzing::StrongCost);
        return derived;
    }();
    return keys;
}

enum class Outcome : std::uint8_t { NotAFile, Refused, OtherCost, WrongPassword, Damaged, TooLarge, Restored };

struct Reading {
    Outcome outcome = Outcome::NotAFile;
    strong::BodyExtent extent;
    strong::Metadata metadata;
    std::string content;
};

void checkExtent(const locked::StrongBody& body, const std::vector<std::uint8_t>& file) {
    const auto size = static_cast<std::int64_t>(file.size());
    if (body.kind == strong::KindLockedFile) {
        if (body.extent.start != 0 || body.extent.end != size) fuzzing::fail("a locked file's body is not the file");
        return;
    }
    if (body.kind != strong::KindSelfUnlocking) fuzzing::fail("a body of no known kind was found");
    if (body.extent.end + static_cast<std::int64_t>(strong::LocatorSize) != size) {
        fuzzing::fail("a program's body does not end at its locator");
    }
    if (body.extent.start < 0 ||
        body.extent.end - body.extent.start < static_cast<std::int64_t>(strong::MinHeaderSize)) {
        fuzzing::fail("a program's body lies outside it or is shorter than a header");
    }
    if (!strong::hasHeaderMagic(std::span(file).subspan(static_cast<std::size_t>(body.extent.start)))) {
        fuzzing::fail("a program's body without the magic was taken");
    }
}

// What the reader took must be in bounds and exactly the bytes there.
void checkHeader(const strong::StrongReader& reader, const std::vector<std::uint8_t>& file, std::int64_t start) {
    const strong::Header& header = reader.header();
    const std::size_t size = strong::headerSize(header.version);
    if (size == 0 || reader.headerBytes().size != size) fuzzing::fail("a header of an unknown version was taken");
    if (header.lanes != 1 || header.kdf != strong::KdfArgon2id || header.flags != 0) {
        fuzzing::fail("a header with fields this reader does not know was taken");
    }
    const strong::KdfParams& cost = header.kdfParams;
    if (cost.memoryKiB < strong::KdfLimits::MinMemoryKiB || cost.memoryKiB > strong::KdfLimits::MaxMemoryKiB ||
        cost.passes < strong::KdfLimits::MinPasses || cost.passes > strong::KdfLimits::MaxPasses ||
        header.chunkSize < strong::MinChunkSize || header.chunkSize > strong::MaxChunkSize) {
        fuzzing::fail("a header beyond the cost or chunk bounds was taken");
    }
    const std::span<const std::uint8_t> stored = std::span(file).subspan(static_cast<std::size_t>(start), size);
    if (!std::equal(stored.begin(), stored.end(), reader.headerBytes().view().begin())) {
        fuzzing::fail("the header read back is not the header stored");
    }
}

// The file read as an unlock batch reads it, into memory.
Reading readAsUnlockDoes(const std::vector<std::uint8_t>& file) {
    static const NoDerivation backend;
    Reading reading;
    MemoryStream stream(file);
    std::optional<locked::StrongBody> body;
    try {
        body = locked::findStrongBody(stream);
    } catch (const strong::EDamaged&) {
        reading.outcome = Outcome::Refused;
        return reading;
    }
    if (!body) {
        if (strong::hasHeaderMagic(file)) fuzzing::fail("a file that starts with the magic was not taken for one");
        return reading;
    }
    checkExtent(*body, file);
    reading.extent = body->extent;
    reading.outcome = Outcome::Refused;
    std::optional<strong::StrongReader> reader;
    try {
        reader.emplace(stream, body->extent, backend);
    } catch (const strong::EDamaged&) {
        return reading;
    } catch (const strong::EUnsupported&) {
        return reading;
    }
    checkHeader(*reader, file, body->extent.start);
    const strong::Header& header = reader->header();
    // A header of the other kind than its place asks for is refused before
    // the key, as the unlock batch does.
    if (header.kind != body->kind) return reading;
    if (header.salt != fuzzing::StrongSalt || header.kdfParams != fuzzing::StrongCost) {
        reading.outcome = Outcome::OtherCost;
        return reading;
    }
    // Each input starts as a batch does: the key cache may have been
    // cleared or its entries replaced.
    strong::rememberStretched(seedKeys().version2, fuzzing::StrongPassword, fuzzing::StrongSalt, fuzzing::StrongCost);
    strong::rememberStretched(seedKeys().version1, fuzzing::StrongPassword, fuzzing::StrongSalt, fuzzing::StrongCost);
    try {
        if (!reader->unlock(fuzzing::StrongPassword)) {
            reading.outcome = Outcome::WrongPassword;
            return reading;
        }
        reading.metadata = reader->metadata();
        if (reading.metadata.name.size() > strong::MaxStoredNameBytes) fuzzing::fail("a stored name too long");
        CappedSink sink;
        ProgressState progress;
        reader->restore(sink, progress);
        reading.content = sink.take();
        reading.outcome = Outcome::Restored;
    } catch (const strong::EDamaged&) {
        reading.outcome = Outcome::Damaged;
    } catch (const TooLarge&) {
        reading.outcome = Outcome::TooLarge;
    }
    return reading;
}

// A file: unlocked or refused exactly as the reader from the document does.
void fuzzFile(const std::vector<std::uint8_t>& file) {
    const Reading reading = readAsUnlockDoes(file);
    if (reading.outcome != Outcome::Restored && reading.outcome != Outcome::WrongPassword &&
        reading.outcome != Outcome::Damaged) {
        return;
    }
    const auto from = file.begin() + reading.extent.start;
    const std::string body(from, from + (reading.extent.end - reading.extent.start));
    std::optional<testing::IndependentContent> expected;
    std::string refusal;
    try {
        expected = testing::independentOpen(body, std::string(fuzzing::StrongPassword));
    } catch (const std::runtime_error& error) {
        refusal = error.what();
    }
    switch (reading.outcome) {
        case Outcome::Restored:
            if (!expected) fuzzing::fail("a file the document's reader refuses was restored");
            if (expected->name != reading.metadata.name || expected->content != reading.content ||
                expected->compression != reading.metadata.compression ||
                expected->codec != static_cast<int>(reading.metadata.codec)) {
                fuzzing::fail("the restored file is not what the document's reader restores");
            }
            break;
        case Outcome::WrongPassword:
            if (refusal != "password") fuzzing::fail("a wrong password that the document's reader does not see");
            break;
        default:
            if (expected) fuzzing::fail("a file the document's reader restores was refused as damaged");
            break;
    }
}

// What zlib makes of `stream`: its expansion when it is one whole zlib
// stream with nothing after it, else nullopt. Throws TooLarge past MaxExpanded.
std::optional<std::string> inflateWhole(std::span<const std::uint8_t> stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) fuzzing::fail("inflateInit");
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    std::vector<char> buffer(1 << 16);
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - z.avail_out);
        if (out.size() > MaxExpanded) {
            inflateEnd(&z);
            throw TooLarge{};
        }
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // the stream ended early
    }
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

// What zstd makes of `frame`: its content when it is exactly one frame
// (ZSTD_findFrameCompressedSize), else nullopt.
std::optional<std::string> zstdWhole(std::span<const std::uint8_t> frame) {
    const std::size_t frameSize = ZSTD_findFrameCompressedSize(frame.data(), frame.size());
    if (ZSTD_isError(frameSize) || frameSize != frame.size()) return std::nullopt;
    ZSTD_DCtx* const context = ZSTD_createDCtx();
    if (context == nullptr) fuzzing::fail("ZSTD_createDCtx");
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    std::string out;
    std::vector<char> buffer(ZSTD_DStreamOutSize());
    std::size_t left = 1;
    while (left != 0) {
        ZSTD_outBuffer piece{buffer.data(), buffer.size(), 0};
        left = ZSTD_decompressStream(context, &piece, &in);
        if (ZSTD_isError(left) || (piece.pos == 0 && in.pos == in.size && left != 0)) break;
        out.append(buffer.data(), piece.pos);
        if (out.size() > MaxExpanded) {
            ZSTD_freeDCtx(context);
            throw TooLarge{};
        }
    }
    ZSTD_freeDCtx(context);
    if (left != 0) return std::nullopt;
    return out;
}

// What the reader must restore from the plaintext stream, or nullopt when
// it must refuse it as damaged.
std::optional<std::string> expectedContent(std::span<const std::uint8_t> plain) {
    if (plain.size() < strong::MetadataSizeV2) return std::nullopt;
    const std::uint8_t level = plain[0];
    const std::uint8_t codec = plain[1];
    const std::size_t length = plain[2];
    if (level > 3 || codec > 2 || (codec == 0) != (level == 0)) return std::nullopt;
    const auto padding = plain.subspan(3 + length, strong::MetadataSizeV2 - 3 - length);
    if (std::any_of(padding.begin(), padding.end(), [](std::uint8_t b) { return b != 0; })) return std::nullopt;
    const std::span<const std::uint8_t> content = plain.subspan(strong::MetadataSizeV2);
    if (codec == 0) return std::string(content.begin(), content.end());
    return codec == 1 ? inflateWhole(content) : zstdWhole(content);
}

// The plaintext stream sealed as Kelvora writes a locked file, under the
// seeds' password key.
std::vector<std::uint8_t> sealed(std::span<const std::uint8_t> plain) {
    strong::Header header;
    header.kind = strong::KindLockedFile;
    header.chunkSize = fuzzing::StrongChunkSize;
    strong::PasswordKey passwordKey(seedKeys().version2, fuzzing::StrongSalt, fuzzing::StrongCost);
    strong::AeadKey fileKey = strong::sealFileKey(header, passwordKey);
    const strong::HeaderBytes headerBytes = header.serialize();
    MemoryStream out;
    out.writeExact(headerBytes.view());
    strong::SealingStream sealing(out, fileKey, headerBytes, header.chunkSize, static_cast<std::int64_t>(plain.size()));
    sealing.writeExact(plain);
    sealing.finish();
    return out.takeBytes();
}

void fuzzPlaintext(std::span<const std::uint8_t> plain) {
    // The stream always holds the record: an empty one is never sealed.
    if (plain.empty()) return;
    const Reading reading = readAsUnlockDoes(sealed(plain));
    std::optional<std::string> expected;
    try {
        expected = expectedContent(plain);
    } catch (const TooLarge&) {
        return;
    }
    if (reading.outcome == Outcome::TooLarge) {
        if (expected) fuzzing::fail("the reader expanded more than zlib or zstd does");
        return;
    }
    if (reading.outcome != Outcome::Restored && reading.outcome != Outcome::Damaged) {
        fuzzing::fail("a freshly sealed file was not read as one");
    }
    if (!expected) {
        if (reading.outcome == Outcome::Restored) fuzzing::fail("a malformed record or content was restored");
        return;
    }
    if (reading.outcome != Outcome::Restored) fuzzing::fail("a well-formed record and content were refused");
    if (reading.content != *expected) fuzzing::fail("the restored content is not the record's content");
    const std::string name(plain.begin() + 3, plain.begin() + 3 + plain[2]);
    if (reading.metadata.name != name) fuzzing::fail("the restored name is not the record's name");
}

bool looksLikeAFile(std::span<const std::uint8_t> input) {
    return strong::hasHeaderMagic(input) ||
           (input.size() >= strong::LocatorSize && strong::hasHeaderMagic(input.last(strong::LocatorSize)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's inputs stay small; a large one only slows the run down.
    if (size > (1u << 20)) return 0;
    const std::span<const std::uint8_t> input(data, size);
    if (looksLikeAFile(input)) {
        fuzzFile(std::vector<std::uint8_t>(input.begin(), input.end()));
    } else {
        fuzzPlaintext(input);
    }
    return 0;
}
