#pragma once

#include "core/io/FileStream.h"
#include "keybox/KeyBoxRecord.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelvora::keybox {

// How long KeyBoxFile::open waits for a key box that another Kelvora holds
// (each command holds it for a moment), and whom it tells when that takes a
// while.
struct KeyBoxLockWait {
    std::chrono::milliseconds limit{5000};
    std::function<void()> onSlow;  // called once, after about a second
};

// A key box file seen as its sequence of 329-byte records. Record i starts at
// byte 329 * i; a trailing piece shorter than a record is not a record.
// The file is held with an exclusive lock for as long as this object keeps it
// open, so that a second Kelvora cannot change it underneath. Every change is
// written through to the file before the call returns.
class KeyBoxFile {
public:
    // The largest key box file opened (about 200,000 notes); anything larger
    // is no key box.
    static constexpr std::int64_t MaxFileSize = 64 * 1024 * 1024;

    using LockWait = KeyBoxLockWait;

    // Opens an existing file for reading and writing, waiting for its lock
    // as `wait` says; raises EFOpenError (EFileInUse when the wait ran out),
    // also for anything that is not a regular file of at most MaxFileSize.
    static KeyBoxFile open(const std::filesystem::path& path, const LockWait& wait = {});
    // Creates the file empty (an existing one is emptied), readable and
    // writable by its owner only; raises EFCreateError.
    static KeyBoxFile create(const std::filesystem::path& path);
    // Opens the file, creating it empty when it does not exist.
    static KeyBoxFile openOrCreate(const std::filesystem::path& path, const LockWait& wait = {});

    KeyBoxFile(KeyBoxFile&&) noexcept = default;
    KeyBoxFile& operator=(KeyBoxFile&&) noexcept = default;
    ~KeyBoxFile();

    const std::filesystem::path& path() const noexcept { return path_; }
    bool isOpen() const noexcept { return stream_ != nullptr && stream_->isOpen(); }

    // The number of whole records: file size divided by 329, rounded down.
    std::int64_t count();
    // The file's size in bytes.
    std::int64_t byteSize();
    KeyBoxRecord read(std::int64_t index);
    KeyBoxRecord::Bytes readRaw(std::int64_t index);
    // Writes at 0 <= index <= count(); index == count() appends, over any
    // trailing piece shorter than a record.
    void write(std::int64_t index, const KeyBoxRecord& record);
    void writeRaw(std::int64_t index, const KeyBoxRecord::Bytes& bytes);
    void append(const KeyBoxRecord& record) { write(count(), record); }
    // Removes everything from record `index` on, trailing piece included.
    void cut(std::int64_t index);

    // The first record, password record included, whose ItemName equals
    // `scrambledName` exactly; the record kind is not looked at.
    std::optional<std::int64_t> find(std::string_view scrambledName);
    // Removes the record found by find(): the records after it move one
    // position forward in order and the file is cut one record shorter.
    // Returns false, removing nothing, when there is none.
    bool remove(std::string_view scrambledName);

    // The file's first bytes, fewer when it is shorter.
    std::vector<std::uint8_t> readPrefix(std::size_t count);
    // The whole file's bytes (a strong key box is read whole).
    std::vector<std::uint8_t> readAll();
    // Replaces the file with one holding exactly `bytes`, whole or not at
    // all: they are written to a new, unnamed file beside it, made durable
    // and renamed over it, keeping the file's mode (a symbolic link keeps
    // pointing at it). The new file is locked before it gets its name, and
    // this object holds it from then on, so nobody gets in between two saves;
    // those who waited for the old file find it no longer named and open the
    // new one. After an error the old file is kept and still held.
    void replaceWith(std::span<const std::uint8_t> bytes);

    // Writes everything to the disk (fsync); raises EWriteError.
    void sync();
    // Raises EWriteError when buffered bytes cannot be written.
    void close();

private:
    explicit KeyBoxFile(std::unique_ptr<FileStream> stream, std::filesystem::path path);
    FileStream& stream();

    std::unique_ptr<FileStream> stream_;
    std::filesystem::path path_;
};

}  // namespace kelvora::keybox
