#pragma once

#include "core/io/Stream.h"

#include <sys/types.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace kelvora {

// Why a pipe or socket is refused where a file is expected.
inline constexpr std::string_view NotAFileReason = "It is a pipe or socket, not a file.";

// A buffered stream over an open file. Reads and writes go through one
// buffer, so a stage that moves 16 bytes at a time costs no system call per
// block. Every file Kelvora works on is held with an exclusive advisory lock
// (flock) unless opened with Share::Any, so that a second Kelvora cannot open
// it meanwhile.
class FileStream final : public Stream {
public:
    enum class Mode {
        Read,            // existing file, read only
        ReadWrite,       // existing file, read and write
        Create,          // new or emptied file, read and write
        CreateExclusive  // new file that must not exist yet (O_EXCL), read and write
    };
    enum class Share { Exclusive, Any };

    static constexpr std::size_t DefaultBufferSize = 512 * 1024;

    // Raises EFOpenError (Read, ReadWrite) or EFCreateError (Create,
    // CreateExclusive) with the system's reason. New files get permissions
    // `permissions` less the umask.
    FileStream(const std::filesystem::path& path, Mode mode, Share share = Share::Exclusive, mode_t permissions = 0666,
               std::size_t bufferSize = DefaultBufferSize);
    // Takes over an open, readable and writable descriptor of a file just
    // made, still empty (an unnamed file of FileOutput); `path` is only the
    // name that messages give it.
    static std::unique_ptr<FileStream> adopt(int fd, const std::filesystem::path& path,
                                             std::size_t bufferSize = DefaultBufferSize);
    // Takes over an open, readable and writable descriptor of a file that may
    // hold bytes already (its size is asked for).
    static std::unique_ptr<FileStream> adoptFilled(int fd, const std::filesystem::path& path,
                                                   std::size_t bufferSize = DefaultBufferSize);
    ~FileStream() override;  // writes what is buffered; a failure there is lost, so call close()

    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::size_t write(std::span<const std::uint8_t> data) override;
    std::int64_t size() override;
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override;
    void setSize(std::int64_t newSize) override;

    // Writes buffered bytes to the file; raises EWriteError on failure.
    void flush();
    // flush() and then fsync(); raises EWriteError on failure.
    void sync();
    // flush() and close the descriptor; raises EWriteError when the buffered
    // bytes cannot be written. Safe to call twice.
    void close();

    bool isOpen() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }
    // The permission bits the file had when it was opened (0666 on Windows;
    // 0600 for an adopted new file).
    std::uint32_t permissions() const noexcept { return permissions_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    FileStream(int fd, const std::filesystem::path& path, std::size_t bufferSize);
    void dropReadBuffer() noexcept { bufferLength_ = 0; }
    void writeAt(const std::uint8_t* data, std::size_t length, std::int64_t offset);

    std::filesystem::path path_;
    int fd_ = -1;
    bool writable_ = false;
    std::int64_t position_ = 0;
    std::int64_t fileSize_ = 0;  // size on disk, not counting buffered writes
    std::uint32_t permissions_ = 0600;
    // Not zero-filled: a batch opens thousands of streams, and clearing half
    // a megabyte for each cost more than reading a small file.
    class Buffer {
    public:
        explicit Buffer(std::size_t size) : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {}
        std::uint8_t* data() noexcept { return bytes_.get(); }
        std::size_t size() const noexcept { return size_; }

    private:
        std::unique_ptr<std::uint8_t[]> bytes_;
        std::size_t size_;
    };
    Buffer buffer_;
    std::int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    std::size_t bufferLength_ = 0;  // valid bytes in buffer_
    bool dirty_ = false;            // buffer_ holds bytes not yet written
};

}  // namespace kelvora
