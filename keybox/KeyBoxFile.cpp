#include "keybox/KeyBoxFile.h"

#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "keybox/KeyBoxErrors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <thread>

namespace kelvora::keybox {
namespace {

constexpr auto RecordSize = static_cast<std::int64_t>(KeyBoxRecord::Size);

// Records are read and written one at a time, so a small buffer is enough.
constexpr std::size_t BufferSize = 16 * 1024;

// Item texts are secrets: a new key box is private to its owner.
constexpr mode_t PrivateFile = S_IRUSR | S_IWUSR;

constexpr auto SlowWait = std::chrono::seconds(1);
constexpr auto RetryPause = std::chrono::milliseconds(20);

// Refuses what cannot be a key box: a device (a link to /dev/zero would be
// read without end) or a file far larger than any key box.
void checkIsKeyBoxSized(FileStream& stream, const std::filesystem::path& path) {
    struct stat info {};
    if (::fstat(stream.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw EFOpenError(path.string(), "It is not a regular file.");
    }
    if (info.st_size > KeyBoxFile::MaxFileSize) {
        throw EFOpenError(path.string(), "It is larger than 64 MiB, more than any key box.");
    }
}

// Opens with the exclusive lock, waiting for it while another Kelvora holds
// the file, up to wait.limit.
std::unique_ptr<FileStream> openLocked(const std::filesystem::path& path, const KeyBoxFile::LockWait& wait) {
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
        try {
            auto stream = std::make_unique<FileStream>(path, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive,
                                                       PrivateFile, BufferSize);
            checkIsKeyBoxSized(*stream, path);
            return stream;
        } catch (const EFileInUse&) {
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited >= wait.limit) throw;
            if (!told && waited >= SlowWait && wait.onSlow) {
                told = true;
                wait.onSlow();
            }
            std::this_thread::sleep_for(RetryPause);
        }
    }
}

// Whether `path` still names the file open on `stream`.
bool stillNamed(FileStream& stream, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(stream.fd(), &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

KeyBoxFile::KeyBoxFile(std::unique_ptr<FileStream> stream, std::filesystem::path path)
    : stream_(std::move(stream)), path_(std::move(path)) {}

KeyBoxFile::~KeyBoxFile() = default;

KeyBoxFile KeyBoxFile::open(const std::filesystem::path& path, const LockWait& wait) {
    // A password change replaces the file while others may hold the old one
    // open, waiting for its lock. Writing there would be lost: once the lock
    // is ours, the path must still name this very file, else open again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto stream = openLocked(path, wait);
        if (stillNamed(*stream, path)) return KeyBoxFile(std::move(stream), path);
    }
    throw EFOpenError(path.string(), "It is being replaced by another program; try again.");
}

KeyBoxFile KeyBoxFile::create(const std::filesystem::path& path) {
    auto stream = std::make_unique<FileStream>(path, FileStream::Mode::Create, FileStream::Share::Exclusive,
                                               PrivateFile, BufferSize);
    return KeyBoxFile(std::move(stream), path);
}

KeyBoxFile KeyBoxFile::openOrCreate(const std::filesystem::path& path, const LockWait& wait) {
    try {
        return open(path, wait);
    } catch (const EFOpenError&) {
        std::error_code error;
        if (std::filesystem::exists(path, error) || error) throw;
    }
    // O_EXCL, so that a file appearing meanwhile is never emptied.
    auto stream = std::make_unique<FileStream>(path, FileStream::Mode::CreateExclusive, FileStream::Share::Exclusive,
                                               PrivateFile, BufferSize);
    return KeyBoxFile(std::move(stream), path);
}

FileStream& KeyBoxFile::stream() {
    if (!isOpen()) throw EStreamError("The key box file is not open.");
    return *stream_;
}

std::int64_t KeyBoxFile::count() {
    return stream().size() / RecordSize;
}

std::int64_t KeyBoxFile::byteSize() {
    return stream().size();
}

KeyBoxRecord::Bytes KeyBoxFile::readRaw(std::int64_t index) {
    if (index < 0 || index >= count()) throw EReadError();
    KeyBoxRecord::Bytes bytes{};
    stream().seek(index * RecordSize);
    stream().readExact(bytes);
    return bytes;
}

KeyBoxRecord KeyBoxFile::read(std::int64_t index) {
    return KeyBoxRecord::fromBytes(readRaw(index));
}

void KeyBoxFile::writeRaw(std::int64_t index, const KeyBoxRecord::Bytes& bytes) {
    if (index < 0 || index > count()) throw EWriteError();
    const std::int64_t sizeBefore = stream().size();
    try {
        stream().seek(index * RecordSize);
        stream().writeExact(bytes);
        stream().flush();
    } catch (const EStreamError&) {
        // A record that did not fit (a full disk) must not stay behind
        // half-written at the end of the file: cut back to where it ended.
        try {
            if ((index + 1) * RecordSize > sizeBefore) stream().setSize(sizeBefore);
        } catch (const EStreamError&) {
        }
        throw;
    }
}

void KeyBoxFile::write(std::int64_t index, const KeyBoxRecord& record) {
    writeRaw(index, record.toBytes());
}

void KeyBoxFile::cut(std::int64_t index) {
    if (index < 0) throw EWriteError();
    stream().setSize(index * RecordSize);
}

std::optional<std::int64_t> KeyBoxFile::find(std::string_view scrambledName) {
    const std::int64_t records = count();
    for (std::int64_t i = 0; i < records; ++i) {
        if (read(i).ItemName == scrambledName) return i;
    }
    return std::nullopt;
}

bool KeyBoxFile::remove(std::string_view scrambledName) {
    const auto found = find(scrambledName);
    if (!found) return false;
    const std::int64_t records = count();
    // Raw copies: a record is moved exactly as it stands, whatever it holds.
    for (std::int64_t j = *found; j + 1 < records; ++j)
        writeRaw(j, readRaw(j + 1));
    cut(records - 1);
    return true;
}

std::vector<std::uint8_t> KeyBoxFile::readPrefix(std::size_t count) {
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(count, static_cast<std::size_t>(stream().size())));
    stream().seek(0);
    stream().readExact(bytes);
    return bytes;
}

std::vector<std::uint8_t> KeyBoxFile::readAll() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream().size()));
    stream().seek(0);
    stream().readExact(bytes);
    return bytes;
}

void KeyBoxFile::replaceWith(std::span<const std::uint8_t> bytes) {
    FileStream& current = stream();
    current.flush();
    const std::filesystem::path target = followLinks(path_);
    FileOutput::Options options = keepingModeOf(target, PrivateFile);
    options.bufferSize = BufferSize;
    FileOutput output(target, options);
    // A second descriptor of the new file, locked before it has a name: the
    // lock lives on in it after commit() closes the writer's own.
    const int held = ::fcntl(output.stream().fd(), F_DUPFD_CLOEXEC, 0);
    if (held < 0) throw EWriteError(errno);
    std::unique_ptr<FileStream> fresh;
    try {
        (void)::flock(held, LOCK_EX | LOCK_NB);  // a new file: nobody else can hold it
        output.stream().writeExact(bytes);
        output.commit(FileOutput::Replace::Yes);
        fresh = FileStream::adoptFilled(held, path_, BufferSize);
    } catch (...) {
        if (!fresh) ::close(held);
        throw;
    }
    // Where the file system could not link the new file in, it was copied to
    // a file of its own: hold that one, as anyone opening the key box would.
    if (!stillNamed(*fresh, path_)) {
        fresh.reset();
        stream_.reset();
        stream_ = openLocked(path_, {});
        return;
    }
    stream_ = std::move(fresh);
}

void KeyBoxFile::sync() {
    stream().sync();
}

void KeyBoxFile::close() {
    if (stream_) stream_->close();
}

}  // namespace kelvora::keybox
