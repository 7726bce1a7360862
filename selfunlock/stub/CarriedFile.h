#pragma once

#include "core/io/ProgressState.h"
#include "core/io/Stream.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/strong/StrongFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvora::selfunlock {

// The trailer at the end of a self-unlocking program, and where the body it
// describes starts.
struct CarriedFile {
    locked::LockedFileTrailer trailer;
    std::int64_t bodyOffset = 0;  // file size - 325 - BodySize
    // A Kelvora 2 body (Encryption 2), found from the locator at the end; the
    // trailer is then unused.
    std::optional<strong::BodyExtent> strongBody;

    // "1": the body is encrypted; any other text: stored plain.
    bool encrypted() const { return trailer.Encryption == "1"; }
    // "0": the plain bytes are the content; any other text: a zlib stream.
    bool compressed() const { return trailer.Compression != "0"; }
};

// Reads the Kelvora 2 locator from the last 16 bytes of the program file
// (strong::EDamaged when it points nowhere), else the V1.1 trailer from the
// last 325 bytes. nullopt when
// the file holds no valid trailer: shorter than a trailer, a magic other than
// Kelvora's, or a BodySize outside 0 .. file size - 325 (the trailer is
// outside input; such a size would send the reader before the start of the
// file or into the trailer). The kind is not checked: the builder writes "E",
// and the password check decides the rest.
// Raises the stream layer's errors when the file cannot be read.
std::optional<CarriedFile> readCarriedFile(Stream& program);

// True when `password` opens the file `program` carries: the trailer's check
// for a V1.1 body; for a Kelvora 2 body the key derivation (about a second;
// cancel in `progress` ends it with EAESExitError), whose password key the
// restore then takes instead of deriving it again. strong::EDamaged when the
// body's header or first chunk is damaged or it is a locked file's body;
// Exception when this program cannot expand its content.
bool passwordOpens(const std::filesystem::path& program, const CarriedFile& carried, std::string_view password,
                   const ProgressState& progress);

}  // namespace kelvora::selfunlock
