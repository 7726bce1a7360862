// FileOutput on Windows. There are no unnamed files there: the output is
// written to a hidden temporary file in the target's folder, marked for
// deletion from the start (a pending delete, FileDispositionInfo), so that
// the system removes it whatever ends the process, a kill included. Commit
// clears the mark and renames the open file into place through its handle;
// every other path leaves the mark and closes it. Scratch files are opened
// with FILE_FLAG_DELETE_ON_CLOSE, which nothing clears.

#include "core/io/FileOutput.h"

#include "core/io/Errors.h"
#include "core/io/FileOutputParts.h"
#include "core/io/Win32Text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelvora {
namespace {

// A new, empty temporary file in `folder` ("kvrXXXX.tmp"), made by the system
// under a name no other file has.
std::filesystem::path newTemporaryName(const std::filesystem::path& folder, const std::filesystem::path& target) {
    wchar_t name[MAX_PATH + 1] = {};
    if (GetTempFileNameW(folder.wstring().c_str(), L"kvr", 0, name) == 0)
        throw win32CreateError(target.string(), GetLastError());
    return std::filesystem::path(name);
}

// Sets or clears the pending delete of an open file; false when refused.
bool markForDeletion(HANDLE handle, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file; the error code, or 0.
DWORD renameOpenFile(HANDLE handle, const std::filesystem::path& target, bool replace) {
    const std::wstring name = target.wstring();
    // FILE_RENAME_INFO ends in a name of any length.
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    if (SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) return 0;
    return GetLastError();
}

int adoptHandle(HANDLE handle, const std::filesystem::path& target) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        throw win32CreateError(target.string(), ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

}  // namespace

void FileOutput::openTemporary() {
    temporary_ = newTemporaryName(fileoutput::folderOf(target_), target_);
    // DELETE access: for the pending delete and the rename through the handle.
    HANDLE handle = CreateFileW(temporary_.wstring().c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                TRUNCATE_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE || !markForDeletion(handle, true)) {
        const DWORD error = GetLastError();
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        DeleteFileW(temporary_.wstring().c_str());
        throw win32CreateError(target_.string(), error);
    }
    SetFileAttributesW(temporary_.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN);
    stream_ = FileStream::adopt(adoptHandle(handle, target_), temporary_, options_.bufferSize);
}

void FileOutput::discard() noexcept {
    if (done_) return;
    done_ = true;
    if (stream_) markForDeletion(reinterpret_cast<HANDLE>(_get_osfhandle(stream_->fd())), true);
    stream_.reset();  // the pending delete removes it as the handle closes
}

void FileOutput::linkInto(const std::filesystem::path& target, Replace replace) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(stream_->fd()));
    // The mark comes off only for the rename: a kill between the two leaves
    // the complete file under its temporary name, never a partial one.
    if (!markForDeletion(handle, false)) throw win32CreateError(target.string(), GetLastError());
    const DWORD error = renameOpenFile(handle, target, replace == Replace::Yes);
    if (error != 0) {
        markForDeletion(handle, true);
        if (replace == Replace::No && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            throw ETargetExists(target.string());
        throw win32CreateError(target.string(), error);
    }
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FlushFileBuffers(handle);  // the new name, as MOVEFILE_WRITE_THROUGH made it durable
    temporary_.clear();
}

std::unique_ptr<FileStream> scratchFile(const std::filesystem::path& folder, std::size_t bufferSize) {
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    const std::filesystem::path name = newTemporaryName(where, where);
    HANDLE handle = CreateFileW(name.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                TRUNCATE_EXISTING, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileW(name.wstring().c_str());
        throw win32CreateError(where.string(), error);
    }
    return FileStream::adopt(adoptHandle(handle, where), where, bufferSize);
}

void syncFolder(const std::filesystem::path&) noexcept {
    // MOVEFILE_WRITE_THROUGH has already made the new name durable.
}

// Windows keeps no POSIX modes: the restored file gets the folder's rights.
std::optional<mode_t> permissionsOf(const std::filesystem::path&) {
    return std::nullopt;
}

}  // namespace kelvora
