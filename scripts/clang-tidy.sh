#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the program sources
# (core, keybox, crusher, selfunlock, app, cli) as the dev build compiles
# them; generated files (moc, resources, the embedded stub) are left out.
# Fails on any finding. Usage: scripts/clang-tidy.sh [build-dir] [extra
# clang-tidy arguments...]
#
# Without extra arguments, files that passed before with exactly the same
# preprocessed input, flags and checks are not checked again (see
# scripts/clang_tidy_cached.py); extra arguments (-fix, say) check every file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
shift || true
sources="^$PWD/(core|keybox|crusher|selfunlock|app|cli)/.*\.cpp\$"
if (($# == 0)); then
  exec python3 scripts/clang_tidy_cached.py "$build" "$sources"
fi
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
set +e
"$runner" -quiet -clang-tidy-binary "$tidy" -p "$build" -j "$(nproc)" \
  -extra-arg=-Wno-unknown-warning-option "$@" \
  "$sources" 2>&1 |
  grep -v -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter=' -e '^/usr/bin/clang-tidy' -e '^$'
status=${PIPESTATUS[0]}  # run-clang-tidy's: non-zero when any file has a finding
exit "$status"
