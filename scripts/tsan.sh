#!/usr/bin/env bash
# Runs the tests of the "tsan" preset (build it first) under ThreadSanitizer.
# Any report fails the test it happens in, and so the script; a report from a
# program a test starts (kelvora-cli, a self-unlocking program) makes that
# program exit 66. tests/tsan.supp holds the suppressions, each with its
# reason. Extra arguments go to ctest (for example -R BatchTest).
#
#   scripts/tsan.sh [CTEST-ARGUMENT...]
set -euo pipefail
cd "$(dirname "$0")/.."

export QT_QPA_PLATFORM=offscreen
# Qt and glib are not built with ThreadSanitizer: what their own threads do
# inside them (thread pools, event queues) is not checked, only our code.
# die_after_fork=0: QProcess's child (Qt is not instrumented) is taken by
# ThreadSanitizer for one that starts threads after a fork, and killed before
# it can run the program it was made for; the desktop tests start a second
# Kelvora that way.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 die_after_fork=0 suppressions=$PWD/tests/tsan.supp"

# Left out here: tests that start no thread of ours, only run several times
# slower under ThreadSanitizer, and are run by the dev build anyway:
#   windows_*           the Windows program under Wine (never built with TSan)
#   man_page_*, *_completion_*
#                       the manual pages and shell completions against --help
#   fuzz_replay_*       the fuzz corpus, one input after the other
#   Decompression.BothEnginesAgreeOnDamagedStreams
#                       300 damaged streams through both decoders, on one
#                       thread (over three minutes here)
#   StrongCli.RoundTripsAFileLargerThan4GiB
#                       4 GiB through the compressor: its threads are those
#                       the smaller lock tests run, the test is about offsets
#                       past 4 GiB (over four minutes here)
#   accessibility_windows
#                       the program under Xvfb, walked through AT-SPI: its
#                       threads are those the desktop tests run, and
#                       AT-SPI's 0.8 s answer time is too short for a
#                       program slowed down by ThreadSanitizer
#   file_manager_*      PCManFM's menu starting the program, through AT-SPI:
#                       the same reason
#   Faults.CancelEndsTheKeyDerivationAtOnce,
#   SelfUnlockProgram.InterruptEndsTheKeyDerivation
#                       they watch the key derivation's child process, which
#                       ThreadSanitizer builds do not make: a fork of a
#                       process with threads can hang in its runtime, so
#                       there the derivation runs on a thread
#                       (core/strong/KeyDerivationPosix.cpp)
# (The kill -9 and full-disk tests are not built in sanitizer builds at all.)
left_out='^(windows_|man_page_|bash_completion_|zsh_completion_|fish_completion_|fuzz_replay_|accessibility_|file_manager_)'
left_out+='|^Decompression\.BothEnginesAgreeOnDamagedStreams$|^StrongCli\.RoundTripsAFileLargerThan4GiB$'
left_out+='|^Faults\.CancelEndsTheKeyDerivationAtOnce$|^SelfUnlockProgram\.InterruptEndsTheKeyDerivation$'

ctest --preset tsan -E "$left_out" "$@"
