/*
 * Turns SIGINT, SIGTERM and SIGHUP into a cancel request on one ProgressState while a guard lives.
 * The state is published before the handlers go in and withdrawn after the old ones are back, so
 * the handler finds it whenever it runs in between. The saved handlers are shared by the whole
 * process, so only one guard may live at a time.
 */
#include "core/terminal/CancelSignal.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <iterator>

namespace kelvora::terminal {

namespace {

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t signalSeen = 0;
std::atomic<ProgressState*> watched{nullptr};
struct sigaction previous[std::size(HandledSignals)];
bool replaced[std::size(HandledSignals)] = {};

// A store to a lock-free atomic is async-signal-safe; a lock would not be.
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(std::atomic<ProgressState*>::is_always_lock_free);

extern "C" void onCancelSignal(int) {
    // Stays set once a signal has come: raised() remains true after the guard is gone, so later
    // prompts end too.
    signalSeen = 1;
    if (ProgressState* progress = watched.load()) progress->requestCancel();
}

}  // namespace

CancelSignal::CancelSignal(ProgressState& progress) {
    watched.store(&progress);
    struct sigaction action {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read must return to look at the flag
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        replaced[i] = false;
        // The first call only queries, which lets an ignored signal be skipped without ever being
        // replaced.
        if (::sigaction(HandledSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN) continue;
        replaced[i] = ::sigaction(HandledSignals[i], &action, nullptr) == 0;
    }
}

CancelSignal::~CancelSignal() {
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        if (replaced[i]) ::sigaction(HandledSignals[i], &previous[i], nullptr);
        replaced[i] = false;
    }
    watched.store(nullptr);
}

bool CancelSignal::raised() noexcept {
    return signalSeen != 0;
}

}  // namespace kelvora::terminal
