#include "core/crypto/StreamCipher.h"

#include "core/crypto/Aes.h"
#include "core/crypto/HexDigit.h"
#include "core/crypto/LittleEndian.h"
#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include "core/crypto/WipeMemory.h"

namespace kelvora::crypto {
namespace {

constexpr std::int64_t BlockSize = 16;
// Progress and the cancel flag are served after every group of blocks: small
// enough that a cancel stops within a few KiB, large enough that the bulk
// routines keep their blocks in flight.
constexpr std::size_t GroupBytes = 8 * BlockSize;
// At least FileStream's buffer, so that file streams hand each chunk straight
// to the system without another copy.
constexpr std::size_t ChunkBytes = CipherChunkBytes;

const char* const DamagedLengthMessage = "Damaged data: the stored length does not match the encrypted content";

// Wipes a span of memory when the scope ends, also when an exception passes.
class WipeOnExit {
public:
    WipeOnExit(void* data, std::size_t length) noexcept : data_(data), length_(length) {}
    template <class T>
    explicit WipeOnExit(T& object) noexcept : WipeOnExit(&object, sizeof object) {}
    explicit WipeOnExit(std::vector<std::uint8_t>& bytes) noexcept : WipeOnExit(bytes.data(), bytes.size()) {}
    ~WipeOnExit() { secureWipe(data_, length_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    void* data_;
    std::size_t length_;
};

void store64le(std::uint8_t* p, std::int64_t value) noexcept {
    storeLe(p, static_cast<std::uint64_t>(value));
}

std::int64_t load64le(const std::uint8_t* p) noexcept {
    return static_cast<std::int64_t>(loadLe<std::uint64_t>(p));
}

// The byte-counted stage of ProgressState, or nothing for text operations.
class ByteProgress {
public:
    ByteProgress(ProgressState* progress, std::int64_t total) noexcept
        : progress_(progress), total_(total), scale_(total) {
        if (progress_ == nullptr) return;
        progress_->BytesTotal.store(scale_(total), std::memory_order_relaxed);
        progress_->BytesDone.store(0, std::memory_order_relaxed);
        progress_->State.store(ProgressState::ByteStage, std::memory_order_relaxed);
    }

    // Records that `remaining` bytes are left; true when the user asked to stop.
    bool advance(std::int64_t remaining) noexcept {
        if (progress_ == nullptr) return false;
        progress_->BytesDone.store(scale_(total_ - remaining), std::memory_order_relaxed);
        return progress_->cancelRequested();
    }

private:
    ProgressState* progress_;
    std::int64_t total_;
    ProgressScale scale_;
};

// Reads until `length` bytes have arrived or the source ends.
std::size_t readUpTo(Stream& source, std::uint8_t* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const std::size_t n = source.read(std::span(data + done, length - done));
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Enciphers `length` bytes (whole blocks) in place, group by group. On a
// cancel the groups done so far, the one in hand included, go to dest before
// the stop, as a loop of single blocks would have written them.
template <class Cipher>
void cipherChunk(std::uint8_t* data, std::size_t length, std::int64_t& remaining, ByteProgress& progress,
                 const Cipher& cipher, Stream& dest) {
    for (std::size_t done = 0; done < length;) {
        const std::size_t group = std::min(GroupBytes, length - done);
        cipher(data + done, group / BlockSize);
        done += group;
        remaining -= static_cast<std::int64_t>(group);
        if (progress.advance(remaining)) {
            dest.writeExact(std::span<const std::uint8_t>(data, done));
            throw EAESExitError();
        }
    }
}

// Runs `cipher` over the next n bytes of source and writes the result to
// dest. A short last block is filled up with zero bytes; it gets no progress
// update and no cancel check. A source that ends early raises EReadError
// once the whole blocks before its end are written.
template <class Cipher>
void runBlockLoop(Stream& source, std::int64_t n, Stream& dest, ByteProgress& progress, const Cipher& cipher) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(n + BlockSize, ChunkBytes)));
    WipeOnExit wipeChunk(chunk);
    std::int64_t remaining = n;
    while (remaining >= BlockSize) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining & ~(BlockSize - 1), ChunkBytes));
        const std::size_t got = readUpTo(source, chunk.data(), wanted);
        const std::size_t whole = got & ~static_cast<std::size_t>(BlockSize - 1);
        cipherChunk(chunk.data(), whole, remaining, progress, cipher, dest);
        dest.writeExact(std::span<const std::uint8_t>(chunk.data(), whole));
        if (got < wanted) throw EReadError();
    }
    if (remaining > 0) {
        const auto tail = static_cast<std::size_t>(remaining);
        std::fill_n(chunk.data(), BlockSize, 0);
        source.readExact(std::span(chunk.data(), tail));
        cipher(chunk.data(), 1);
        dest.writeExact(std::span<const std::uint8_t>(chunk.data(), BlockSize));
    }
}

// Calls fn(schedule) with the encryption or decryption schedule of a raw key
// of 16, 24 or 32 bytes; the key copy and the schedule are wiped afterwards.
template <class Key, class Expand, class Fn>
void withSchedule(std::span<const std::uint8_t> raw, const Expand& expand, const Fn& fn) {
    Key key;
    std::copy(raw.begin(), raw.end(), key.begin());
    auto schedule = expand(key);
    WipeOnExit wipeSchedule(schedule);
    secureWipe(key.data(), key.size());
    fn(schedule);
}

// Builds the schedule that `expand` makes from a raw key of 16, 24 or 32
// bytes and hands it to fn.
template <class Expand, class Fn>
void withKeySchedule(std::span<const std::uint8_t> key, const Expand& expand, const Fn& fn) {
    switch (key.size()) {
        case 16:
            return withSchedule<AESKey128>(key, expand, fn);
#if !defined(KELVORA_AES128_ONLY)
        // The stub reads 128-bit bodies only; leaving these out keeps their
        // block loops out of it.
        case 24:
            return withSchedule<AESKey192>(key, expand, fn);
        case 32:
            return withSchedule<AESKey256>(key, expand, fn);
#endif
        default:
            throw EAESError("Invalid key size");
    }
}

template <class Fn>
void withEncryptionSchedule(std::span<const std::uint8_t> key, const Fn& fn) {
    withKeySchedule(
        key, [](const auto& k) { return ExpandKeyForEncryption(k); }, fn);
}

template <class Fn>
void withDecryptionSchedule(std::span<const std::uint8_t> key, const Fn& fn) {
    withKeySchedule(
        key, [](const auto& k) { return ExpandKeyForDecryption(k); }, fn);
}

// The bytes a block loop works on: a count of 0 means the whole source from
// its start, otherwise at most what is left after the position.
std::int64_t bytesToProcess(Stream& source, std::int64_t count) {
    if (count == 0) {
        source.seek(0);
        return source.size();
    }
    return std::max<std::int64_t>(0, std::min(count, source.size() - source.position()));
}

void encryptExact(Stream& source, std::int64_t n, std::span<const std::uint8_t> key, Stream& dest,
                  ProgressState* progressState) {
    withEncryptionSchedule(key, [&](const auto& schedule) {
        ByteProgress progress(progressState, n);
        if (n == 0) return;
        const AesPath path = bestAesPath();
        runBlockLoop(source, n, dest, progress, [&schedule, path](std::uint8_t* data, std::size_t blocks) {
            encryptBlocks(schedule, data, data, blocks, path);
        });
    });
}

void decryptExact(Stream& source, std::int64_t n, std::span<const std::uint8_t> key, Stream& dest,
                  ProgressState* progressState) {
    withDecryptionSchedule(key, [&](const auto& schedule) {
        ByteProgress progress(progressState, n);
        if (n == 0) return;
        if (n % BlockSize != 0) throw EAESError("Invalid buffer size for decryption");
        const AesPath path = bestAesPath();
        runBlockLoop(source, n, dest, progress, [&schedule, path](std::uint8_t* data, std::size_t blocks) {
            decryptBlocks(schedule, data, data, blocks, path);
        });
    });
}

// The stored plain length L fits ciphertext of c bytes when c holds exactly
// ceil(L / 16) blocks. Anything else is a damaged payload; acting on it would
// cut real data or extend the output with bytes that were never there.
void checkStoredLength(std::int64_t storedLength, std::int64_t cipherLength) {
    if (cipherLength < 0) throw EAESError("Damaged data: the encrypted content is shorter than its length field");
    if (cipherLength % BlockSize != 0) return;  // the block loop reports this one
    if (storedLength < 0 || storedLength > cipherLength || cipherLength - storedLength >= BlockSize)
        throw EAESError(DamagedLengthMessage);
}

std::int64_t readStoredLength(Stream& source) {
    std::array<std::uint8_t, 8> bytes{};
    source.readExact(bytes);
    return load64le(bytes.data());
}

// Passes on the first `limit` bytes written to it and drops the rest: the
// zero padding of the last block.
class LimitedWriter final : public Stream {
public:
    LimitedWriter(Stream& inner, std::int64_t limit) : inner_(inner), room_(limit) {}
    std::size_t write(std::span<const std::uint8_t> data) override {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(room_, static_cast<std::int64_t>(data.size())));
        inner_.writeExact(data.first(n));
        room_ -= static_cast<std::int64_t>(n);
        return data.size();
    }
    std::size_t read(std::span<std::uint8_t>) override { throw EReadError(); }
    std::int64_t size() override { return inner_.size(); }
    std::int64_t position() override { return inner_.position(); }
    void seek(std::int64_t) override { throw EWriteError(); }
    void setSize(std::int64_t) override { throw EWriteError(); }

private:
    Stream& inner_;
    std::int64_t room_;
};

// Deciphers c bytes at source's position into dest at its position P, then
// cuts dest to P + L and moves it back to P.
void decryptPayload(Stream& source, Stream& dest, std::string_view password, std::int64_t storedLength,
                    std::int64_t cipherLength, AESKeySize keySize, ProgressState& progress) {
    checkStoredLength(storedLength, cipherLength);
    const std::int64_t start = dest.position();
    std::vector<std::uint8_t> key = KeyFromPassword(password, keySize);
    WipeOnExit wipeKey(key);
    if (cipherLength > 0) decryptExact(source, cipherLength, key, dest, &progress);
    dest.setSize(start + storedLength);
    dest.seek(start);
}

// The ciphertext length of a payload that ends at dataLength; negative when
// dataLength cannot even hold the length field.
std::int64_t cipherBytesBefore(std::int64_t dataLength) noexcept {
    return dataLength < 8 ? -1 : dataLength - 8;
}

}  // namespace

EncryptingWriter::EncryptingWriter(Stream& dest, std::string_view password)
    : dest_(dest), start_(dest.position()), path_(bestAesPath()), buffer_(ChunkBytes) {
    std::vector<std::uint8_t> key = KeyFromPassword(password, AESKeySize::Bits128);
    WipeOnExit wipeKey(key);
    AESKey128 raw;
    std::copy(key.begin(), key.end(), raw.begin());
    schedule_ = ExpandKeyForEncryption(raw);
    secureWipe(raw.data(), raw.size());
    const std::array<std::uint8_t, 8> placeholder{};
    dest_.writeExact(placeholder);
}

EncryptingWriter::~EncryptingWriter() {
    secureWipe(&schedule_, sizeof schedule_);
    secureWipe(buffer_.data(), buffer_.size());
}

std::size_t EncryptingWriter::write(std::span<const std::uint8_t> data) {
    if (finished_) throw EWriteError();
    const std::size_t total = data.size();
    while (!data.empty()) {
        const std::size_t n = std::min(buffer_.size() - buffered_, data.size());
        std::memcpy(buffer_.data() + buffered_, data.data(), n);
        buffered_ += n;
        data = data.subspan(n);
        if (buffered_ == buffer_.size()) encipherAndWrite(buffered_);
    }
    plainLength_ += static_cast<std::int64_t>(total);
    return total;
}

void EncryptingWriter::encipherAndWrite(std::size_t length) {
    // Whole blocks only; a partial block stays for the next write or finish().
    const std::size_t whole = length & ~static_cast<std::size_t>(BlockSize - 1);
    encryptBlocks(schedule_, buffer_.data(), buffer_.data(), whole / BlockSize, path_);
    dest_.writeExact(std::span<const std::uint8_t>(buffer_.data(), whole));
    std::memmove(buffer_.data(), buffer_.data() + whole, length - whole);
    buffered_ = length - whole;
}

std::int64_t EncryptingWriter::finish() {
    if (finished_) return plainLength_;
    finished_ = true;
    if (buffered_ % BlockSize != 0) {
        const std::size_t padded = (buffered_ + BlockSize - 1) & ~static_cast<std::size_t>(BlockSize - 1);
        std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(padded), 0);
        buffered_ = padded;
    }
    encipherAndWrite(buffered_);
    const std::int64_t end = dest_.position();
    std::array<std::uint8_t, 8> count{};
    store64le(count.data(), plainLength_);
    dest_.seek(start_);
    dest_.writeExact(count);
    dest_.seek(end);
    return plainLength_;
}

std::size_t EncryptingWriter::read(std::span<std::uint8_t>) {
    throw EReadError();
}

void EncryptingWriter::seek(std::int64_t position) {
    if (position != plainLength_) throw EWriteError();
}

void EncryptingWriter::setSize(std::int64_t) {
    throw EWriteError();
}

std::vector<std::uint8_t> KeyFromPassword(std::string_view password, AESKeySize keySize) {
    std::size_t length = 0;
    switch (keySize) {
        case AESKeySize::Bits128:
            length = 16;
            break;
        case AESKeySize::Bits192:
            length = 24;
            break;
        case AESKeySize::Bits256:
            length = 32;
            break;
        default:
            throw EAESError("Invalid key size");
    }
    std::vector<std::uint8_t> key(length, 0);
    std::copy_n(password.begin(), std::min(length, password.size()), key.begin());
    return key;
}

void EncryptStreamECB(Stream& source, std::int64_t count, std::span<const std::uint8_t> key, Stream& dest,
                      ProgressState* progress) {
    encryptExact(source, bytesToProcess(source, count), key, dest, progress);
}

void DecryptStreamECB(Stream& source, std::int64_t count, std::span<const std::uint8_t> key, Stream& dest,
                      ProgressState* progress) {
    decryptExact(source, bytesToProcess(source, count), key, dest, progress);
}

void EncryptStreamAES(Stream& source, Stream& dest, std::string_view password, AESKeySize keySize,
                      ProgressState& progress) {
    std::vector<std::uint8_t> key = KeyFromPassword(password, keySize);
    WipeOnExit wipeKey(key);
    source.seek(0);
    std::array<std::uint8_t, 8> length{};
    store64le(length.data(), source.size());
    // Checked, unlike a bare write: an empty source writes no block, and a
    // lost length field would otherwise pass for success.
    dest.writeExact(length);
    EncryptStreamECB(source, 0, key, dest, &progress);
}

void DecryptStreamAES(Stream& source, Stream& dest, std::string_view password, std::int64_t dataLength,
                      AESKeySize keySize, ProgressState& progress) {
    source.seek(0);
    const std::int64_t storedLength = readStoredLength(source);
    const std::int64_t cipherLength = std::min(cipherBytesBefore(dataLength), source.size() - 8);
    decryptPayload(source, dest, password, storedLength, cipherLength, keySize, progress);
}

void DecryptStreamTo(Stream& source, Stream& sink, std::string_view password, std::int64_t dataLength,
                     ProgressState& progress) {
    source.seek(0);
    const std::int64_t storedLength = readStoredLength(source);
    const std::int64_t cipherLength = std::min(cipherBytesBefore(dataLength), source.size() - 8);
    checkStoredLength(storedLength, cipherLength);
    std::vector<std::uint8_t> key = KeyFromPassword(password, AESKeySize::Bits128);
    WipeOnExit wipeKey(key);
    LimitedWriter plain(sink, storedLength);
    if (cipherLength > 0) decryptExact(source, cipherLength, key, plain, &progress);
}

std::int64_t PayloadPlainLength(Stream& source) {
    source.seek(0);
    return readStoredLength(source);
}

void DecryptBodyAES(Stream& source, Stream& dest, std::string_view password, std::int64_t dataLength,
                    ProgressState& progress) {
    const std::int64_t storedLength = readStoredLength(source);
    decryptPayload(source, dest, password, storedLength, cipherBytesBefore(dataLength), AESKeySize::Bits128, progress);
}

std::string EncryptTextAES(std::string_view text, std::string_view password, AESKeySize keySize) {
    std::vector<std::uint8_t> key = KeyFromPassword(password, keySize);
    WipeOnExit wipeKey(key);
    MemoryStream source(std::vector<std::uint8_t>(text.begin(), text.end()));
    MemoryStream dest;
    std::array<std::uint8_t, 8> length{};
    store64le(length.data(), static_cast<std::int64_t>(text.size()));
    dest.writeExact(length);
    EncryptStreamECB(source, 0, key, dest, nullptr);
    std::vector<std::uint8_t> plain = source.takeBytes();
    secureWipe(plain.data(), plain.size());
    return BytesToHex(dest.bytes());
}

std::string DecryptTextAES(std::string_view hexText, std::string_view password, AESKeySize keySize) {
    std::vector<std::uint8_t> key = KeyFromPassword(password, keySize);
    WipeOnExit wipeKey(key);
    MemoryStream source(HexToBytes(hexText));
    MemoryStream dest;
    readStoredLength(source);  // the text form keeps its padding; the length is not applied
    const std::int64_t cipherLength = source.size() - 8;
    if (cipherLength > 0) DecryptStreamECB(source, cipherLength, key, dest, nullptr);
    std::vector<std::uint8_t> plain = dest.takeBytes();
    std::string text(plain.begin(), plain.end());
    secureWipe(plain.data(), plain.size());
    return text;
}

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        hex.push_back(Digits[b >> 4]);
        hex.push_back(Digits[b & 0x0f]);
    }
    return hex;
}

std::vector<std::uint8_t> HexToBytes(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve((hex.size() + 1) / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::string_view pair = hex.substr(i, 2);
        int value = 0;
        for (const char c : pair) {
            const int digit = hexDigitValue(c);
            if (digit < 0) throw EConvertError::notAnInteger("0x" + std::string(pair));
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

void secureWipe(void* data, std::size_t length) noexcept {
    if (data != nullptr && length > 0) wipeMemory(data, length);
}

}  // namespace kelvora::crypto
