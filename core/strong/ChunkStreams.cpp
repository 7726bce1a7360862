#include "core/strong/ChunkStreams.h"

#include "core/crypto/StreamCipher.h"
#include "core/strong/StrongErrors.h"

#include <algorithm>
#include <string>

namespace kelvora::strong {
namespace {

std::span<const std::uint8_t> associatedData(std::uint64_t index, const HeaderBytes& header) {
    return index == 0 ? std::span<const std::uint8_t>(header) : std::span<const std::uint8_t>();
}

std::string partName(std::uint64_t index, std::uint64_t count) {
    return "part " + std::to_string(index + 1) + " of " + std::to_string(count);
}

}  // namespace

SealingStream::SealingStream(Stream& out, const AeadKey& key, const HeaderBytes& header, std::uint32_t chunkSize,
                             const Backend& backend)
    : out_(out), key_(key), header_(header), chunkSize_(chunkSize), backend_(backend), box_(chunkSize + TagSize) {
    plain_.reserve(chunkSize);
}

SealingStream::~SealingStream() {
    crypto::secureWipe(key_.data(), key_.size());
    crypto::secureWipe(plain_.data(), plain_.capacity());
}

std::size_t SealingStream::write(std::span<const std::uint8_t> data) {
    std::size_t taken = 0;
    while (taken < data.size()) {
        if (plain_.size() == chunkSize_) sealBuffered(false);
        // A whole chunk with more data after it in this same write is sealed
        // straight from the caller's buffer: no copy, and it is not the last.
        if (plain_.empty() && data.size() - taken > chunkSize_) {
            sealChunk(data.subspan(taken, chunkSize_), false);
            taken += chunkSize_;
            continue;
        }
        const std::size_t piece = std::min(data.size() - taken, chunkSize_ - plain_.size());
        plain_.insert(plain_.end(), data.begin() + static_cast<std::ptrdiff_t>(taken),
                      data.begin() + static_cast<std::ptrdiff_t>(taken + piece));
        taken += piece;
    }
    written_ += static_cast<std::int64_t>(data.size());
    return data.size();
}

void SealingStream::finish() {
    if (finished_) return;
    if (plain_.empty()) throw EWriteError("A Kelvora 2 stream cannot end with an empty chunk.");
    sealBuffered(true);
    finished_ = true;
}

void SealingStream::sealBuffered(bool last) {
    sealChunk(plain_, last);
    crypto::secureWipe(plain_.data(), plain_.size());
    plain_.clear();
}

void SealingStream::sealChunk(std::span<const std::uint8_t> plain, bool last) {
    const std::span<std::uint8_t> box(box_.data(), plain.size() + TagSize);
    backend_.seal(box, plain, key_, chunkNonce(index_, last), associatedData(index_, header_));
    out_.writeExact(box);
    ++index_;
}

std::size_t SealingStream::read(std::span<std::uint8_t>) {
    throw EReadError();
}

void SealingStream::seek(std::int64_t position) {
    if (position != written_) throw EWriteError("A sealing stream only moves forward.");
}

void SealingStream::setSize(std::int64_t) {
    throw EWriteError();
}

OpeningStream::OpeningStream(Stream& in, std::int64_t bodyStart, std::int64_t bodyEnd, const AeadKey& key,
                             const HeaderBytes& header, std::uint32_t chunkSize, const Backend& backend)
    : in_(in), bodyStart_(bodyStart), key_(key), header_(header), chunkSize_(chunkSize), backend_(backend) {
    const std::int64_t fullBox = static_cast<std::int64_t>(chunkSize) + static_cast<std::int64_t>(TagSize);
    const std::int64_t length = bodyEnd - bodyStart;
    // Every chunk, the last included, holds at least one plaintext byte
    // after its tag; anything shorter was cut.
    if (length <= 0) throw EDamaged("it ends right after its header");
    chunkCount_ = static_cast<std::uint64_t>((length + fullBox - 1) / fullBox);
    lastBoxSize_ = length - static_cast<std::int64_t>(chunkCount_ - 1) * fullBox;
    if (lastBoxSize_ <= static_cast<std::int64_t>(TagSize)) {
        throw EDamaged("it ends early, inside " + partName(chunkCount_ - 1, chunkCount_));
    }
    plainSize_ = length - static_cast<std::int64_t>(chunkCount_ * TagSize);
    box_.resize(static_cast<std::size_t>(fullBox));
    plain_.resize(chunkSize);
}

OpeningStream::~OpeningStream() {
    crypto::secureWipe(key_.data(), key_.size());
    crypto::secureWipe(plain_.data(), plain_.size());
}

void OpeningStream::openNext() {
    openNextInto(plain_.data());
    offset_ = 0;
}

void OpeningStream::openNextInto(std::uint8_t* destination) {
    const bool last = next_ + 1 == chunkCount_;
    const std::int64_t fullBox = static_cast<std::int64_t>(box_.size());
    const auto boxSize = static_cast<std::size_t>(last ? lastBoxSize_ : fullBox);
    in_.seek(bodyStart_ + static_cast<std::int64_t>(next_) * fullBox);
    const std::span<std::uint8_t> box(box_.data(), boxSize);
    in_.readExact(box);
    const std::span<std::uint8_t> plain(destination, boxSize - TagSize);
    const std::span<const std::uint8_t> ad = associatedData(next_, header_);
    if (!backend_.open(plain, box, key_, chunkNonce(next_, last), ad)) {
        // A whole chunk that opens as an inner one, at the end of the body:
        // the chunks after it are missing. Told apart only for the message.
        if (last && backend_.open(plain, box, key_, chunkNonce(next_, false), ad)) {
            crypto::secureWipe(plain.data(), plain.size());
            throw EDamaged("it ends early: the parts after " + partName(next_, chunkCount_) + " are missing");
        }
        throw EDamaged(partName(next_, chunkCount_) + " fails its authentication check");
    }
    plainLength_ = plain.size();
    ++next_;
}

std::size_t OpeningStream::read(std::span<std::uint8_t> buffer) {
    std::size_t given = 0;
    while (given < buffer.size()) {
        if (offset_ == plainLength_) {
            if (next_ == chunkCount_) break;
            // Room for a whole chunk: it opens straight into the caller's
            // buffer; on a failed check the read raises and the bytes there
            // are not the caller's to use (the backends leave none anyway).
            if (buffer.size() - given >= chunkSize_) {
                openNextInto(buffer.data() + given);
                given += plainLength_;
                offset_ = plainLength_;
                continue;
            }
            openNext();
        }
        const std::size_t piece = std::min(buffer.size() - given, plainLength_ - offset_);
        std::copy_n(plain_.begin() + static_cast<std::ptrdiff_t>(offset_), piece, buffer.begin() + given);
        offset_ += piece;
        given += piece;
    }
    position_ += static_cast<std::int64_t>(given);
    return given;
}

std::size_t OpeningStream::write(std::span<const std::uint8_t>) {
    throw EWriteError();
}

void OpeningStream::seek(std::int64_t position) {
    if (position != position_) throw EReadError("An opening stream only moves forward.");
}

void OpeningStream::setSize(std::int64_t) {
    throw EWriteError();
}

}  // namespace kelvora::strong
