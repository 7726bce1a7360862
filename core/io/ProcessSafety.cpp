#include "core/io/ProcessSafety.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace kelvora {

void disableCoreDumps() noexcept {
    // Either one alone would do for a dump; both, since a core pattern that
    // pipes to a helper ignores RLIMIT_CORE, and a set-user-ID wrapper could
    // make the process dumpable again.
    const rlimit none{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace kelvora
