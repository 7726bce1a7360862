#pragma once

// The texts and failure types of folder archives, shared by the desktop
// program, kelvora-cli and the self-unlocking programs.

#include "core/io/Errors.h"
#include "core/io/Printable.h"

#include <string>
#include <string_view>

namespace kelvora::folder {

namespace messages {

// Why an item of a folder is left out of its archive (one note per item).
inline constexpr const char* SkippedFifo = "skipped: a named pipe (FIFO) holds no content of its own";
inline constexpr const char* SkippedSocket = "skipped: a socket exists only while its program runs";
inline constexpr const char* SkippedDevice = "skipped: a device node is the system's, not content";
inline constexpr const char* HardLinkCopied =
    "has other names (hard links): stored as a file of its own, restored without the link";
inline constexpr const char* ChangedWhileLocked = "changed while it was being locked: stored as it was first seen";
inline constexpr const char* SymlinkNotRestored = "symbolic link not restored: this system keeps none here";

inline std::string note(const std::string& path, std::string_view why) {
    return path + ": " + std::string(why);
}

// A name the restoring system cannot hold, stored under another.
inline std::string storedAs(const std::string& name, const std::string& storedName) {
    return "\"" + printable(name) + "\" restored as \"" + printable(storedName) +
           "\": this system cannot hold its name";
}

// Why an entry is refused (EUnsafeEntry).
inline constexpr const char* Absolute = "its path is absolute";
inline constexpr const char* DotDot = "its path climbs out with \"..\"";
inline constexpr const char* OtherRoot = "it is not inside the archive's folder";
inline constexpr const char* LinkInPath = "a symbolic link or a file stands in its path";
inline constexpr const char* HardLinkOutside =
    "it is a hard link to something that is not an earlier file of the folder";
inline constexpr const char* DeviceEntry = "it is a device node, a FIFO or another special file";
inline constexpr const char* Twice = "an earlier entry holds its name";
inline constexpr const char* NameTooLong = "its name is longer than a path may be";
inline constexpr const char* BadName = "its name cannot be a file name here";

}  // namespace messages

// An entry that would land outside the folder being restored, or that the
// restore will not make; nothing of the archive is kept.
class EUnsafeEntry : public Exception {
public:
    EUnsafeEntry(const std::string& entry, std::string_view why)
        : Exception("the folder archive holds \"" + printable(entry.substr(0, 200)) +
                    (entry.size() > 200 ? "..." : "") + "\", which cannot be restored: " + std::string(why) +
                    "; nothing was restored") {}
};

// A folder archive that does not read to its end: damaged, cut short, or
// of a later layout.
class EFolderArchive : public Exception {
public:
    explicit EFolderArchive(const std::string& why)
        : Exception("the folder archive inside is damaged (" + why + "); nothing was restored") {}
};

// A folder that cannot be read while it is being locked.
class EFolderRead : public Exception {
public:
    using Exception::Exception;
};

}  // namespace kelvora::folder
