#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite in the development
# build and clang-tidy over its sources, then the library and command-line
# tests again under ASan and UBSan, builds the optimised programs that
# scripts/run.sh starts, and last runs the suite under ThreadSanitizer and
# the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

# The sources keep the layout of .clang-format.
find core app cli keybox crusher selfunlock tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev

# The program sources pass the checks of .clang-tidy (any finding fails).
scripts/clang-tidy.sh build/dev

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

# The Debian package and the desktop data in it pass lintian,
# desktop-file-validate and appstreamcli (scripts/test-package.sh installs it
# into a fresh Debian root; it needs the network and is run on its own).
rm -f build/release/kelvora_*.deb
cmake --build --preset release --target package
scripts/check-package.sh build/release/kelvora_*.deb

# Threads: the library, command-line and desktop tests again under
# ThreadSanitizer (scripts/tsan.sh names the slow thread-free tests it leaves
# out; tests/tsan.supp explains each suppression).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
scripts/tsan.sh

# Hostile input: the fuzz targets replay their corpus and fuzz 30 s each; a
# finding fails (its input is left in build/fuzz/findings/).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
scripts/fuzz.sh 30
