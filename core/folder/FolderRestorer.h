#pragma once

// Restoring a folder from its archive as the archive streams in: the bytes
// written into the restorer are read as a pax archive (PaxFormat.h) and
// each entry is made in a staging folder (TreeBuilder.h) beside the target;
// finish() gives the tree its name once the whole archive has been read.
//
//   FolderRestorer restorer(parent / "Docs", ExistingName::KeepBoth, progress, notes);
//   ... write the archive's bytes into restorer (it is a Stream) ...
//   fs::path restored = restorer.finish();
//
// Any failure before finish() returns (a damaged or cut archive, an unsafe
// entry, a cancel) leaves nothing: the staging folder is removed when the
// restorer goes. Entries are refused, naming them, when they would land
// outside the folder: an absolute path, "..", a path that is not below the
// archive's folder, a symbolic link or file where a folder should be, a hard
// link to anything but an earlier file; so are special files (devices,
// FIFOs). Permission bits are restored without set-user-ID, set-group-ID
// and sticky. Memory stays bounded whatever the archive holds: names and
// extended headers have limits, and nothing is kept per entry.

#include "core/folder/TreeBuilder.h"
#include "core/io/ProgressState.h"
#include "core/io/Stream.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kelvora::folder {

// Receives one line per item that was left out or changed on its way.
using NoteSink = std::function<void(const std::string& note)>;

// The limits that keep a crafted archive from taking unbounded memory.
struct RestoreLimits {
    std::size_t maxPath = 4095;                 // bytes of an entry's name or link target
    std::size_t maxExtendedHeader = 64 * 1024;  // one extended header's records
    std::size_t maxSparsePieces = 65536;        // data pieces of one sparse file
};

class FolderRestorer final : public Stream {
public:
    FolderRestorer(std::filesystem::path target, ExistingName existing, ProgressState& progress, NoteSink notes = {},
                   RestoreLimits limits = {});
    ~FolderRestorer() override;

    // Takes the next bytes of the archive; raises EUnsafeEntry,
    // EFolderArchive, EAESExitError (cancel) and the stream errors.
    std::size_t write(std::span<const std::uint8_t> data) override;
    // The archive has been written whole: checks that it ended and gives
    // the tree its name. Returns that name.
    std::filesystem::path finish();

    std::size_t read(std::span<std::uint8_t> buffer) override;  // raises EReadError
    std::int64_t size() override { return taken_; }
    std::int64_t position() override { return taken_; }
    // Only where the archive has ended: a cipher stage's trim of its padding.
    void seek(std::int64_t position) override;
    void setSize(std::int64_t newSize) override;

private:
    class Parser;
    std::unique_ptr<Parser> parser_;
    std::int64_t taken_ = 0;
};

}  // namespace kelvora::folder
