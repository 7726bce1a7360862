#pragma once

// Folder trees for the folder tests: one with everything a folder can hold,
// a description of a tree to compare two by, and clean-up help.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvora::testing {

struct TreeOptions {
    std::size_t files = 24;              // regular files spread over the folders
    std::uint64_t sparseSize = 1 << 20;  // a sparse file with data at its start, middle and end; 0: none
    bool special = true;                 // a FIFO and a second name (hard link) of a file
};

// Makes `root` holding: nested folders, an empty folder, files of several
// sizes (an empty one too), a sparse file, symbolic links within the tree
// and pointing out of it (and a dangling one), names that are not UTF-8 or
// hold spaces and newlines, modes from 0400 to 0777 and one with
// set-user-ID, times to the nanosecond on every item, folders' set last;
// with `special`, a FIFO and a hard link.
void makeTree(const std::filesystem::path& root, const TreeOptions& options = {});

// One line per item below `root` (root itself as "."): type, permission
// bits, modification time in nanoseconds, and a digest of the content or
// the link's target. Set-user-ID, set-group-ID and sticky are left out of
// the bits, so a restored tree (which never has them) compares equal.
using TreeDescription = std::map<std::string, std::string>;
TreeDescription describeTree(const std::filesystem::path& root);

// Gives the owner write and search permission on every folder below and
// including `root`, so that it can be removed.
void makeWritable(const std::filesystem::path& root);

// Everything below `folder`, as names relative to it: for checks of what
// a run left behind.
std::vector<std::string> entriesBelow(const std::filesystem::path& folder);

}  // namespace kelvora::testing
