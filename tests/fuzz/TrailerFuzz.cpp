// The trailer reader: the last 325 bytes of any file the user points at.
// Reading never fails on bytes of the right length, and a parsed trailer
// written out again reads back as itself.

#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"
#include "core/locked/LockedFileTrailer.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

using namespace kelvora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    locked::LockedFileTrailer trailer;
    try {
        trailer = locked::readTrailer(stream);
    } catch (const EReadError&) {
        if (size >= locked::TrailerSize) fuzzing::fail("a long enough file gave a read error");
        return 0;
    }
    if (size < locked::TrailerSize) fuzzing::fail("a short file gave a trailer");
    if (stream.position() != 0) fuzzing::fail("the reader left the position off 0");

    (void)trailer.isLockedFile();
    (void)trailer.isSelfUnlocking();
    (void)trailer.passwordMatches("password");

    const locked::TrailerBytes bytes = trailer.serialize();
    const locked::LockedFileTrailer again = locked::LockedFileTrailer::parse(bytes);
    if (again.Kind != trailer.Kind || again.Encryption != trailer.Encryption ||
        again.Compression != trailer.Compression || again.Verifier != trailer.Verifier ||
        again.Magic != trailer.Magic || again.BodySize != trailer.BodySize) {
        fuzzing::fail("a trailer did not read back as itself");
    }
    // The file name may be shortened to a whole UTF-8 character, never lengthened.
    if (again.FileName.size() > trailer.FileName.size() ||
        trailer.FileName.compare(0, again.FileName.size(), again.FileName) != 0) {
        fuzzing::fail("the stored file name changed on the way back");
    }
    return 0;
}
