#pragma once

// Stream and text encryption under password-derived keys: the
// EncryptedPayload form (8-byte little-endian plain length, then AES-ECB
// blocks, the last one zero-filled) and its hexadecimal text form.

#include "core/crypto/Aes.h"
#include "core/io/ProgressState.h"
#include "core/io/Stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::crypto {

enum class AESKeySize : int { Bits128 = 0, Bits192 = 1, Bits256 = 2 };

// The block loops move this many bytes per read and write. Progress and the
// cancel flag are served after every 128 bytes within it.
inline constexpr std::size_t CipherChunkBytes = 1024 * 1024;

// The key is the password's own bytes, zero-filled to 16, 24 or 32 bytes.
std::vector<std::uint8_t> KeyFromPassword(std::string_view password, AESKeySize keySize);

// Writes the EncryptedPayload of the whole of source at dest's position.
// Progress: State 2, BytesTotal/BytesDone; raises EAESExitError when
// progress.CancelFlag is -1 after a full block (blocks enciphered before the
// stop are written to dest).
void EncryptStreamAES(Stream& source, Stream& dest, std::string_view password, AESKeySize keySize,
                      ProgressState& progress = ProgressState::global());

// Write-only stream that enciphers what is written into it as the payload
// of EncryptStreamAES (128-bit key) at dest's position, for content whose
// length is not known in advance: the 8-byte count is written first as a
// placeholder and filled in by finish(), so dest must be seekable. Nothing
// here reports progress; the stage feeding it does.
class EncryptingWriter final : public Stream {
public:
    EncryptingWriter(Stream& dest, std::string_view password);
    ~EncryptingWriter() override;

    std::size_t write(std::span<const std::uint8_t> data) override;
    // Pads and writes the last block, writes the count at the start and
    // leaves dest at the payload's end. Returns the count of plain bytes.
    std::int64_t finish();

    std::size_t read(std::span<std::uint8_t> buffer) override;  // refused: EReadError
    std::int64_t size() override { return plainLength_; }
    std::int64_t position() override { return plainLength_; }
    void seek(std::int64_t position) override;    // refused unless to position()
    void setSize(std::int64_t newSize) override;  // refused: EWriteError

private:
    void encipherAndWrite(std::size_t length);

    Stream& dest_;
    std::int64_t start_;
    ExpandedKey128 schedule_;
    AesPath path_;
    std::vector<std::uint8_t> buffer_;
    std::size_t buffered_ = 0;
    std::int64_t plainLength_ = 0;
    bool finished_ = false;
};

// Reads the payload from the start of source, the ciphertext limited to
// dataLength - 8 bytes and to the end of source, writes the plain bytes at
// dest's position P, sets dest's size to P + L and moves dest back to P.
// A stored L that does not fit the ciphertext raises EAESError.
void DecryptStreamAES(Stream& source, Stream& dest, std::string_view password, std::int64_t dataLength,
                      AESKeySize keySize, ProgressState& progress = ProgressState::global());

// The pipeline form: the payload from the start of source as above, its
// plain bytes written to sink in order, exactly as many as the count says
// (sink is neither cut nor moved back, so it may be a pipe).
void DecryptStreamTo(Stream& source, Stream& sink, std::string_view password, std::int64_t dataLength,
                     ProgressState& progress);
// The count of plain bytes a payload declares (its first 8 bytes, read from
// the start of source).
std::int64_t PayloadPlainLength(Stream& source);

// The self-unlocking program's form: the payload starts at source's current
// position and its ciphertext is exactly dataLength - 8 bytes, so a source
// that ends sooner raises EReadError; 128-bit key. Otherwise as above.
void DecryptBodyAES(Stream& source, Stream& dest, std::string_view password, std::int64_t dataLength,
                    ProgressState& progress = ProgressState::global());

// The block loops. A count of 0 means the whole of source from its start;
// otherwise min(count, size - position). `progress` null means a text
// operation: no progress and no cancel check.
void EncryptStreamECB(Stream& source, std::int64_t count, std::span<const std::uint8_t> key, Stream& dest,
                      ProgressState* progress);
void DecryptStreamECB(Stream& source, std::int64_t count, std::span<const std::uint8_t> key, Stream& dest,
                      ProgressState* progress);

// Text forms; they never touch ProgressState.
std::string EncryptTextAES(std::string_view text, std::string_view password, AESKeySize keySize);
// Returns the plain bytes with the zero padding of the last block kept.
std::string DecryptTextAES(std::string_view hexText, std::string_view password, AESKeySize keySize);

// Two uppercase hexadecimal digits per byte.
std::string BytesToHex(std::span<const std::uint8_t> bytes);
// Pairs of hexadecimal digits (either case; a lone last digit counts alone);
// raises EConvertError "'0x..' is not a valid integer value" on a bad pair.
std::vector<std::uint8_t> HexToBytes(std::string_view hex);

// Overwrites memory holding keys or passwords so it does not linger.
void secureWipe(void* data, std::size_t length) noexcept;

}  // namespace kelvora::crypto
