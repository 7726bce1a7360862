#include "core/strong/StrongFile.h"

#include "core/crypto/Compression.h"
#include "core/crypto/WipeMemory.h"
#include "core/strong/StrongErrors.h"
#if !defined(KELVORA_WITHOUT_ZSTD)
#include "core/strong/ZstdCodec.h"
#endif

#include <algorithm>
#include <vector>

namespace kelvora::strong {
namespace {

constexpr std::array<std::uint8_t, 8> LocatorMagic = HeaderMagic;

}  // namespace

void appendLocator(Stream& out, std::int64_t bodySize) {
    std::array<std::uint8_t, LocatorSize> locator{};
    std::copy(LocatorMagic.begin(), LocatorMagic.end(), locator.begin());
    storeLe64(locator.data() + LocatorMagic.size(), static_cast<std::uint64_t>(bodySize));
    out.seek(out.size());
    out.writeExact(locator);
}

std::optional<BodyExtent> findProgramBody(Stream& program) {
    const std::int64_t size = program.size();
    if (size < static_cast<std::int64_t>(LocatorSize)) return std::nullopt;
    std::array<std::uint8_t, LocatorSize> locator{};
    program.seek(size - static_cast<std::int64_t>(LocatorSize));
    program.readExact(locator);
    if (!std::equal(LocatorMagic.begin(), LocatorMagic.end(), locator.begin())) return std::nullopt;
    const std::uint64_t bodySize = loadLe64(locator.data() + LocatorMagic.size());
    const std::int64_t end = size - static_cast<std::int64_t>(LocatorSize);
    if (bodySize < MinHeaderSize || bodySize > static_cast<std::uint64_t>(end)) {
        throw EDamaged("its end record points outside the program");
    }
    const BodyExtent extent{end - static_cast<std::int64_t>(bodySize), end};
    program.seek(extent.start);
    if (!startsWithStrongHeader(program)) throw EDamaged("its end record does not point at a Kelvora 2 header");
    return extent;
}

bool startsWithStrongHeader(Stream& in) {
    std::array<std::uint8_t, HeaderMagic.size()> magic{};
    const std::int64_t at = in.position();
    const bool read = in.read(magic) == magic.size();
    in.seek(at);
    return read && hasHeaderMagic(magic);
}

StrongReader::StrongReader(Stream& in, BodyExtent extent, const Backend& backend)
    : in_(in), extent_(extent), backend_(backend) {
    std::array<std::uint8_t, MaxHeaderSize> bytes{};
    std::size_t available = 0;
    in_.seek(extent.start);
    if (extent.end == Stream::UnknownSize) {
        // In order: the shorter header first, the rest once its version
        // (the byte after the magic) asks for more. A read never takes a
        // byte of the chunks.
        available = in_.read(std::span(bytes.data(), MinHeaderSize));
        const std::size_t size = available == MinHeaderSize ? headerSize(bytes[HeaderMagic.size()]) : 0;
        if (size > available) available += in_.read(std::span(bytes.data() + available, size - available));
    } else {
        // As much of the header as the body holds, the longest one at most.
        available = static_cast<std::size_t>(std::min<std::int64_t>(extent.end - extent.start, MaxHeaderSize));
        in_.readExact(std::span(bytes.data(), available));
    }
    header_ = Header::parse(std::span<const std::uint8_t>(bytes.data(), available));
    headerBytes_ = header_.serialize();
}

StrongReader::~StrongReader() = default;

bool StrongReader::unlock(std::string_view password, const ProgressState& progress) {
    std::optional<AeadKey> key = openFileKey(header_, password, backend_, progress);
    if (!key) return false;
    if (extent_.end == Stream::UnknownSize) {
        opened_ = std::make_unique<OpeningStream>(in_, *key, headerBytes_, header_.chunkSize, backend_);
    } else {
        opened_ = std::make_unique<OpeningStream>(in_, extent_.start + static_cast<std::int64_t>(headerBytes_.size),
                                                  extent_.end, *key, headerBytes_, header_.chunkSize, backend_);
    }
    crypto::wipeMemory(key->data(), key->size());
    std::vector<std::uint8_t> record(metadataSize(header_.version));
    if (opened_->read(record) != record.size()) throw EDamaged("its metadata record is cut short");
    metadata_ = Metadata::parse(record, header_.version);
#if defined(KELVORA_WITHOUT_ZSTD)
    // A program built without zstd (the Windows self-unlocking program, for
    // which Debian has no zstd) says so before anything is written.
    if (metadata_.codec == Codec::Zstd) {
        throw Exception(
            "its content is zstd-compressed, which this program cannot expand; open it with Kelvora itself "
            "(kelvora-cli unlock)");
    }
#endif
    return true;
}

void StrongReader::restore(Stream& out, ProgressState& progress) {
    if (!opened_) throw EReadError("The file has not been unlocked.");
    progress.setStepText(steps::Decrypting);
    switch (metadata_.codec) {
        case Codec::Stored:
            // Read in order, the length is only known at the end: to it.
            copyWithProgress(*opened_, out,
                             opened_->size() < 0 ? Stream::UnknownSize : opened_->size() - opened_->position(),
                             progress);
            break;
        case Codec::Zlib:
            progress.setStepText(steps::Decompressing);
            try {
                // Bytes after the stream that the decoder has already read
                // are past its end as much as those the check below reads.
                if (crypto::DecompressFileStream(*opened_, out, progress)) {
                    throw EDamaged("it holds data after the end of its content");
                }
            } catch (const EDecompressionError&) {
                // Every chunk passed its check, so these bytes were sealed as
                // they are: written so by a faulty or hostile writer.
                throw EDamaged("its compressed content is not a valid zlib stream");
            }
            break;
        case Codec::Zstd:
#if defined(KELVORA_WITHOUT_ZSTD)
            throw Exception("its content is zstd-compressed, which this program cannot expand");
#else
            progress.setStepText(steps::Decompressing);
            zstdDecompress(*opened_, out, progress);
            break;
#endif
    }
    // Reading on to the end checks every chunk up to the last, so that a
    // cut file is caught even where the compressed stream ended in time.
    std::array<std::uint8_t, 1> extra{};
    if (opened_->read(extra) != 0) throw EDamaged("it holds data after the end of its content");
}

}  // namespace kelvora::strong
