#!/usr/bin/env bash
# The desktop window against kelvora-cli on the same batches, in one run:
#   - 5000 small files (BENCH_FILES, 1 to 4 KiB each) locked in one batch;
#   - one 1 GiB file (BENCH_BIG_MIB) locked;
# each timed in the window (kelvora_gui_bench: the real main window,
# headless, from the click on "Lock File" until the window has handled the
# end of the batch) and in kelvora-cli, best of BENCH_RUNS runs (default 1),
# with the ratio window / CLI. Then the Cancel latency: a lock of the big
# file, Cancel pressed after 0.7 s, the time until the batch has ended.
#
# Usage: bench/run-gui.sh BUILD_DIR [WORK_DIR]
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args "BUILD_DIR [WORK_DIR]" "$@"
cli=$build/cli/kelvora-cli
gui=$build/bench/kelvora_gui_bench
bench_need_programs "$cli" "$gui"

runs=${BENCH_RUNS:-1}
count=${BENCH_FILES:-5000}
big_mib=${BENCH_BIG_MIB:-1024}
bench_workdir kelvora-gui-bench "${2:-}"
export QT_QPA_PLATFORM=offscreen
password=benchPassword16b
printf '%s\n' "$password" >"$work/password"

# The small files, made once and copied for every run.
mkdir "$work/small.src"
for ((i = 0; i < count; i++)); do
  head -c "$((1024 + (i * 797) % 3072))" /dev/urandom >"$(printf '%s/small.src/f%05d.txt' "$work" "$i")"
done
echo "generating a ${big_mib} MiB file ..." >&2
head -c "$((big_mib * 1024 * 1024))" /dev/urandom >"$work/big.src"

fresh_small() { rm -rf "$work/run"; cp -r "$work/small.src" "$work/run"; sync; }
fresh_big() { rm -rf "$work/run"; mkdir "$work/run"; cp "$work/big.src" "$work/run/big.bin"; sync; }

now() { date +%s.%N; }

# best SECONDS_OF_RUN...: the smallest of the values.
best() { printf '%s\n' "$@" | sort -g | head -n1; }

time_cli() {
  local start end
  start=$(now)
  "$cli" lock --password-file "$work/password" "$work"/run/* >/dev/null
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }' 
}

time_gui() {
  "$gui" lock "$work/run" "$password" | sed -n 's/^seconds=//p'
}

compare() {  # name fresh-function
  local name=$1 fresh=$2 cli_times=() gui_times=()
  for _ in $(seq "$runs"); do
    $fresh; cli_times+=("$(time_cli)")
    $fresh; gui_times+=("$(time_gui)")
  done
  local c g
  c=$(best "${cli_times[@]}")
  g=$(best "${gui_times[@]}")
  printf '%-22s cli %8.2f s   window %8.2f s   ratio %.2f\n' "$name" "$c" "$g" "$(awk -v g="$g" -v c="$c" 'BEGIN { print g / c }')"
}

echo "window against kelvora-cli, best of $runs runs"
compare "$count small files" fresh_small
compare "one ${big_mib} MiB file" fresh_big

fresh_big
"$gui" cancel "$work/run" "$password" 700 | sed -n 's/^cancel_seconds=/Cancel latency (s):     /p'
