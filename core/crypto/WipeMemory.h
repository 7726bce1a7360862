#pragma once

#include <string.h>  // explicit_bzero
#include <cstddef>

namespace kelvora::crypto {

// Zeroes memory that held a password or a key, in a way the compiler may not
// drop as a dead store. Windows has no explicit_bzero: volatile stores do the
// same there.
inline void wipeMemory(void* data, std::size_t length) noexcept {
#ifdef _WIN32
    auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = 0;
#else
    ::explicit_bzero(data, length);
#endif
}

}  // namespace kelvora::crypto
