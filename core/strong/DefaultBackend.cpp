#include "core/strong/Backend.h"

namespace kelvora::strong {

// Chosen when the program is built: KELVORA_STRONG_GCRYPT for the Windows
// self-unlocking program, libsodium everywhere else.
const Backend& defaultBackend() {
#if defined(KELVORA_STRONG_GCRYPT)
    return gcryptBackend();
#else
    return sodiumBackend();
#endif
}

}  // namespace kelvora::strong
