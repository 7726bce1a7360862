#pragma once

// The file-system side of restoring a folder: a tree built inside a hidden
// staging folder in its target folder, given its final name only when
// complete, or removed.
//
//   TreeBuilder tree(parent);                 // also clears stale staging folders there
//   tree.enter({"a", "b"}, &attributes);      // folder a/b, made as needed
//   auto file = tree.createFile("x.txt");     // in the folder entered last
//   file->writeAt(0, bytes); file->finish(size, attributes);
//   tree.makeSymlink("link", "../x.txt", attributes);
//   fs::path final = tree.commit(parent / "Docs", ExistingName::KeepBoth);
//
// Nothing in the staging folder is ever reached through a symbolic link:
// every step below it is taken without following one, links are made as
// links, and a link or file met where a folder should be ends the restore
// (EEntryRefused). One implementation per system (TreeBuilderPosix.cpp,
// TreeBuilderWin32.cpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvora::folder {

// What a commit does when the final name is taken.
enum class ExistingName {
    Refuse,    // ETargetExists; the existing file or folder stays
    Replace,   // the existing one goes once the new tree has its name
    KeepBoth,  // the new tree takes "name (2)", "name (3)", ...
};

struct EntryAttributes {
    std::uint32_t mode = 0755;  // permission bits; set-user-ID, set-group-ID and sticky are never set
    std::int64_t mtime = 0;     // seconds since 1970
    std::uint32_t mtimeNanoseconds = 0;
};

// Why an entry cannot be restored where the archive puts it.
class EEntryRefused {
public:
    enum class Reason {
        LinkInPath,     // a symbolic link or a file stands where its path needs a folder
        AlreadyThere,   // an earlier entry holds its name
        TargetMissing,  // a hard link whose target is no earlier file of the folder
        BadName,        // a name this system cannot hold
    };
    explicit EEntryRefused(Reason why) : reason(why) {}
    Reason reason;
};

// "Name (n)" beside `path`, for a folder: the number goes after the whole
// name, dots included.
std::filesystem::path numberedFolderName(const std::filesystem::path& path, int number);

// A regular file being restored.
class TreeFile {
public:
    virtual ~TreeFile() = default;
    // Bytes at `offset` (sparse files leave holes between pieces).
    virtual void writeAt(std::int64_t offset, std::span<const std::uint8_t> data) = 0;
    // Sets the size (holes up to it read as zeros), the attributes, and closes.
    virtual void finish(std::int64_t size, const EntryAttributes& attributes) = 0;
};

class TreeBuilder {
public:
    // Makes the staging folder in `parent` (an existing folder), after
    // removing the staging folders that runs killed there left behind.
    // `renamed` hears of each name the system cannot hold and that was
    // stored under another (Windows: "a:b" as "a%3Ab"). Raises EFCreateError.
    explicit TreeBuilder(const std::filesystem::path& parent,
                         std::function<void(const std::string& name, const std::string& storedAs)> renamed = {});
    // Removes the staging folder unless commit() gave it its name.
    ~TreeBuilder();
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    // Makes `folders` (components below the root) the current folder,
    // making missing ones; `attributes`, when given, belong to the last one
    // and are set when the restore leaves it. An empty list is the root.
    void enter(std::span<const std::string> folders, const EntryAttributes* attributes = nullptr);
    // New entries in the current folder.
    std::unique_ptr<TreeFile> createFile(const std::string& name);
    // False where the system keeps no symbolic links (Windows): nothing made.
    bool makeSymlink(const std::string& name, const std::string& target, const EntryAttributes& attributes);
    // `target`: the components below the root of an earlier regular file.
    void makeHardLink(const std::string& name, std::span<const std::string> target);
    void setRootAttributes(const EntryAttributes& attributes);

    // Sets the folders' attributes, makes the tree durable and gives it the
    // name `target` (in the parent) as `existing` says. Returns the name it
    // got. Raises ETargetExists (Refuse) and the stream errors.
    std::filesystem::path commit(const std::filesystem::path& target, ExistingName existing);

    // The staging folder (for tests and messages).
    const std::filesystem::path& stagingPath() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The prefix of staging folders' names: hidden, and plainly Kelvora's.
inline constexpr const char* StagingPrefix = ".kelvora-restore-";

}  // namespace kelvora::folder
