#pragma once

// The few system calls under FileStream, one implementation per platform
// (OsFilePosix.cpp, OsFileWin32.cpp), so that the buffering above them is
// written once. A file is an int descriptor on both: on Windows a C runtime
// descriptor over the HANDLE.

#include "core/io/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace kelvora::osfile {

struct Opened {
    int fd = -1;
    std::int64_t size = 0;
    // Its permission bits (0666 where the system has none), from the same
    // look that gave its size.
    std::uint32_t permissions = 0666;
};

// Opens or creates the file as FileStream's constructor describes (Create
// empties the file only once it is held). Raises EFOpenError or EFCreateError.
Opened open(const std::filesystem::path& path, FileStream::Mode mode, FileStream::Share share, mode_t permissions);
// The file's size, or 0 when it cannot be read.
std::int64_t size(int fd) noexcept;
// Reads up to length bytes at offset; the count read (0 at the end), or -1.
std::int64_t readAt(int fd, void* data, std::size_t length, std::int64_t offset) noexcept;
// Writes up to length bytes at offset; the count written, or -1.
std::int64_t writeAt(int fd, const void* data, std::size_t length, std::int64_t offset) noexcept;
bool truncate(int fd, std::int64_t size) noexcept;
bool sync(int fd) noexcept;
void close(int fd) noexcept;
// True when the path names a folder itself, not a link to one.
bool isFolder(const std::filesystem::path& path) noexcept;
// True when both paths name the same existing file (through links, too).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

}  // namespace kelvora::osfile
