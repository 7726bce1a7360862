/*
 * Converts text between UTF-8 and UTF-16 and does the folder work straight on the Windows API.
 * Win32Folders::make joins the pieces: it makes the path absolute, creates it with its missing
 * parents and turns a failure into UTF-8 text with the system's reason. The conversions and
 * absolutePath call the API twice, first for the length and then to fill a buffer.
 */
#include "selfunlock/winstub/WinText.h"

#include "core/io/Win32Text.h"

#include <windows.h>

namespace kelvora::selfunlock {

std::wstring widen(std::string_view text) {
    // The conversion call treats a zero length as an invalid parameter, so empty text is answered
    // here.
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace kelvora::selfunlock

namespace kelvora::selfunlock {

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    const DWORD length = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(text.c_str(), length, full.data(), nullptr);
    // The first length counts the terminating null and written does not: C:\a gives 5, then 4. A
    // result not below length means the buffer was too small.
    if (written == 0 || written >= length) return path;
    full.resize(written);
    return std::filesystem::path(full);
}

bool pathExists(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool makeFolders(const std::filesystem::path& folder) {
    if (isFolder(folder)) return true;
    const std::filesystem::path parent = folder.parent_path();
    // A root is its own parent, so parent != folder ends the recursion there.
    if (!parent.empty() && parent != folder && !makeFolders(parent)) return false;
    // CreateDirectoryW fails when the folder appeared in the meantime; isFolder still counts that
    // as success.
    return CreateDirectoryW(folder.c_str(), nullptr) || isFolder(folder);
}

std::optional<std::string> Win32Folders::make(const std::string& folder) {
    const std::filesystem::path path = absolute(folder);
    if (makeFolders(path)) return std::nullopt;
    // Read before writing: the console calls may set the last error too.
    const DWORD error = GetLastError();
    return utf8Of(path) + ": " + win32Reason(error);
}

}  // namespace kelvora::selfunlock
