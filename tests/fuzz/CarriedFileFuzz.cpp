// The self-unlocking program's reader of the file it carries: the trailer at
// its end decides where the body starts, and that must always lie inside the
// program.

#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"
#include "selfunlock/stub/CarriedFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace kelvora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryStream program(std::vector<std::uint8_t>(data, data + size));
    const std::optional<selfunlock::CarriedFile> carried = selfunlock::readCarriedFile(program);
    if (!carried) return 0;
    const auto total = static_cast<std::int64_t>(size);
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
