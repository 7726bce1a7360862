#!/usr/bin/env bash
# Runs the tests of the "asan" preset (build it first) under AddressSanitizer
# and UndefinedBehaviorSanitizer. Any report fails the test it happens in.
# Extra arguments go to ctest (for example -R StrongFile).
#
#   scripts/asan.sh [CTEST-ARGUMENT...]
set -euo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Left out here, because they check nothing the sanitizers could add to and
# are run by the dev build anyway:
#   man_page_*, *_completion_*
#                       the manual pages and shell completions against --help
#   fuzz_replay_*       the fuzz corpus: the fuzz stage replays it under ASan
#   StrongCli.RoundTripsAFileLargerThan4GiB
#                       4 GiB through the compressor, about offsets past 4 GiB
#                       (over five minutes here); the smaller round trips run
#                       the same code under the sanitizers
left_out='^(man_page_|bash_completion_|zsh_completion_|fish_completion_|fuzz_replay_)'
left_out+='|^StrongCli\.RoundTripsAFileLargerThan4GiB$'

ctest --preset asan -E "$left_out" "$@"
