#pragma once

// Writing a folder as one POSIX pax archive, made with libarchive: Kelvora's
// marker (a global header, PaxFormat.h), the folder itself as "NAME/", and
// everything below it, so that `tar -xf` of the archive gives the folder
// back. The archive is made while it is read (FolderArchiveSource): no copy
// of the folder is ever written, and memory stays the same whatever its size.
//
// Kept: regular files (sparse ones as sparse entries), folders (empty ones
// too), symbolic links as links (never followed), modification times to the
// nanosecond, permission bits, and names byte for byte (a name that is not
// UTF-8 is stored as raw bytes). Left out, each with a note: named pipes,
// sockets and device nodes. A file with other names (hard links) is stored
// as a file of its own, with a note.

#include "core/folder/FolderRestorer.h"
#include "core/io/BytePipe.h"
#include "core/io/ProgressState.h"
#include "core/io/Stream.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::folder {

struct FolderTotals {
    std::int64_t files = 0;  // regular files
    std::int64_t bytes = 0;  // their sizes
};

// The regular files below `folder` and their bytes, links not followed.
// Raises EFolderRead for a folder that cannot be read.
FolderTotals countFolder(const std::filesystem::path& folder);

// Writes the archive of `folder` into `out` (in order, no seeking). Sets
// TreeFilesDone and TreeBytesDone as it goes. Raises EFolderRead for an item
// that cannot be read, and what `out` raises.
void writeFolderArchive(const std::filesystem::path& folder, Stream& out, const FolderTotals& totals,
                        ProgressState& progress, const NoteSink& notes);

// The name a folder's archive is stored under: "NAME.tar", so that a reader
// that knows nothing of folders restores a file `tar -xf` unpacks. Cut to
// the 255 bytes of a stored name before the ".tar", never inside a UTF-8
// character.
std::string archiveName(const std::filesystem::path& folder);

// The archive of a folder as a stream to read: written by a thread of its
// own into a bounded pipe while the reader compresses and encrypts it. Its
// size is Stream::UnknownSize. The folder is counted (TreeFilesTotal,
// TreeBytesTotal, and the marker read first) while the entries are being
// written.
class FolderArchiveSource final : public Stream {
public:
    // Raises EFolderRead when the folder cannot be read at all.
    FolderArchiveSource(const std::filesystem::path& folder, ProgressState& progress, NoteSink notes = {});

    std::size_t read(std::span<std::uint8_t> buffer) override;
    // After the last read: waits for the writer and raises its failure.
    void finish();
    const FolderTotals& totals() const noexcept { return totals_; }

    std::size_t write(std::span<const std::uint8_t> data) override;  // raises EWriteError
    std::int64_t size() override { return UnknownSize; }
    std::int64_t position() override;
    void seek(std::int64_t position) override;  // refused unless to position()
    void setSize(std::int64_t newSize) override;

private:
    static constexpr std::size_t PipeChunkBytes = 1024 * 1024;
    static constexpr std::size_t CountingChunks = 16;
    static constexpr std::size_t ReadingChunks = 4;

    FolderTotals totals_;
    std::vector<std::uint8_t> marker_;  // read before the entries
    std::size_t markerRead_ = 0;
    BytePipe pipe_;  // the entries are written into it on a thread of its own
};

}  // namespace kelvora::folder
