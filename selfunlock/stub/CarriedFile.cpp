#include "selfunlock/stub/CarriedFile.h"

namespace kelvora::selfunlock {

std::optional<CarriedFile> readCarriedFile(Stream& program) {
#ifndef KELVORA_WITHOUT_STRONG
    if (std::optional<strong::BodyExtent> body = strong::findProgramBody(program)) {
        CarriedFile carried;
        carried.strongBody = body;
        return carried;
    }
#endif
    const std::int64_t room = program.size() - static_cast<std::int64_t>(locked::TrailerSize);
    if (room < 0) return std::nullopt;
    CarriedFile carried{locked::readTrailer(program), 0, std::nullopt};
    const std::int64_t bodySize = carried.trailer.BodySize;
    if (!carried.trailer.hasMagic() || bodySize < 0 || bodySize > room) return std::nullopt;
    carried.bodyOffset = room - bodySize;
    return carried;
}

}  // namespace kelvora::selfunlock
