#pragma once

// The compression stage: a file pumped in 16534-byte pieces through zlib
// (RFC 1950 around RFC 1951 deflate), with chunk progress and cancel.

#include "core/io/ProgressState.h"
#include "core/io/Stream.h"

#include <cstddef>
#include <cstdint>

namespace kelvora::crypto {

enum class CompressionLevel { Fastest = 1, Default = 2, Max = 3 };

inline constexpr std::size_t CompressChunkSize = 16534;

// Writes the zlib stream of source (from its position to its end) to dest
// from dest's position, deflated in 128 KiB blocks on every core (one
// standard stream; blocks that would not shrink are stored). State 1, ChunksTotal = those bytes div 16534,
// ChunksDone per piece; EAESExitError on cancel after a whole piece (the last,
// shorter piece is not followed by a check). The zlib stream is finished on
// every path but a failed block, so a cancelled run leaves a complete stream
// of the data fed so far. ECompressionError on a zlib failure (on whichever
// thread it happened), EWriteError when dest cannot take a whole buffer.
void CompressFileStream(Stream& source, Stream& dest, CompressionLevel level,
                        ProgressState& progress = ProgressState::global());

// Who deflates CompressFileStream's blocks: `threads` helpers beside the
// caller, and zlib's memory hooks for each block compressor's state (the zlib
// manual's zalloc, zfree and opaque; null: zlib's own malloc and free). A
// block whose compressor cannot be made or fails raises its error out of
// CompressFileStream on the caller's thread, and no trailer is written.
struct DeflateWorkers {
    // One helper a core, none on a single core, at most 16.
    static unsigned coreCount() noexcept;

    unsigned threads = coreCount();
    void* (*allocate)(void* opaque, unsigned items, unsigned size) = nullptr;
    void (*release)(void* opaque, void* address) = nullptr;
    void* opaque = nullptr;
};

void CompressFileStream(Stream& source, Stream& dest, CompressionLevel level, ProgressState& progress,
                        const DeflateWorkers& workers);

// Which inflate decodes: Fast is isa-l where the build has it (several times
// zlib's speed, same results), else zlib; Zlib is zlib, the reference.
enum class InflateEngine { Fast, Zlib };

// Expands one zlib stream from source's position into dest's position.
// ChunksTotal = source size div 16534; ChunksDone per read of up to 16534
// expanded bytes, the final empty read included. Stops at the end of the zlib
// stream. EDecompressionError on damage, and when source ends before the zlib
// stream does (a cut-off file must never pass for a shorter one).
// Returns true when bytes after the end of the zlib stream were read from
// source (they are dropped; a format that allows nothing there refuses the
// file, as may the source's next read).
bool DecompressFileStream(Stream& source, Stream& dest, ProgressState& progress = ProgressState::global(),
                          InflateEngine engine = InflateEngine::Fast);

}  // namespace kelvora::crypto
