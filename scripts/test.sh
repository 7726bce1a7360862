#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite in the development
# build and clang-tidy over its sources, then the library and command-line
# tests again under ASan and UBSan, builds the optimised programs that
# scripts/run.sh starts, and last runs the suite under ThreadSanitizer and
# the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's time, printed at the end (also when a stage fails), so that
# a slower stage shows before CI's limit does.
stage_times=()
run_started=$SECONDS
stage() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  stage_times+=("$(printf '%-28s %5d s' "$name" $((SECONDS - started)))")
}
print_stage_times() {
  echo "== stage times"
  printf '%s\n' "${stage_times[@]}"
  printf '%-28s %5d s\n' "whole run" $((SECONDS - run_started))
}
trap print_stage_times EXIT

stage setup scripts/setup.sh

# The sources keep the layout of .clang-format.
format_check() {
  find core app cli keybox crusher selfunlock tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
}
stage clang-format format_check

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"; }
stage "dev build" build dev
stage "dev tests" ctest --preset dev

# The program sources pass the checks of .clang-tidy (any finding fails).
stage clang-tidy scripts/clang-tidy.sh build/dev

# Memory: the library and command-line tests again under ASan and UBSan
# (scripts/asan.sh names the slow tests it leaves to the dev build).
stage "asan build" build asan
stage "asan tests" scripts/asan.sh

stage "release build" build release

# The Debian package and the desktop data in it pass lintian,
# desktop-file-validate and appstreamcli (scripts/test-package.sh installs it
# into a fresh Debian root; it needs the network and is run on its own).
package() {
  rm -f build/release/kelvora_*.deb
  cmake --build --preset release --target package
  scripts/check-package.sh build/release/kelvora_*.deb
}
stage package package

# Threads: the library, command-line and desktop tests again under
# ThreadSanitizer (scripts/tsan.sh names the slow thread-free tests it leaves
# out; tests/tsan.supp explains each suppression).
stage "tsan build" build tsan
stage "tsan tests" scripts/tsan.sh

# Hostile input: the fuzz targets replay their corpus and fuzz 30 s each; a
# finding fails (its input is left in build/fuzz/findings/).
stage "fuzz build" build fuzz
stage fuzz scripts/fuzz.sh 30
