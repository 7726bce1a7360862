/*
 * Connects the Kelvora 2 reader and writer to the lock and unlock batches. Each way of reading
 * follows one order: build a StrongReader on the body, compare its kind with its place, unlock it
 * with the password, and only then use the metadata or restore the content. For files that can
 * seek, the check and the later unlock each build a reader of their own. StrongStreamUnlock keeps
 * a single reader from check to restore, since its input cannot be read twice.
 */
#include "core/locked/StrongLocked.h"

#include "core/io/FileOutput.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/PathRules.h"
#include "core/strong/KeyDerivation.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"

namespace kelvora::locked {
namespace {

// Runs before the password is tried, so a header in the wrong place is reported whatever the
// password is.
void checkKind(const strong::StrongReader& reader, const StrongBody& body) {
    if (reader.header().kind == body.kind) return;
    throw strong::EDamaged(body.kind == strong::KindLockedFile
                               ? "its header is a self-unlocking program's, not a locked file's"
                               : "its program carries a locked file's header");
}

}  // namespace

// The order of the tests decides: a header at the start wins, then a V1.1 trailer rules Kelvora 2
// out, and only then is a program's locator looked for.
std::optional<StrongBody> findStrongBody(Stream& stream) {
    stream.seek(0);
    if (strong::startsWithStrongHeader(stream)) return StrongBody{{0, stream.size()}, strong::KindLockedFile};
    // The size test comes first because readTrailer raises EReadError on a stream shorter than a
    // trailer, while such a stream should simply count as not found.
    if (stream.size() >= static_cast<std::int64_t>(TrailerSize) && readTrailer(stream).hasMagic()) return std::nullopt;
    const std::optional<strong::BodyExtent> extent = strong::findProgramBody(stream);
    stream.seek(0);
    if (!extent) return std::nullopt;
    return StrongBody{*extent, strong::KindSelfUnlocking};
}

LockedFileCheck checkStrongLockedFile(FileStream& stream, const StrongBody& body, const std::filesystem::path& file,
                                      std::string_view password) {
    // These three failures are raised again as a plain Exception, so that the message carries the
    // path; a caller can no longer tell them apart by type. Other exceptions pass through
    // unchanged.
    try {
        strong::StrongReader reader(stream, body.extent);
        checkKind(reader, body);
        return reader.unlock(password) ? LockedFileCheck::Ok : LockedFileCheck::PasswordError;
    } catch (const strong::EDamaged& error) {
        throw Exception(file.string() + ": " + error.what());
    } catch (const strong::EUnsupported& error) {
        throw Exception(file.string() + ": " + error.what());
    } catch (const strong::EKdfTooCostly& error) {
        throw Exception(file.string() + ": " + error.what());
    }
}

void lockStrongFile(const std::filesystem::path& file, const LockFormat& format, BatchContext& context) {
    // Without a plan the file is left alone, before the source is even opened.
    const std::optional<OutputPlan> plan = context.planOutput(file, lockedOutputPath(file));
    if (!plan) return;
    FileStream source(file, FileStream::Mode::Read);
    // Joins the batch's group of outputs, synced together.
    FileOutput& output = context.createOutput(*plan, source.size(), lockedOutputMode(format, file));
    strong::LockRequest request;
    // Only the compression level is taken from the format; its encryption digit matters here just
    // for the output's mode.
    request.compression = format.compression;
    // Stores the bare name, without its folder, cut on a character boundary to what the header
    // format allows.
    request.storedName = cutUtf8(namePart(file.string()), strong::MaxStoredNameBytes);
    // The key is requested with request.kdf, the same parameters that go into writeStrongBody, so
    // key and request agree.
    strong::PasswordKey& key = context.strongKey().get(context.BatchPassword(), request.kdf, context.progress());
    strong::writeStrongBody(source, output.stream(), request, key, context.progress());
    source.close();
    // Reached only when the whole body has been written; an exception above skips the commit.
    context.commitOutput(output, *plan);
}

namespace {

// An unlocked reader of the body, or the end of the batch.
void unlockReader(strong::StrongReader& reader, const StrongBody& body, FileStream& locked,
                  const std::filesystem::path& file, BatchContext& context) {
    checkKind(reader, body);
    if (!reader.unlock(context.BatchPassword(), context.progress())) {
        locked.close();
        // The batch ends here, so a caller that gets control back holds an unlocked reader and may
        // ask for its metadata.
        context.passwordError(file);
    }
}

}  // namespace

void unlockStrongFile(FileStream& locked, const StrongBody& body, const std::filesystem::path& file,
                      const NameBase& base, BatchContext& context) {
    strong::StrongReader reader(locked, body.extent);
    unlockReader(reader, body, locked, file, context);
    // The stored name is available only after the unlock. It serves twice below: base turns it
    // into the path to restore to, and the content receives it as it stands.
    const std::string stored = reader.metadata().name;
    // Never more readable than the locked file it comes from, as for V1.1.
    RestoredContent content(base(stored), stored, context, locked.size(), locked.permissions() & 0666);
    try {
        reader.restore(content.sink(), context.progress());
    } catch (const RestoredContent::Skipped&) {
        // A skipped output is no failure: the function returns normally, without a commit.
        return;
    }
    locked.close();
    // Nothing is committed until restore has returned, so damage found in the last chunk still
    // leaves no finished output.
    content.commit();
}

// Has no commit step: bytes go straight to out, and those written before damage is met stay there.
void unlockStrongToStream(FileStream& locked, const StrongBody& body, const std::filesystem::path& file, Stream& out,
                          BatchContext& context) {
    strong::StrongReader reader(locked, body.extent);
    unlockReader(reader, body, locked, file, context);
    reader.restore(out, context.progress());
}

// Keeps a reference to the stream, which must outlive this object, and reads nothing until check.
StrongStreamUnlock::StrongStreamUnlock(Stream& in, std::filesystem::path name) : in_(in), name_(std::move(name)) {}

StrongStreamUnlock::~StrongStreamUnlock() = default;

LockedFileCheck StrongStreamUnlock::check(std::string_view password) {
    // The first check has used up the header's bytes, so a second try is refused even after a
    // wrong password.
    if (reader_) throw Exception(name_.string() + ": it has been read already");
    try {
        // The body starts wherever the input now stands, and its end is unknown until it is
        // reached.
        reader_ = std::make_unique<strong::StrongReader>(in_, strong::BodyExtent{in_.position(), Stream::UnknownSize});
        // checkKind looks only at the kind, so the extent can stay empty.
        checkKind(*reader_, StrongBody{{}, strong::KindLockedFile});
        return reader_->unlock(password) ? LockedFileCheck::Ok : LockedFileCheck::PasswordError;
    } catch (const strong::EDamaged& error) {
        throw Exception(name_.string() + ": " + error.what());
    } catch (const strong::EUnsupported& error) {
        throw Exception(name_.string() + ": " + error.what());
    } catch (const strong::EKdfTooCostly& error) {
        throw Exception(name_.string() + ": " + error.what());
    } catch (const EReadError& error) {
        // The input itself failed: not a question of its format.
        throw Exception(error.what());
    }
}

// Guards both restore paths. A wrong password leaves a reader that exists but is not unlocked,
// which is why both conditions are tested.
strong::StrongReader& StrongStreamUnlock::checkedReader() const {
    if (!reader_ || !reader_->unlocked()) throw Exception(name_.string() + ": it has not been checked");
    return *reader_;
}

void StrongStreamUnlock::restore(const NameBase& base, mode_t fileMode, BatchContext& context) {
    // Goes on with the reader that check left behind the metadata, because the input cannot be
    // rewound to build another.
    strong::StrongReader& reader = checkedReader();
    const std::string stored = reader.metadata().name;
    // Its length is not known before its end: the output takes a full buffer.
    RestoredContent content(base(stored), stored, context, FileStream::DefaultBufferSize, fileMode);
    try {
        reader.restore(content.sink(), context.progress());
    } catch (const RestoredContent::Skipped&) {
        return;
    }
    content.commit();
}

void StrongStreamUnlock::restoreTo(Stream& out, BatchContext& context) {
    checkedReader().restore(out, context.progress());
}

}  // namespace kelvora::locked
