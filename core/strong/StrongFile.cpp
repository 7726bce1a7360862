#include "core/strong/StrongFile.h"

#include "core/crypto/Compression.h"
#include "core/strong/StrongErrors.h"

#include <algorithm>
#include <vector>

namespace kelvora::strong {
namespace {

constexpr std::array<std::uint8_t, 8> LocatorMagic = HeaderMagic;

}  // namespace

std::int64_t writeStrongBody(Stream& source, Stream& out, const LockRequest& request, std::string_view password,
                             crypto::ProgressState& progress, const Backend& backend) {
    const std::int64_t start = out.position();
    progress.setStepText(std::string(DerivingKeyText));
    Header header;
    header.kind = request.kind;
    header.kdfParams = request.kdf;
    header.chunkSize = request.chunkSize;
    backend.randomBytes(header.salt);
    const FileKeys keys = deriveKeys(header, password, backend, progress);
    header.keyCheck = keys.check;
    const HeaderBytes headerBytes = header.serialize();
    out.writeExact(headerBytes);

    SealingStream sealed(out, keys.payload, headerBytes, header.chunkSize, backend);
    sealed.writeExact(Metadata{request.compression, request.storedName}.serialize());
    if (request.compression != 0) {
        progress.setStepText(crypto::steps::Compressing);
        crypto::CompressFileStream(source, sealed, static_cast<crypto::CompressionLevel>(request.compression),
                                   progress);
    } else {
        progress.setStepText(crypto::steps::Encrypting);
        crypto::copyWithProgress(source, sealed, source.size() - source.position(), progress);
    }
    sealed.finish();
    return out.position() - start;
}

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
    if (bodySize < HeaderSize || bodySize > static_cast<std::uint64_t>(end)) {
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
    if (extent.end - extent.start < static_cast<std::int64_t>(HeaderSize)) {
        throw EDamaged("it ends inside its header");
    }
    in_.seek(extent.start);
    in_.readExact(headerBytes_);
    header_ = Header::parse(headerBytes_);
}

StrongReader::~StrongReader() = default;

bool StrongReader::unlock(std::string_view password, const crypto::ProgressState& progress) {
    const FileKeys keys = rememberedOrDerivedKeys(headerBytes_, header_, password, backend_, progress);
    if (!keys.matches(header_)) return false;
    opened_ = std::make_unique<OpeningStream>(in_, extent_.start + static_cast<std::int64_t>(HeaderSize), extent_.end,
                                              keys.payload, headerBytes_, header_.chunkSize, backend_);
    std::array<std::uint8_t, MetadataSize> record{};
    if (opened_->read(record) != record.size()) throw EDamaged("its metadata record is cut short");
    metadata_ = Metadata::parse(record);
    return true;
}

void StrongReader::restore(Stream& out, crypto::ProgressState& progress) {
    if (!opened_) throw EReadError("The file has not been unlocked.");
    progress.setStepText(crypto::steps::Decrypting);
    if (metadata_.compression != 0) {
        progress.setStepText(crypto::steps::Decompressing);
        try {
            crypto::DecompressFileStream(*opened_, out, progress);
        } catch (const EDecompressionError&) {
            // Every chunk passed its check, so these bytes were sealed as
            // they are: written so by a faulty or hostile writer.
            throw EDamaged("its compressed content is not a valid zlib stream");
        }
    } else {
        crypto::copyWithProgress(*opened_, out, opened_->size() - opened_->position(), progress);
    }
    // Reading on to the end checks every chunk up to the last, so that a
    // cut file is caught even where the zlib stream ended in time.
    std::array<std::uint8_t, 1> extra{};
    if (opened_->read(extra) != 0) throw EDamaged("it holds data after the end of its content");
    // The keys were for this one file.
    forgetRememberedKeys();
}

}  // namespace kelvora::strong
