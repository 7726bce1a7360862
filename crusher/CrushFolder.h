#pragma once

// Crushing a folder: every regular file below it overwritten and deleted as
// CrushFile does it, then the rest of the tree removed. Symbolic links are
// removed, never followed; so are named pipes, sockets and device nodes.

#include "core/io/ProgressState.h"
#include "crusher/CrushFile.h"
#include "crusher/CrushRun.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace kelvora::crusher {

// What crushing a folder destroys, counted before anything is touched.
struct FolderContents {
    std::size_t files = 0;    // regular files, each overwritten
    std::int64_t bytes = 0;   // their sizes
    std::size_t folders = 0;  // the folder itself and those below it
    std::size_t others = 0;   // links and special files, removed as they are
    // Regular files with other names (hard links), the first few of them.
    std::vector<std::filesystem::path> shared;
    std::size_t sharedCount = 0;
};

// Walks the folder without following links. Raises EFOpenError for a folder
// that cannot be read.
FolderContents contentsOf(const std::filesystem::path& folder);

// Crushes every regular file below `folder` (CrushFile, with `otherLinks`),
// then removes links, special files and the folders, the folder itself
// last. Progress: TreeFilesTotal/TreeBytesTotal from `contents`, the Done
// counts as files are crushed, and each file's own byte stage. A cancel
// ends the run after the file in work (cut short and deleted); the failure
// of a file ends it there. What was not reached stays as it was.
CrushOutcome CrushFolder(const std::filesystem::path& folder, const FolderContents& contents, ProgressState& progress,
                         const std::function<void()>& afterBlock = {}, OtherLinks otherLinks = OtherLinks::Refuse);

}  // namespace kelvora::crusher
