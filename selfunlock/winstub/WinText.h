#pragma once

// UTF-8 (the library's texts and paths) to and from UTF-16 (the Windows API).

#include "selfunlock/stub/RestoreFlow.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::selfunlock {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
// A path from UTF-8 text, whatever the C library's idea of the code page.
inline std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(widen(text));
}
inline std::string utf8Of(const std::filesystem::path& path) {
    return narrow(path.wstring());
}

}  // namespace kelvora::selfunlock

namespace kelvora::selfunlock {

// The file operations the Windows program needs, on the Windows API itself:
// std::filesystem's operations would bring a large part of the C++ runtime
// (streams, locales) into a program that has to stay small.
std::filesystem::path absolutePath(const std::filesystem::path& path);
bool pathExists(const std::filesystem::path& path);
bool isFolder(const std::filesystem::path& path);
// Creates the folder and every missing parent; true when it is a folder then.
bool makeFolders(const std::filesystem::path& folder);

// The restore's folders on the Windows API. Folders made for a restore that
// then fails are left in place: the Windows program keeps no record of them.
class Win32Folders final : public RestoreFolders {
public:
    std::filesystem::path absolute(const std::string& folder) const override {
        return absolutePath(pathFromUtf8(folder));
    }
    std::optional<std::string> make(const std::string& folder) override;
    void removeMade() override {}
    bool exists(const std::filesystem::path& path) const override { return pathExists(path); }
    std::string textOf(const std::filesystem::path& path) const override { return utf8Of(path); }
};

}  // namespace kelvora::selfunlock
