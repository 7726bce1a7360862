/*
 * Carries out the descriptor calls with Win32 functions. open() gets a HANDLE, measures it,
 * empties it for Create and only then wraps it in a C runtime descriptor; the later calls turn
 * that descriptor back into its HANDLE through handleOf(). Reads and writes bring their own
 * offset, so callers need not keep a file pointer in step. A failure in open() is thrown with a
 * kind and a text made from the Windows error code, while the other calls report it only through
 * their result.
 */
#include "core/io/OsFile.h"

#include "core/io/Errors.h"
#include "core/io/Win32Text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <algorithm>

namespace kelvora {

std::string win32Reason(unsigned long error) {
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call store a new buffer's address in `text`, hence
    // the cast of a pointer to a pointer; LocalFree below releases it. IGNORE_INSERTS leaves
    // placeholders such as %1 alone, as no arguments are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length > 0 && text) {
        // The first conversion only measures. `length` leaves out the terminating null, so the
        // string gets exactly the bytes of the text.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        reason.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), reason.data(), bytes, nullptr, nullptr);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
            reason.pop_back();
    }
    if (text) LocalFree(text);
    if (reason.empty()) reason = "System error " + std::to_string(error) + ".";
    return reason;
}

PathFailure win32Failure(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return PathFailure::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return PathFailure::Denied;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return PathFailure::Exists;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return PathFailure::InUse;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return PathFailure::NoSpace;
        default:
            return PathFailure::Other;
    }
}

namespace osfile {
namespace {

HANDLE handleOf(int fd) noexcept {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool creates(FileStream::Mode mode) {
    return mode == FileStream::Mode::Create || mode == FileStream::Mode::CreateExclusive;
}

// Takes the error as a value because callers close the handle first, and CloseHandle may change
// what GetLastError returns.
[[noreturn]] void raiseOpenFailure(const std::filesystem::path& path, FileStream::Mode mode, DWORD error) {
    const std::string reason = error == ERROR_SHARING_VIOLATION ? FileInUseReason : win32Reason(error);
    if (creates(mode)) throw EFCreateError(path.string(), win32Failure(error), reason);
    throw EFOpenError(path.string(), win32Failure(error), reason);
}

DWORD disposition(FileStream::Mode mode) {
    switch (mode) {
        case FileStream::Mode::Read:
        case FileStream::Mode::ReadWrite:
            return OPEN_EXISTING;
        case FileStream::Mode::Create:
            // OPEN_ALWAYS keeps an existing file's content, where CREATE_ALWAYS would cut it at
            // once; open() empties it after the handle is held.
            return OPEN_ALWAYS;
        case FileStream::Mode::CreateExclusive:
            return CREATE_NEW;
    }
    return OPEN_EXISTING;
}

}  // namespace

// The permissions argument has no use here, and the result keeps the default 0666 of Opened.
Opened open(const std::filesystem::path& path, FileStream::Mode mode, FileStream::Share share, mode_t) {
    const DWORD access = mode == FileStream::Mode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Exclusive: no other program may open the file meanwhile, the Windows
    // form of the lock the POSIX side takes.
    const DWORD sharing = share == FileStream::Share::Any ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    HANDLE handle = CreateFileW(path.wstring().c_str(), access, sharing, nullptr, disposition(mode),
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) raiseOpenFailure(path, mode, GetLastError());
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(handle, &fileSize)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        raiseOpenFailure(path, mode, error);
    }
    if (mode == FileStream::Mode::Create && fileSize.QuadPart != 0) {
        if (!SetEndOfFile(handle)) {  // the file pointer is at 0 after opening
            const DWORD error = GetLastError();
            CloseHandle(handle);
            raiseOpenFailure(path, mode, error);
        }
        fileSize.QuadPart = 0;
    }
    // On success the descriptor owns the handle, and _close releases both. Until then each failure
    // path has to call CloseHandle itself.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        // The C runtime reports this failure through errno, not GetLastError, so a Windows code is
        // supplied for the message.
        raiseOpenFailure(path, mode, ERROR_TOO_MANY_OPEN_FILES);
    }
    return Opened{fd, fileSize.QuadPart};
}

std::int64_t size(int fd) noexcept {
    LARGE_INTEGER fileSize{};
    return GetFileSizeEx(handleOf(fd), &fileSize) ? fileSize.QuadPart : 0;
}

// The 64-bit offset travels in two halves: 5 GiB (0x140000000) gives Offset 0x40000000 and
// OffsetHigh 1. One call moves at most 1 GiB, since ReadFile takes a 32-bit length, so a caller
// wanting more must go on from the count returned.
std::int64_t readAt(int fd, void* data, std::size_t length, std::int64_t offset) noexcept {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD done = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    if (ReadFile(handleOf(fd), data, wanted, &done, &at)) return done;
    // With an explicit offset, a read starting at or past the end fails with ERROR_HANDLE_EOF; it
    // becomes the 0 that means end of file.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

std::int64_t writeAt(int fd, const void* data, std::size_t length, std::int64_t offset) noexcept {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD done = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    return WriteFile(handleOf(fd), data, wanted, &done, &at) ? static_cast<std::int64_t>(done) : -1;
}

// Sets the end by value, with no need to move the file pointer there first as SetEndOfFile would.
bool truncate(int fd, std::int64_t size) noexcept {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool sync(int fd) noexcept {
    return FlushFileBuffers(handleOf(fd)) != 0;
}

void close(int fd) noexcept {
    _close(fd);
}

bool isFolder(const std::filesystem::path& path) noexcept {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Symbolic links to folders and junctions carry the directory attribute too; the reparse point
    // test leaves them out.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) noexcept {
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::filesystem::path* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // Access 0 asks for the file's attributes only, and FILE_FLAG_BACKUP_SEMANTICS is needed
        // to open a folder. Without FILE_FLAG_OPEN_REPARSE_POINT links are followed to their
        // target.
        HANDLE handle = CreateFileW(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const BOOL ok = GetFileInformationByHandle(handle, &info[i]);
        CloseHandle(handle);
        if (!ok) return false;
    }
    // The volume serial number and the two halves of the file index together identify a file, as
    // device and inode do on POSIX.
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

}  // namespace osfile
}  // namespace kelvora
