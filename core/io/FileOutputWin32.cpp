// FileOutput on Windows. There are no unnamed files there: the output is
// written to a hidden temporary file in the target's folder ("kvrXXXX.tmp"),
// created open and marked for deletion at once (a pending delete,
// FileDispositionInfo), so that the system removes it whatever ends the
// process, a kill included. Commit clears the mark and renames the open file
// into place through its handle; every other path leaves the mark and closes
// it. A kill in the instant between creating and marking, or between clearing
// the mark and the rename, can still leave one: the next output made in that
// folder removes such leftovers, which no living writer holds (a writer opens
// its file without sharing, so deleting it fails). Scratch files are created
// with FILE_FLAG_DELETE_ON_CLOSE, which nothing clears.

#include "core/io/FileOutput.h"

#include "core/io/Errors.h"
#include "core/io/FileOutputParts.h"
#include "core/io/Win32Text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <set>
#include <vector>

namespace kelvora {
namespace {

constexpr wchar_t TemporaryPrefix[] = L"kvr";
constexpr wchar_t TemporarySuffix[] = L".tmp";

// "kvr", one to four hexadecimal digits, ".tmp": the names made below (and
// by GetTempFileNameW, which earlier versions used).
bool isTemporaryName(const std::wstring& name) {
    constexpr std::size_t prefix = 3, suffix = 4;
    if (name.size() < prefix + 1 + suffix || name.size() > prefix + 4 + suffix) return false;
    if (_wcsnicmp(name.c_str(), TemporaryPrefix, prefix) != 0) return false;
    if (_wcsicmp(name.c_str() + name.size() - suffix, TemporarySuffix) != 0) return false;
    return std::all_of(name.begin() + prefix, name.end() - suffix, [](wchar_t c) { return iswxdigit(c) != 0; });
}

// Removes the hidden temporary files a killed writer left in `folder`; one
// that a living writer holds cannot be deleted and stays. Once per folder and
// process: a folder restore makes thousands of outputs in one folder, and
// what this process leaves there it leaves only by dying.
void removeLeftTemporaries(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::set<std::wstring> cleaned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!cleaned.insert(folder.wstring()).second) return;
    }
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"kvr*.tmp").wstring();
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !isTemporaryName(found.cFileName))
            continue;
        DeleteFileW((folder / found.cFileName).wstring().c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A new, empty temporary file in `folder` under a name no other file has,
// created open with `access` and `flags` (no sharing): there is no moment at
// which it exists closed.
HANDLE createTemporary(const std::filesystem::path& folder, DWORD access, DWORD flags, std::filesystem::path& name,
                       const std::filesystem::path& reported) {
    // Successive counts times an odd number run through all 65,536 names.
    static std::atomic<unsigned> counter{(GetCurrentProcessId() * 2654435761u) ^
                                         static_cast<unsigned>(GetTickCount64())};
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        wchar_t leaf[16];
        swprintf(leaf, 16, L"%ls%04X%ls", TemporaryPrefix, (counter++ * 40503u) & 0xFFFFu, TemporarySuffix);
        name = folder / leaf;
        HANDLE handle = CreateFileW(name.wstring().c_str(), access, 0, nullptr, CREATE_NEW, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            throw win32CreateError(reported.string(), error);
    }
    throw win32CreateError(reported.string(), ERROR_FILE_EXISTS);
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
    const std::filesystem::path folder = fileoutput::folderOf(target_);
    removeLeftTemporaries(folder);
    // DELETE access: for the pending delete and the rename through the handle.
    HANDLE handle =
        createTemporary(folder, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_ATTRIBUTE_HIDDEN, temporary_, target_);
    if (!markForDeletion(handle, true)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        DeleteFileW(temporary_.wstring().c_str());
        throw win32CreateError(target_.string(), error);
    }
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
    std::filesystem::path name;
    HANDLE handle = createTemporary(where, GENERIC_READ | GENERIC_WRITE,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, name, where);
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
