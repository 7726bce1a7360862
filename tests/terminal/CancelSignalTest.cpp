// Signals that cancel. Each case runs in a child process of its own, since a
// signal, once seen, stays seen for the whole process.

#include "core/io/ProgressState.h"
#include "core/terminal/CancelSignal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

namespace kelvora::terminal {
namespace {

// With a null new action, sigaction only reports the current one, so asking changes nothing.
bool handledBy(int signalNumber, void (*handler)(int)) {
    struct sigaction current {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == handler;
}

// The inner block ends the guard's life before the handler is checked; std::exit alone would not
// run its destructor. The exit code tells what failed: 2 means cancelled before the signal, 3 the
// signal went unnoticed, 4 the default handler is not back.
TEST(CancelSignal, EachSignalSetsCancelAndTheGuardPutsTheOldHandlerBack) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                ProgressState progress;
                {
                    const CancelSignal guard(progress);
                    if (CancelSignal::raised() || progress.cancelRequested()) std::exit(2);
                    ::raise(signalNumber);
                    if (!CancelSignal::raised() || !progress.cancelRequested()) std::exit(3);
                }
                std::exit(handledBy(signalNumber, SIG_DFL) ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "")
            << strsignal(signalNumber);
    }
}

// This is how a program started under nohup finds SIGHUP. Code 2 means that the guard replaced the
// ignored state, 3 that the signal still led to a cancel.
TEST(CancelSignal, ASignalIgnoredBeforehandStaysIgnored) {
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            ProgressState progress;
            const CancelSignal guard(progress);
            if (!handledBy(SIGHUP, SIG_IGN)) std::exit(2);
            ::raise(SIGHUP);
            std::exit(CancelSignal::raised() || progress.cancelRequested() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelvora::terminal
