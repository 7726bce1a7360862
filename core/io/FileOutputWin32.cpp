// FileOutput on Windows. There are no unnamed files there: the output is
// written to a hidden temporary file in the target's folder, renamed into
// place by MoveFileExW on commit and deleted on every other path. Scratch
// files are opened with FILE_FLAG_DELETE_ON_CLOSE, so that the system
// removes them whatever ends the process.

#include "core/io/FileOutput.h"

#include "core/io/Errors.h"
#include "core/io/Win32Text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kelvora {
namespace {

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A new, empty temporary file in `folder` ("kvrXXXX.tmp"), made by the system
// under a name no other file has.
std::filesystem::path newTemporaryName(const std::filesystem::path& folder, const std::filesystem::path& target) {
    wchar_t name[MAX_PATH + 1] = {};
    if (GetTempFileNameW(folder.wstring().c_str(), L"kvr", 0, name) == 0)
        throw EFCreateError(target.string(), win32Reason(GetLastError()));
    return std::filesystem::path(name);
}

int adoptHandle(HANDLE handle, const std::filesystem::path& target) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        throw EFCreateError(target.string(), win32Reason(ERROR_TOO_MANY_OPEN_FILES));
    }
    return fd;
}

}  // namespace

FileOutput::FileOutput(std::filesystem::path target) : FileOutput(std::move(target), Options{}) {}

FileOutput::FileOutput(std::filesystem::path target, Options options) : target_(std::move(target)), options_(options) {
    temporary_ = newTemporaryName(folderOf(target_), target_);
    HANDLE handle = CreateFileW(temporary_.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                TRUNCATE_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary_.wstring().c_str());
        throw EFCreateError(target_.string(), win32Reason(error));
    }
    SetFileAttributesW(temporary_.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN);
    stream_ = FileStream::adopt(adoptHandle(handle, target_), temporary_, options_.bufferSize);
}

FileOutput::~FileOutput() {
    discard();
}

void FileOutput::discard() noexcept {
    if (done_) return;
    done_ = true;
    stream_.reset();
    if (!temporary_.empty()) DeleteFileW(temporary_.wstring().c_str());
}

void FileOutput::commit(Replace replace) {
    if (done_ || !stream_) throw EWriteError();
    try {
        if (!synced_) {
            if (options_.sync)
                stream_->sync();
            else
                stream_->flush();
            // A file cannot be renamed while it is open without sharing.
            stream_->close();
            synced_ = true;
        }
        linkInto(target_, replace);
    } catch (const ETargetExists&) {
        throw;  // still ours: the caller may commit under another name
    } catch (...) {
        discard();
        throw;
    }
    done_ = true;
    stream_.reset();
}

void FileOutput::linkInto(const std::filesystem::path& target, Replace replace) {
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (replace == Replace::Yes) flags |= MOVEFILE_REPLACE_EXISTING;
    if (!MoveFileExW(temporary_.wstring().c_str(), target.wstring().c_str(), flags)) {
        const DWORD error = GetLastError();
        if (replace == Replace::No && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            throw ETargetExists(target.string());
        throw EFCreateError(target.string(), win32Reason(error));
    }
    SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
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
        throw EFCreateError(where.string(), win32Reason(error));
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
