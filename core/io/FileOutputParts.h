#pragma once

// What the shared FileOutput.cpp and each system's part (FileOutputPosix.cpp,
// FileOutputWin32.cpp) use of each other. Besides this, each system defines
// FileOutput's openTemporary(), linkInto() and discard(), and the free
// functions scratchFile(), permissionsOf() and syncFolder().

#include <filesystem>

namespace kelvora::fileoutput {

// The folder `target` is written in: its parent, or "." for a bare name.
std::filesystem::path folderOf(const std::filesystem::path& target);

}  // namespace kelvora::fileoutput
