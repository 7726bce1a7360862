#pragma once

// How Kelvora forms file names. Names are byte strings (UTF-8 on Linux).
//
// The extension of a path or name is the part from its last "." on, provided
// no "/" (nor "\" or ":", which mean folders in names written on Windows)
// follows that dot; otherwise it is empty. A path without its extension is
// the path with that part removed.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvora::locked {

// extensionOf("/d/backup.tar.gz") == ".gz"; extensionOf("/d.x/README") == "".
std::string extensionOf(std::string_view name);
// withoutExtension("/d/backup.tar.gz") == "/d/backup.tar".
std::string withoutExtension(std::string_view path);
// The name without its folder: the part after the last "/".
std::string namePart(std::string_view path);
// The first at most maxBytes bytes of text, never cut inside a UTF-8
// character (a cut falls before the lead byte of the character it would split).
std::string cutUtf8(std::string_view text, std::size_t maxBytes);

// The locked file beside source: source without its extension + ".kvr".
std::filesystem::path lockedOutputPath(const std::filesystem::path& source);
// The restored file: the locked file's path without its extension + the
// extension of the name stored in its trailer. An extension holding a NUL byte
// is cut there (a path cannot hold one).
std::filesystem::path unlockedOutputPath(const std::filesystem::path& lockedFile, std::string_view storedName);
// The locked file of a folder: the folder's whole name + ".kvr", dots and
// all ("/d/my.photos" gives "/d/my.photos.kvr").
std::filesystem::path folderLockedPath(const std::filesystem::path& folder);
// The folder a locked file restores: its path without its extension
// ("/d/Docs.kvr" gives "/d/Docs"), or, for a locked file whose name is all
// extension (".kvr"), the stored name without its ".tar".
std::filesystem::path restoredFolderPath(const std::filesystem::path& lockedFile, std::string_view storedName);
// "name (n).ext" beside path: numberedName("/d/report.txt", 2) == "/d/report (2).txt".
std::filesystem::path numberedName(const std::filesystem::path& path, int number);

}  // namespace kelvora::locked
