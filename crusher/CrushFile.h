#pragma once

// Overwriting and deleting one file so that its content cannot be restored.

#include "core/io/Errors.h"
#include "core/io/ProgressState.h"

#include <cstddef>
#include <filesystem>
#include <functional>

namespace kelvora::crusher {

inline constexpr std::size_t CrushBlockSize = 4096;
inline constexpr int CrushPasses = 3;

// A file with other hard links shares its content with them: crushing it
// destroys what they hold too. Refuse unless the user agreed.
enum class OtherLinks { Refuse, Crush };

// A crush refused before a single byte was overwritten.
class ECrushRefused : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// How many other names (hard links) the regular file at `path` has; 0 for
// anything else.
std::size_t otherLinkCount(const std::filesystem::path& path);

// Overwrites the file three times from its start with a 4096-byte buffer of
// fresh pseudo-random bytes per pass, syncing each pass to the disk, then
// closes and deletes it. Progress: BytesTotal = 3 x size, BytesDone counts
// the bytes written (both scaled for files past 2 GiB); afterBlock runs after
// every block; a cancel seen after a block sets State 0 and ends the passes,
// and the file is still deleted.
//
// A symbolic link is never followed: the link itself is removed and its
// target left alone. A file whose name cannot be removed afterwards (its
// folder is not writable) or that has other hard links (unless `otherLinks`
// is Crush) raises ECrushRefused and keeps its content. A file without owner
// write permission gets it first.
// Raises EFOpenError "Cannot open file "%s". %s" when the file cannot be
// opened, leaving its content as it was. Any later failure is raised after
// the file has been closed and deleted; a file that cannot be deleted raises
// EStreamError "Cannot delete file "%s". %s".
void CrushFile(const std::filesystem::path& path, ProgressState& progress, const std::function<void()>& afterBlock = {},
               OtherLinks otherLinks = OtherLinks::Refuse);

}  // namespace kelvora::crusher
