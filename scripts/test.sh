#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite in the development
# build, then the library and command-line tests again under ASan and UBSan,
# and last builds the optimised programs that scripts/run.sh starts.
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

# The tsan and fuzz presets (ThreadSanitizer over the suite, and
# scripts/fuzz.sh) are run by hand for now; see CONTRIBUTING.md. The fuzz
# corpus is replayed above by the fuzz_replay tests of every build.
