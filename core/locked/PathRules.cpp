/*
 * Derives output paths from source paths by plain string work, without touching the disk. The
 * functions that split off an extension share extensionStart, so what one removes is exactly what
 * extensionOf returns for the same text. Folder names are the exception: locking keeps their dots
 * and only strips trailing slashes.
 */
#include "core/locked/PathRules.h"

#include <string>

namespace kelvora::locked {
namespace {

// Returns name.size() when there is no extension, which makes both substr calls valid: "a.b/c" has
// a slash after its last dot, so the result is 5, the extension is empty and the stem is whole.
std::size_t extensionStart(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return name.size();
    if (name.find_first_of("/\\:", dot) != std::string_view::npos) return name.size();
    return dot;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string extensionOf(std::string_view name) {
    return std::string(name.substr(extensionStart(name)));
}

std::string withoutExtension(std::string_view path) {
    return std::string(path.substr(0, extensionStart(path)));
}

std::string namePart(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Reading text[cut] is in range because the text is longer than maxBytes here. "aé" is three
// bytes; cut to 2, text[2] is a continuation byte, so cut drops to 1 and "a" remains.
std::string cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t cut = maxBytes;
    // Back off over continuation bytes to the lead byte of the character that
    // the cut would split, and cut before it.
    while (cut > 0 && isContinuationByte(text[cut]))
        --cut;
    return std::string(text.substr(0, cut));
}

std::filesystem::path lockedOutputPath(const std::filesystem::path& source) {
    return withoutExtension(source.string()) + ".kvr";
}

std::filesystem::path unlockedOutputPath(const std::filesystem::path& lockedFile, std::string_view storedName) {
    std::string extension = extensionOf(storedName);
    // Without a NUL, find gives npos and substr keeps the whole extension.
    extension = extension.substr(0, extension.find('\0'));
    return withoutExtension(lockedFile.string()) + extension;
}

std::filesystem::path folderLockedPath(const std::filesystem::path& folder) {
    std::string path = folder.string();
    // The size test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path + ".kvr";
}

std::filesystem::path restoredFolderPath(const std::filesystem::path& lockedFile, std::string_view storedName) {
    // "/d/.kvr" leaves "/d/", whose filename is empty, so the stored name has to supply one.
    std::filesystem::path stem = withoutExtension(lockedFile.string());
    if (!stem.filename().empty()) return stem;
    std::string name = withoutExtension(namePart(storedName.substr(0, storedName.find('\0'))));
    // A stored "..." loses its last dot and becomes "..", which would name the parent folder
    // rather than a new one.
    if (name.empty() || name == "." || name == "..") name = "folder";
    return stem.parent_path() / name;
}

// "/d/.profile" has the stem "/d/", so number 2 gives "/d/.profile (2)".
std::filesystem::path numberedName(const std::filesystem::path& path, int number) {
    const std::string text = path.string();
    const std::string stem = withoutExtension(text);
    // A hidden file such as ".profile" is all extension: number its end.
    if (stem.empty() || stem.back() == '/') return text + " (" + std::to_string(number) + ")";
    return stem + " (" + std::to_string(number) + ")" + extensionOf(text);
}

}  // namespace kelvora::locked
