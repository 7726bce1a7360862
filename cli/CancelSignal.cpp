#include "cli/CancelSignal.h"

#include <signal.h>

#include <csignal>

namespace kelvora::cli {

namespace {

volatile std::sig_atomic_t signalSeen = 0;
crypto::ProgressState* watched = nullptr;

// A store to a lock-free atomic is async-signal-safe; a lock would not be.
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

extern "C" void onCancelSignal(int) {
    signalSeen = 1;
    if (watched != nullptr) watched->requestCancel();
}

}  // namespace

void CancelSignal::install(crypto::ProgressState& progress) {
    watched = &progress;
    struct sigaction action {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read must return to look at the flag
    for (int signalNumber : {SIGINT, SIGTERM}) {
        // A signal ignored at start (a background job of a script, nohup)
        // stays ignored, as the shell meant it to be.
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

bool CancelSignal::raised() noexcept {
    return signalSeen != 0;
}

}  // namespace kelvora::cli
