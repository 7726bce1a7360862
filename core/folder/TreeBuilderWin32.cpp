// TreeBuilder on Windows (the Windows self-unlocking program). The staging
// folder is held open without delete sharing while the restore runs, which
// is how a later run tells a live staging folder from a stale one. Nothing
// there is a link: symbolic links are not made (they need a privilege most
// users lack; each is told as a note), so no path below the staging folder
// can lead out of it. Names Windows cannot hold (":", "\", device names,
// bytes that are not UTF-8) are stored under an escaped form, each told.

#include "core/folder/TreeBuilder.h"

#include "core/io/Errors.h"
#include "core/io/Win32Text.h"

#include <windows.h>
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::folder {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void refuse(EEntryRefused::Reason reason) {
    throw EEntryRefused(reason);
}

// Reads the thread's last error, so it must be called before another Windows call can overwrite
// that value.
[[noreturn]] void writeFailed() {
    throw EWriteError(win32Reason(GetLastError()));
}

// Long paths: the "\\?\" form takes the name as it is, up to 32767 characters.
std::wstring longPath(const fs::path& path) {
    // The path is made absolute first because the "\\?\" form turns off the handling of relative
    // parts, "." and "..", and forward slashes.
    const std::wstring given = path.wstring();
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(text.size()), text.data(), nullptr);
        if (length == 0) {
            text = given;
            break;
        }
        // On success the returned length leaves out the final NUL, so it is below the buffer size.
        // When the buffer is too small, it is the size needed with the NUL, and the loop tries
        // again with that much room.
        if (length < text.size()) {
            text.resize(length);
            break;
        }
        text.resize(length);
    }
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // A path already in the long form is returned unchanged, so calling this twice adds no second
    // prefix. A share such as "\\host\dir" becomes "\\?\UNC\host\dir", and "C:\dir" becomes
    // "\\?\C:\dir".
    if (text.rfind(L"\\\\?\\", 0) == 0) return text;
    if (text.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

// "%XX" for a byte a Windows name cannot hold.
void escapeByte(std::wstring& out, unsigned byte) {
    static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
    // High digit first: the byte 0x3A (":") gives "%3A".
    out += L'%';
    out += Digits[(byte >> 4) & 15];
    out += Digits[byte & 15];
}

// The length of the UTF-8 character at `at`, or 0 when the bytes there are
// not one.
std::size_t utf8Length(const std::string& name, std::size_t at) {
    const auto lead = static_cast<unsigned char>(name[at]);
    // The leading bits give the length: 0xC3 shifted right by 5 is 6, so two bytes are expected. A
    // lone continuation byte such as 0xA9 matches no pattern and gives 0.
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    // A character cut off by the end of the name counts as invalid, which also keeps the loop
    // below within the string.
    if (length == 0 || at + length > name.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(name[at + i]) & 0xC0) != 0x80) return 0;
    return length;
}

// A name of the archive (bytes, UTF-8 as a rule) as a name Windows holds:
// bytes that are not UTF-8 and characters Windows refuses in names become
// "%XX", as does a final dot or space, and a device name ("CON", "NUL.txt")
// gets a "_". Sets `changed` when the name is not the archive's own.
std::wstring windowsName(const std::string& name, bool& changed) {
    std::wstring wide;
    changed = false;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8Length(name, at);
        const auto lead = static_cast<unsigned char>(name[at]);
        // Control bytes and refused characters are all single-byte, so only a length of 1 is
        // tested against them. Testing below 0x20 first also catches the zero byte, which strchr
        // would match as the end of its list.
        if (length == 0 || (length == 1 && (lead < 0x20 || std::strchr("<>:\"\\|?*", lead)))) {
            escapeByte(wide, lead);
            changed = true;
            ++at;
            continue;
        }
        // Two units are enough: a four-byte UTF-8 character becomes one surrogate pair, and
        // shorter ones take a single unit.
        wchar_t units[2] = {};
        const int count =
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data() + at, static_cast<int>(length), units, 2);
        // utf8Length checks only the bit patterns, so overlong forms and encoded surrogates get
        // this far and are rejected by the conversion. One byte is escaped and the scan resumes at
        // the next, so no byte is lost.
        if (count <= 0) {
            escapeByte(wide, lead);
            changed = true;
            ++at;
            continue;
        }
        wide.append(units, static_cast<std::size_t>(count));
        at += length;
    }
    // Windows drops a final dot or space from ordinary paths. Escaping one character is enough,
    // since the name then ends in a hex digit: "a.." becomes "a.%2E".
    if (!wide.empty() && (wide.back() == L' ' || wide.back() == L'.')) {
        const unsigned last = wide.back();
        wide.pop_back();
        escapeByte(wide, last);
        changed = true;
    }
    // Devices are recognised by the part before the first dot, in either case. The "_" goes at the
    // end of that part and the original case stays: "nul.txt" becomes "nul_.txt".
    std::wstring stem = wide.substr(0, wide.find(L'.'));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](wchar_t c) { return std::towupper(c); });
    static const wchar_t* const Devices[] = {L"CON",  L"PRN",  L"AUX",  L"NUL",  L"COM1", L"COM2", L"COM3", L"COM4",
                                             L"COM5", L"COM6", L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2", L"LPT3",
                                             L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9"};
    for (const wchar_t* device : Devices) {
        if (stem == device) {
            wide.insert(stem.size(), L"_");
            changed = true;
        }
    }
    return wide;
}

// The first call measures and the second fills the string. Empty input, or a failed measurement,
// gives an empty string.
std::string utf8Of(const std::wstring& wide) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

// Moves the count from 1970 to 1601 and splits it into two 32-bit halves. One second and 250
// nanoseconds after 1970 gives 116444736010000002 ticks; the remaining 50 nanoseconds are dropped.
FILETIME fileTimeOf(const EntryAttributes& attributes) {
    // 100-nanosecond steps since 1601.
    const std::int64_t ticks =
        (attributes.mtime + 11644473600LL) * 10000000LL + static_cast<std::int64_t>(attributes.mtimeNanoseconds / 100);
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return time;
}

void setFolderTime(const std::wstring& path, const EntryAttributes& attributes) {
    // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS, and the reparse flag opens a link itself
    // instead of its target. A failure is ignored: the folder then keeps the time it has.
    HANDLE folder = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return;
    const FILETIME time = fileTimeOf(attributes);
    SetFileTime(folder, nullptr, nullptr, &time);
    CloseHandle(folder);
}

// True for a real directory only; a missing path, a file, a junction or a directory link gives
// false.
bool isPlainFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes a file or folder and everything below it; a reparse point (a
// junction, a link) is removed itself, never entered. Best effort.
void removeTree(const std::wstring& path) noexcept {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Windows refuses to delete read-only entries, and WindowsTreeFile::finish may have set that
    // attribute.
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (!isPlainFolder(attributes)) {
        // A link to a directory has to be removed with RemoveDirectoryW; DeleteFileW does not
        // accept it.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveDirectoryW(path.c_str());
        } else {
            DeleteFileW(path.c_str());
        }
        return;
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") removeTree(path + L"\\" + name);
        } while (FindNextFileW(search, &found));
        // The search is closed before the folder is removed, since its open handle would keep the
        // folder in use. RemoveDirectoryW succeeds only once the folder is empty, so it comes
        // last.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// Held open without delete sharing: no other run removes or renames it.
HANDLE holdFolder(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Collects the matching paths first and deletes after the search has closed, so the listing is not
// changed while it is being read. The pattern also matches the "-old" names that commit gives to a
// replaced target.
void removeStaleStaging(const std::wstring& parent) noexcept {
    WIN32_FIND_DATAW found{};
    const std::wstring prefix = fs::path(StagingPrefix).wstring();
    HANDLE search = FindFirstFileW((parent + L"\\" + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> stale;
    do {
        const std::wstring path = parent + L"\\" + found.cFileName;
        // Deleting needs the share a live run withholds.
        HANDLE probe =
            CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // A folder that cannot be opened for deletion, whatever the reason, is left alone. The
        // continue still runs the loop condition, so the search moves on to the next entry.
        if (probe == INVALID_HANDLE_VALUE) continue;
        CloseHandle(probe);
        stale.push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& path : stale)
        removeTree(path);
}

// Owns the handle from construction. finish closes it and reports errors; the destructor closes it
// silently when the file is abandoned before that.
class WindowsTreeFile final : public TreeFile {
public:
    explicit WindowsTreeFile(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
    ~WindowsTreeFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

    void writeAt(std::int64_t offset, std::span<const std::uint8_t> data) override {
        while (!data.empty()) {
            // The OVERLAPPED carries the position for this one write, so the file pointer need not
            // be moved first. Offset 0x100000005 is split into Offset 5 and OffsetHigh 1.
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
            at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
            // WriteFile takes a 32-bit count, so a write goes out in pieces of at most 1 GiB: 2.5
            // GiB takes at least three calls. A short write continues from where it stopped, and a
            // write of zero bytes counts as a failure so the loop cannot spin.
            const auto piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(handle_, data.data(), piece, &written, &at) || written == 0) writeFailed();
            data = data.subspan(written);
            offset += written;
        }
    }

    // Cuts or extends the file to its exact size, then sets the time, in that order because
    // changing the size would update the modification time again.
    void finish(std::int64_t size, const EntryAttributes& attributes) override {
        LARGE_INTEGER end{};
        end.QuadPart = size;
        if (!SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) writeFailed();
        const FILETIME time = fileTimeOf(attributes);
        SetFileTime(handle_, nullptr, nullptr, &time);
        // The member is cleared before the result is looked at, so the destructor does not close
        // the handle a second time when this throws.
        if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) writeFailed();
        // Windows keeps one permission: a file its owner may not write is read-only.
        if (!(attributes.mode & 0200)) SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY);
    }

private:
    HANDLE handle_;
    std::wstring path_;
};

}  // namespace

struct TreeBuilder::Impl {
    // Told the archive's name and the stored name in UTF-8 whenever a changed name is reported; it
    // may be empty.
    std::function<void(const std::string&, const std::string&)> renamed;

    // The Windows name of an archive name; a changed one is told once per
    // folder it is met in (a file's own name only once at all).
    std::wstring nameOf(const std::string& name, bool tell) {
        bool changed = false;
        std::wstring wide = windowsName(name, changed);
        if (changed && tell && renamed) renamed(name, utf8Of(wide));
        return wide;
    }

    // One folder on the way down from the staging folder. The name is kept as the archive spells
    // it, so enter can compare it with the next entry's folders, while the path holds the Windows
    // form.
    struct Level {
        std::string name;
        std::wstring path;
        std::optional<EntryAttributes> attributes;
    };

    std::wstring parent;
    std::wstring staging;
    fs::path stagingPath;
    // Keeps other runs from taking the staging folder for a stale one. It must be closed before
    // the folder is renamed or removed, because it withholds delete sharing from this process too.
    HANDLE hold = INVALID_HANDLE_VALUE;
    std::vector<Level> chain;
    // Only the modification time is applied to the root on Windows; the mode is stored but not
    // used.
    EntryAttributes rootAttributes{0755, 0, 0};
    bool rootAttributesSet = false;
    bool committed = false;

    const std::wstring& current() const { return chain.back().path; }

    // Folder times are set on the way out, because creating entries inside a folder updates its
    // modification time. A level without attributes keeps the time Windows gave it.
    void popTo(std::size_t depth) {
        while (chain.size() > depth) {
            if (chain.back().attributes) setFolderTime(chain.back().path, *chain.back().attributes);
            chain.pop_back();
        }
    }

    // Makes the folder or goes into one that is already there, reporting a changed name only when
    // it is created. Names differing only in case meet in the same folder on a case-insensitive
    // volume. A file or link in its place is refused.
    void push(const std::string& name) {
        bool changed = false;
        const std::wstring wide = windowsName(name, changed);
        const std::wstring path = current() + L"\\" + wide;
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            if (changed && renamed) renamed(name, utf8Of(wide));
        } else {
            if (GetLastError() != ERROR_ALREADY_EXISTS) writeFailed();
            if (!isPlainFolder(GetFileAttributesW(path.c_str()))) refuse(EEntryRefused::Reason::LinkInPath);
        }
        chain.push_back(Level{name, path, std::nullopt});
    }

    // Can be called repeatedly: commit releases the handle, and the destructor then finds nothing
    // to close.
    void release() {
        if (hold != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(hold, INVALID_HANDLE_VALUE));
    }
};

// The number goes after the whole name, extension included: "Photos" with 2 gives "Photos (2)".
fs::path numberedFolderName(const fs::path& path, int number) {
    return fs::path(path.wstring() + L" (" + std::to_wstring(number) + L")");
}

TreeBuilder::TreeBuilder(const fs::path& parent, std::function<void(const std::string&, const std::string&)> renamed)
    : impl_(std::make_unique<Impl>()) {
    Impl& t = *impl_;
    t.renamed = std::move(renamed);
    t.parent = longPath(parent);
    // The sweep runs before this builder makes its own staging folder, which therefore cannot be
    // among those removed.
    removeStaleStaging(t.parent);
    const std::wstring prefix = fs::path(StagingPrefix).wstring();
    // A name only has to differ from its neighbours; CreateDirectoryW tells a clash.
    unsigned seed = GetCurrentProcessId() * 2654435761U ^ GetTickCount();
    for (int attempt = 0;; ++attempt) {
        // Each try steps the seed to get a new suffix, written lowest digit first: 0x1234ABCD
        // gives "DCBA4321". Only a name clash is tried again, up to 18 attempts in all; other
        // errors throw at once.
        seed = seed * 1103515245U + 12345U;
        static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
        std::wstring suffix;
        for (int i = 0; i < 8; ++i)
            suffix += Digits[(seed >> (i * 4)) & 15];
        t.staging = t.parent + L"\\" + prefix + suffix;
        if (CreateDirectoryW(t.staging.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 16) {
            throw EFCreateError(parent.string(), win32Reason(GetLastError()));
        }
    }
    SetFileAttributesW(t.staging.c_str(), FILE_ATTRIBUTE_HIDDEN);
    t.stagingPath = fs::path(t.staging);
    t.hold = holdFolder(t.staging);
    // The root level has an empty name and stays at chain[0], so archive folder i is found at
    // chain[i + 1].
    t.chain.push_back(Impl::Level{std::string(), t.staging, std::nullopt});
}

TreeBuilder::~TreeBuilder() {
    // The hold goes first, or it would block the removal of the staging folder. After a successful
    // commit there is nothing left to remove.
    impl_->release();
    if (!impl_->committed) removeTree(impl_->staging);
}

// Gives the "\\?\" form of the path. It is not updated by commit, after which the folder has its
// final name.
const fs::path& TreeBuilder::stagingPath() const noexcept {
    return impl_->stagingPath;
}

// Keeps the folders shared with the previous entry, leaves the rest and enters the new ones. With
// a, b, c open and a, b, d wanted, common is 2, popTo(3) keeps the root, a and b, and d is pushed.
// An empty list returns to the root. Null attributes leave earlier ones in place.
void TreeBuilder::enter(std::span<const std::string> folders, const EntryAttributes* attributes) {
    Impl& t = *impl_;
    std::size_t common = 0;
    while (common < folders.size() && common + 1 < t.chain.size() && t.chain[common + 1].name == folders[common])
        ++common;
    t.popTo(common + 1);
    for (std::size_t i = common; i < folders.size(); ++i)
        t.push(folders[i]);
    if (!attributes) return;
    if (folders.empty()) {
        setRootAttributes(*attributes);
    } else {
        t.chain.back().attributes = *attributes;
    }
}

std::unique_ptr<TreeFile> TreeBuilder::createFile(const std::string& name) {
    const std::wstring path = impl_->current() + L"\\" + impl_->nameOf(name, true);
    // CREATE_NEW fails when the name is taken, so an earlier entry is not overwritten. The error
    // is saved before anything else can change it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) refuse(EEntryRefused::Reason::AlreadyThere);
        throw EWriteError(win32Reason(error));
    }
    return std::make_unique<WindowsTreeFile>(file, path);
}

// Creates nothing and returns false to tell the caller that no link was made.
bool TreeBuilder::makeSymlink(const std::string&, const std::string&, const EntryAttributes&) {
    return false;
}

// Walks the target from the staging folder and checks every step before linking. Target names pass
// through the same conversion as created ones, so "a:b" is found as "a%3Ab", without being
// reported again.
void TreeBuilder::makeHardLink(const std::string& name, std::span<const std::string> target) {
    if (target.empty()) refuse(EEntryRefused::Reason::TargetMissing);
    std::wstring from = impl_->staging;
    for (std::size_t i = 0; i < target.size(); ++i) {
        from += L"\\" + impl_->nameOf(target[i], false);
        const DWORD attributes = GetFileAttributesW(from.c_str());
        const bool last = i + 1 == target.size();
        if (attributes == INVALID_FILE_ATTRIBUTES) refuse(EEntryRefused::Reason::TargetMissing);
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) refuse(EEntryRefused::Reason::LinkInPath);
        // The last part must be a file and each earlier one a folder; the test is true when either
        // is wrong. For "a", "b.txt", a folder followed by a file passes, while a folder at the
        // end counts as a missing target.
        if (last == static_cast<bool>(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            refuse(last ? EEntryRefused::Reason::TargetMissing : EEntryRefused::Reason::LinkInPath);
        }
    }
    const std::wstring path = impl_->current() + L"\\" + impl_->nameOf(name, true);
    if (!CreateHardLinkW(path.c_str(), from.c_str(), nullptr)) {
        if (GetLastError() == ERROR_ALREADY_EXISTS) refuse(EEntryRefused::Reason::AlreadyThere);
        writeFailed();
    }
}

// Only stored here; commit applies it once nothing more is created in the root. A later call
// replaces an earlier one.
void TreeBuilder::setRootAttributes(const EntryAttributes& attributes) {
    impl_->rootAttributes = attributes;
    impl_->rootAttributesSet = true;
}

// Finishes the folder times, shows the hidden staging folder, releases the hold and renames it
// into place. If this throws before committed is set, the destructor removes the staging folder.
// The chain is empty afterwards, so no more entries can be added.
fs::path TreeBuilder::commit(const fs::path& target, ExistingName existing) {
    Impl& t = *impl_;
    t.popTo(1);
    t.chain.clear();
    if (t.rootAttributesSet) setFolderTime(t.staging, t.rootAttributes);
    SetFileAttributesW(t.staging.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Renaming needs delete access, which the hold denies, so it has to be released before the
    // move below.
    t.release();
    fs::path name = target;
    std::wstring aside;
    if (existing == ExistingName::Replace && GetFileAttributesW(longPath(target).c_str()) != INVALID_FILE_ATTRIBUTES) {
        // The old one steps aside under a staging name (removed below, or by
        // a later run should this one end first).
        aside = t.staging + L"-old";
        if (!MoveFileExW(longPath(target).c_str(), aside.c_str(), 0)) writeFailed();
    }
    for (int number = 2;; ++number) {
        // With no flags the move neither replaces an existing target nor copies to another volume.
        // With KeepBoth a clash tries "Photos (2)", then "Photos (3)", each built from the
        // original target so the numbers do not pile up.
        if (MoveFileExW(t.staging.c_str(), longPath(name).c_str(), 0)) break;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            // Puts the old target back under its name when the new folder cannot take its place.
            // The error was saved earlier because this move may change the last error.
            if (!aside.empty()) MoveFileExW(aside.c_str(), longPath(target).c_str(), 0);
            throw EWriteError(win32Reason(error));
        }
        if (existing != ExistingName::KeepBoth) throw ETargetExists(name.string());
        name = numberedFolderName(target, number);
    }
    // Set before the old target is removed, since the staging folder now has its final name. That
    // removal is best effort and does not undo the commit.
    t.committed = true;
    if (!aside.empty()) removeTree(aside);
    return name;
}

}  // namespace kelvora::folder
