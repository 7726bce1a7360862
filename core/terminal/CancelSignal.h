#pragma once

#include "core/io/ProgressState.h"

namespace kelvora::terminal {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP act as the Cancel button while a guard
// lives: the handler only records the signal and sets CancelFlag of the
// watched ProgressState, both async-signal-safe stores. The running stage
// then stops at its next check and its partial output is removed, instead of
// the process dying with the terminal's echo left off. The handlers are
// installed without SA_RESTART, so a blocked read returns (EINTR) to look at
// the flag. A signal that was ignored when the guard was made (a background
// job of a script, nohup) stays ignored, as the shell meant it to be.
class CancelSignal {
public:
    explicit CancelSignal(ProgressState& progress);
    // Puts back the handlers that were there before.
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    // Whether a signal has arrived since a guard was made.
    static bool raised() noexcept;
};

}  // namespace kelvora::terminal
