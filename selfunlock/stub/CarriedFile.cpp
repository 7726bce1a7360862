/*
 * Finds what a self-unlocking program carries and tests a password against it. The locator is
 * tried first and the trailer only when there is none; passwordOpens then follows whichever was
 * found.
 */
#include "selfunlock/stub/CarriedFile.h"

#include "core/io/FileStream.h"
#include "core/strong/StrongErrors.h"

namespace kelvora::selfunlock {

std::optional<CarriedFile> readCarriedFile(Stream& program) {
    if (std::optional<strong::BodyExtent> body = strong::findProgramBody(program)) {
        CarriedFile carried;
        carried.strongBody = body;
        return carried;
    }
    const std::int64_t room = program.size() - static_cast<std::int64_t>(locked::TrailerSize);
    if (room < 0) return std::nullopt;
    CarriedFile carried{locked::readTrailer(program), 0, std::nullopt};
    const std::int64_t bodySize = carried.trailer.BodySize;
    if (!carried.trailer.hasMagic() || bodySize < 0 || bodySize > room) return std::nullopt;
    // Counts back from the trailer: a file of 1825 bytes has room 1500, and a body of 500 starts
    // at 1000, right behind the stub.
    carried.bodyOffset = room - bodySize;
    return carried;
}

bool passwordOpens(const std::filesystem::path& program, const CarriedFile& carried, std::string_view password,
                   const ProgressState& progress) {
    if (carried.strongBody) {
        FileStream stream(program, FileStream::Mode::Read, FileStream::Share::Any);
        strong::StrongReader reader(stream, *carried.strongBody);
        // Checked before unlock(), so a body of the wrong kind is refused without the slow key
        // derivation.
        if (reader.header().kind != strong::KindSelfUnlocking) {
            throw strong::EDamaged("its program carries a locked file's header");
        }
        return reader.unlock(password, progress);
    }
    return carried.trailer.passwordMatches(password);
}

}  // namespace kelvora::selfunlock
