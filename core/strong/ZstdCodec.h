#pragma once

// zstd (RFC 8878) for the content of Kelvora 2 files of version 2: one zstd
// frame after the metadata record, made on every core for large sources.
// Progress and cancel as the zlib stage reports them (State 1, pieces of
// 16534 bytes).
//
//   zstdCompress(source, sealed, 2, progress);   // Compression 1..3
//   zstdDecompress(opened, out, progress);        // EDamaged on a bad frame

#include "core/io/ProgressState.h"
#include "core/io/Stream.h"

namespace kelvora::strong {

// The zstd level of each Compression setting: 1 Fastest, 3 Default (zstd's
// own default), 9 Max (better than zlib -9 at several times its speed; the
// higher levels cost far more time for a few percent).
int zstdLevel(int compression);

// Writes one zstd frame of source (from its position to its end) to dest.
// EAESExitError on cancel, ECompressionError when zstd fails.
void zstdCompress(Stream& source, Stream& dest, int compression, ProgressState& progress);

// Expands the one zstd frame that fills source from its position to its
// end into dest. EDamaged when the frame is damaged, cut short or followed
// by more bytes; EAESExitError on cancel.
void zstdDecompress(Stream& source, Stream& dest, ProgressState& progress);

}  // namespace kelvora::strong
