// The self-unlocking program's reader of the file it carries: the Kelvora 2
// locator or the V1.1 trailer at its end decides where the body starts, and
// that must always lie inside the program. A locator that points nowhere is
// refused as damage (strong::EDamaged), which every caller reports.

#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFormat.h"
#include "selfunlock/stub/CarriedFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace kelvora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryStream program(std::vector<std::uint8_t>(data, data + size));
    std::optional<selfunlock::CarriedFile> carried;
    try {
        carried = selfunlock::readCarriedFile(program);
    } catch (const strong::EDamaged&) {
        return 0;
    }
    if (!carried) return 0;
    const auto total = static_cast<std::int64_t>(size);
    if (const std::optional<strong::BodyExtent>& body = carried->strongBody) {
        if (body->start < 0 || body->end + static_cast<std::int64_t>(strong::LocatorSize) != total) {
            fuzzing::fail("a Kelvora 2 body lies outside the program or over its locator");
        }
        if (body->end - body->start < static_cast<std::int64_t>(strong::MinHeaderSize)) {
            fuzzing::fail("a Kelvora 2 body too short for its header was taken");
        }
        program.seek(body->start);
        if (!strong::startsWithStrongHeader(program)) fuzzing::fail("a Kelvora 2 body without its magic was taken");
        return 0;
    }
    if (size < locked::TrailerSize) fuzzing::fail("a file shorter than a trailer carries a file");
    if (carried->bodyOffset < 0 || carried->trailer.BodySize < 0) fuzzing::fail("a body starts before the file");
    if (carried->bodyOffset + carried->trailer.BodySize + static_cast<std::int64_t>(locked::TrailerSize) != total) {
        fuzzing::fail("the body and the trailer do not make up the file");
    }
    if (!carried->trailer.hasMagic()) fuzzing::fail("a trailer without the magic was taken");
    (void)carried->encrypted();
    (void)carried->compressed();
    // The body must be readable where the reader says it is.
    program.seek(carried->bodyOffset);
    std::vector<std::uint8_t> body(static_cast<std::size_t>(std::min<std::int64_t>(carried->trailer.BodySize, 4096)));
    program.readExact(body);
    return 0;
}
