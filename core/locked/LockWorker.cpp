#include "core/locked/LockWorker.h"

#include "core/crypto/Compression.h"
#include "core/crypto/Md5.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/locked/StrongLocked.h"
#include "core/locked/TempFiles.h"
#include "core/strong/KeyDerivation.h"
#include "core/strong/StrongFile.h"
#include "core/strong/StrongFormat.h"

#include <charconv>
#include <system_error>

namespace kelvora::locked {
namespace {

// The setting's number is the format's number: Strong is Encryption 2.
static_assert(static_cast<int>(config::EncryptionSetting::Strong) == strong::StrongEncryption);

void requireNumber(const std::string& text) {
    if (!config::settingNumber(text)) throw EConvertError::notAnInteger(text);
}

}  // namespace

LockFormat lockFormatFrom(const config::TSysConfigRec& settings) {
    // A value that is no number is told as such before one that is out of range.
    requireNumber(settings.Encryption);
    requireNumber(settings.Compression);
    // Any other number would write a first character that no reader maps
    // the way this writer meant it.
    const std::optional<config::EncryptionSetting> encryption = config::encryptionSetting(settings);
    if (!encryption) {
        throw ESettingError("The Encryption setting \"" + settings.Encryption +
                            "\" is not supported: use 0 (stored plain), 1 (encrypted) or 2 (Strong, Kelvora 2).");
    }
    const std::optional<int> compression = config::compressionLevel(settings);
    if (!compression) {
        throw ESettingError("The Compression setting \"" + settings.Compression +
                            "\" is not supported: use 0 (none), 1 (Fastest), 2 (Default) or 3 (Max).");
    }
    return {static_cast<int>(*encryption), *compression};
}

LockedFileTrailer makeTrailer(std::string_view kind, const LockFormat& format, std::string_view password,
                              const std::filesystem::path& source) {
    LockedFileTrailer trailer;
    trailer.Kind = std::string(kind);
    // The digit of the number the writer acted on, so that a setting such as
    // "01" cannot store "0" for a body that was encrypted.
    trailer.Encryption = std::to_string(format.encryption);
    trailer.Compression = std::to_string(format.compression);
    trailer.Verifier = crypto::PasswordDigest(password);
    trailer.Magic = std::string(LockedMagic);
    trailer.FileName = cutUtf8(namePart(source.string()), TrailerLayout::FileNameCapacity);
    return trailer;
}

mode_t lockedOutputMode(const LockFormat& format, const std::filesystem::path& source) {
    if (format.encryption != 0) return 0666;
    // A source that cannot be looked at is not read either; the lock fails
    // there, and until then the strictest mode does no harm.
    return permissionsOf(source).value_or(0600) & 0666;
}

void appendTrailer(Stream& out, LockedFileTrailer trailer, std::int64_t bodySize) {
    trailer.BodySize = bodySize;
    const TrailerBytes bytes = trailer.serialize();
    out.seek(out.size());
    out.writeExact(bytes);
}

LockedBodyWriter::LockedBodyWriter(std::filesystem::path source, LockFormat format, std::string password,
                                   const config::TSysConfigRec& settings, ProgressState& progress)
    : source_(std::move(source)),
      format_(format),
      password_(std::move(password)),
      settings_(settings),
      progress_(progress) {}

LockedBodyWriter::~LockedBodyWriter() {
    crypto::secureWipe(password_.data(), password_.size());
}

void LockedBodyWriter::prepare() {
    progress_.setStepText(format_.compression != 0 ? steps::Compressing : steps::Encrypting);
}

std::int64_t LockedBodyWriter::writeBody(Stream& out) {
    FileStream input(source_, FileStream::Mode::Read);
    return writeBody(input, out);
}

std::int64_t LockedBodyWriter::writeBody(FileStream& input, Stream& out) {
    return writeLockedBody(input, out, format_, password_, progress_);
}

// Compression and encryption run as one pass: the zlib stream goes straight
// into the cipher, whose 8-byte count is filled in once the stream's length
// is known, so no intermediate file is written.
std::int64_t writeLockedBody(Stream& input, Stream& out, const LockFormat& format, std::string_view password,
                             ProgressState& progress) {
    const std::int64_t start = out.position();
    const bool knownSize = input.size() >= 0;
    if (format.compression != 0) {
        const auto level = static_cast<crypto::CompressionLevel>(format.compression);
        if (format.encryption == 1) {
            crypto::EncryptingWriter cipher(out, password);
            crypto::CompressFileStream(input, cipher, level, progress);
            cipher.finish();
        } else {
            crypto::CompressFileStream(input, out, level, progress);
        }
        progress.setStepText(steps::Encrypting);
    } else if (format.encryption == 1 && knownSize) {
        crypto::EncryptStreamAES(input, out, password, crypto::AESKeySize::Bits128, progress);
    } else if (format.encryption == 1) {
        // The count goes first in the payload: written once the end is known.
        crypto::EncryptingWriter cipher(out, password);
        copyWithProgress(input, cipher, Stream::UnknownSize, progress);
        cipher.finish();
    } else {
        copyWithProgress(input, out, knownSize ? input.size() - input.position() : Stream::UnknownSize, progress);
    }
    return out.size() - start;
}

void LockedBodyWriter::removeTemporary() {
    progress_.setStepText(steps::DeleteTempfile);
}

void LockWorker(const std::filesystem::path& file, BatchContext& context) {
    const LockFormat format = lockFormatFrom(context.settings());
    if (format.encryption == strong::StrongEncryption) return lockStrongFile(file, format, context);
    const std::optional<OutputPlan> plan = context.planOutput(file, lockedOutputPath(file));
    if (!plan) return;
    const LockedFileTrailer trailer = makeTrailer(KindLockedFile, format, context.BatchPassword(), file);

    LockedBodyWriter body(file, format, context.BatchPassword(), context.settings(), context.progress());
    body.prepare();
    // Opened first: its size sizes the output's buffer without another look at the file.
    FileStream source(file, FileStream::Mode::Read);
    FileOutput& output = context.createOutput(*plan, source.size(), lockedOutputMode(format, file));
    const std::int64_t bodySize = body.writeBody(source, output.stream());
    source.close();
    appendTrailer(output.stream(), trailer, bodySize);
    context.commitOutput(output, *plan);
    body.removeTemporary();
}

void lockStream(Stream& input, const std::filesystem::path& output, const std::string& storedName,
                BatchContext& context) {
    const LockFormat format = lockFormatFrom(context.settings());
    const std::optional<OutputPlan> plan = context.planOutput("-", output);
    if (!plan) return;
    // A plain body can be read without the password: owner only.
    FileOutput& out = context.createOutput(*plan, 0, format.encryption != 0 ? 0666 : 0600);
    const std::string name = cutUtf8(namePart(storedName), TrailerLayout::FileNameCapacity);
    if (format.encryption == strong::StrongEncryption) {
        strong::LockRequest request;
        request.compression = format.compression;
        request.storedName = name;
        strong::PasswordKey& key = context.strongKey().get(context.BatchPassword(), request.kdf, context.progress());
        strong::writeStrongBody(input, out.stream(), request, key, context.progress());
    } else {
        context.progress().setStepText(format.compression != 0 ? steps::Compressing : steps::Encrypting);
        const std::int64_t bodySize =
            writeLockedBody(input, out.stream(), format, context.BatchPassword(), context.progress());
        appendTrailer(out.stream(), makeTrailer(KindLockedFile, format, context.BatchPassword(), name), bodySize);
    }
    context.commitOutput(out, *plan);
}

}  // namespace kelvora::locked
