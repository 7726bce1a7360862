#pragma once

#include "core/crypto/ProgressState.h"

namespace kelvora::cli {

// Ctrl-C (SIGINT) and SIGTERM act as the Cancel button: the handler only
// records the signal and sets CancelFlag of the watched ProgressState, both
// async-signal-safe stores; the running stage then stops at its next check
// and the library removes its partial output. Blocking reads (the password
// prompt) see EINTR, since the handler is installed without SA_RESTART.
class CancelSignal {
public:
    // Installs the handlers for SIGINT and SIGTERM; `progress` is the state
    // whose CancelFlag a signal sets (the process's one ProgressState).
    static void install(crypto::ProgressState& progress);
    // Whether a signal has arrived since install().
    static bool raised() noexcept;
};

}  // namespace kelvora::cli
