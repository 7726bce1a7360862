#include "core/io/FileStream.h"

#include "core/io/Errors.h"
#include "core/io/OsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvora {

FileStream::FileStream(const std::filesystem::path& path, Mode mode, Share share, mode_t permissions,
                       std::size_t bufferSize)
    : path_(path), writable_(mode != Mode::Read), buffer_(std::max<std::size_t>(bufferSize, 4096)) {
    const osfile::Opened opened = osfile::open(path, mode, share, permissions);
    fd_ = opened.fd;
    fileSize_ = opened.size;
    permissions_ = opened.permissions;
}

FileStream::FileStream(int fd, const std::filesystem::path& path, std::size_t bufferSize)
    : path_(path), fd_(fd), writable_(true), buffer_(std::max<std::size_t>(bufferSize, 4096)) {
    // Every adopted file was made empty a moment ago: no call to ask its size
    // (a batch of thousands of small files counts each one).
    fileSize_ = 0;
}

std::unique_ptr<FileStream> FileStream::adopt(int fd, const std::filesystem::path& path, std::size_t bufferSize) {
    return std::unique_ptr<FileStream>(new FileStream(fd, path, bufferSize));
}

std::unique_ptr<FileStream> FileStream::adoptFilled(int fd, const std::filesystem::path& path, std::size_t bufferSize) {
    auto stream = std::unique_ptr<FileStream>(new FileStream(fd, path, bufferSize));
    stream->fileSize_ = osfile::size(fd);
    return stream;
}

FileStream::~FileStream() {
    try {
        close();
    } catch (const Exception&) {
        // A destructor cannot report; callers that care call close() first.
    }
    if (fd_ >= 0) osfile::close(fd_);
}

void FileStream::writeAt(const std::uint8_t* data, std::size_t length, std::int64_t offset) {
    while (length > 0) {
        const std::int64_t n = osfile::writeAt(fd_, data, length, offset);
        if (n <= 0) {
            // A write that takes nothing without an error has met a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            // Part of it may have landed: the size on disk is what a later
            // setSize() must cut back from, so it is asked for again.
            fileSize_ = std::max(fileSize_, osfile::size(fd_));
            throw EWriteError(error);
        }
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += n;
    }
}

void FileStream::flush() {
    if (!dirty_) return;
    // The buffer is dropped whatever happens: a failed write must not be
    // retried from the destructor with stale state.
    dirty_ = false;
    const std::size_t length = bufferLength_;
    bufferLength_ = 0;
    writeAt(buffer_.data(), length, bufferStart_);
    fileSize_ = std::max(fileSize_, bufferStart_ + static_cast<std::int64_t>(length));
}

std::size_t FileStream::read(std::span<std::uint8_t> out) {
    if (fd_ < 0) throw EReadError();
    flush();
    std::size_t done = 0;
    while (done < out.size()) {
        // Serve from the read buffer when the position lies inside it.
        if (bufferLength_ > 0 && position_ >= bufferStart_ &&
            position_ < bufferStart_ + static_cast<std::int64_t>(bufferLength_)) {
            const auto offset = static_cast<std::size_t>(position_ - bufferStart_);
            const std::size_t n = std::min(out.size() - done, bufferLength_ - offset);
            std::memcpy(out.data() + done, buffer_.data() + offset, n);
            done += n;
            position_ += static_cast<std::int64_t>(n);
            continue;
        }
        const std::size_t wanted = out.size() - done;
        if (wanted >= buffer_.size()) {
            // Large reads go straight into the caller's memory.
            const std::int64_t n = osfile::readAt(fd_, out.data() + done, wanted, position_);
            if (n < 0) throw EReadError();
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
            position_ += n;
            continue;
        }
        const std::int64_t n = osfile::readAt(fd_, buffer_.data(), buffer_.size(), position_);
        if (n < 0) throw EReadError();
        bufferStart_ = position_;
        bufferLength_ = static_cast<std::size_t>(n);
        if (n == 0) break;
    }
    return done;
}

std::size_t FileStream::write(std::span<const std::uint8_t> data) {
    if (fd_ < 0 || !writable_) throw EWriteError();
    if (data.empty()) return 0;
    if (!dirty_) dropReadBuffer();
    const bool appends = dirty_ && position_ == bufferStart_ + static_cast<std::int64_t>(bufferLength_);
    if (dirty_ && !appends) flush();
    if (!dirty_) {
        bufferStart_ = position_;
        bufferLength_ = 0;
    }
    if (bufferLength_ + data.size() <= buffer_.size()) {
        std::memcpy(buffer_.data() + bufferLength_, data.data(), data.size());
        bufferLength_ += data.size();
        dirty_ = true;
    } else {
        flush();
        if (data.size() >= buffer_.size()) {
            writeAt(data.data(), data.size(), position_);
            fileSize_ = std::max(fileSize_, position_ + static_cast<std::int64_t>(data.size()));
        } else {
            bufferStart_ = position_;
            std::memcpy(buffer_.data(), data.data(), data.size());
            bufferLength_ = data.size();
            dirty_ = true;
        }
    }
    position_ += static_cast<std::int64_t>(data.size());
    return data.size();
}

std::int64_t FileStream::size() {
    if (dirty_) return std::max(fileSize_, bufferStart_ + static_cast<std::int64_t>(bufferLength_));
    return fileSize_;
}

void FileStream::seek(std::int64_t position) {
    if (position < 0) throw EStreamError("Invalid stream position");
    position_ = position;
}

void FileStream::setSize(std::int64_t newSize) {
    if (newSize < 0) throw EStreamError("Invalid stream size");
    flush();
    dropReadBuffer();
    // Already that long (a payload that ended on a block): no call.
    if (newSize != fileSize_ && !osfile::truncate(fd_, newSize)) throw EWriteError(errno);
    fileSize_ = newSize;
}

void FileStream::sync() {
    flush();
    if (fd_ >= 0 && !osfile::sync(fd_)) throw EWriteError(errno);
}

void FileStream::close() {
    if (fd_ < 0) return;
    try {
        flush();
    } catch (...) {
        osfile::close(fd_);
        fd_ = -1;
        throw;
    }
    osfile::close(fd_);
    fd_ = -1;
}

}  // namespace kelvora
