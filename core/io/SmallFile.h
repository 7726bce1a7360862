#pragma once

// Reading a small file whole (the settings, a password file) without ever
// waiting on a FIFO or reading a device or /dev/zero without end: the file
// must be a regular file once links are followed, and no larger than a cap.
//
//   std::string text;
//   SmallFileRead got = readSmallFile(path, 1024 * 1024, text);
//   if (got.status == SmallFile::TooLarge) ...

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvora {

enum class SmallFile {
    Read,        // `content` holds the whole file
    Missing,     // nothing at the path (or a dangling link)
    NotRegular,  // a folder, device, FIFO or socket
    TooLarge,    // more than maxSize bytes
    Unreadable   // open or read failed; `error` says why
};

struct SmallFileRead {
    SmallFile status = SmallFile::Read;
    int error = 0;  // errno of an Unreadable file
};

SmallFileRead readSmallFile(const std::filesystem::path& path, std::int64_t maxSize, std::string& content);

}  // namespace kelvora
