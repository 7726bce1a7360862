#!/usr/bin/env bash
# Runs the fuzz targets of the "fuzz" preset: each replays its committed
# corpus (tests/fuzz/corpus/<target>), then fuzzes for SECONDS (default 30).
# New inputs go to a scratch folder, never into the committed corpus. Any
# crash, leak, sanitizer report, timeout or failed check fails the script and
# leaves the input that caused it in build/fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(trailer carried_file keybox_records strong_keybox ini hex_text unlock_decompress strong_file)
fi

bin=build/fuzz/tests/fuzz
findings=build/fuzz/findings
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${targets[@]}"; do
  corpus=tests/fuzz/corpus/$target
  mkdir -p "$scratch/$target"
  common=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/$target-")
  echo "== $target: replaying $(find "$corpus" -type f | wc -l) seeds, then fuzzing for ${seconds}s"
  if ! "$bin/fuzz_$target" "${common[@]}" -runs=0 "$corpus" >"$scratch/$target.log" 2>&1 ||
    ! "$bin/fuzz_$target" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$scratch/$target" "$corpus" >>"$scratch/$target.log" 2>&1; then
    tail -n 60 "$scratch/$target.log"
    failed+=("$target")
    continue
  fi
  grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$scratch/$target.log" | tail -n 2 || true
done

if ((${#failed[@]} > 0)); then
  echo "fuzz findings in: ${failed[*]} (inputs in $findings/)" >&2
  exit 1
fi
