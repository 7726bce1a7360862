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
# Last, how well the window answers meanwhile: the longest time its event
# loop could not serve a 2 ms timer (the goal is 100 ms at most), median of
# BENCH_RUNS runs, while it
#   - lists a folder of 20,000 files (BENCH_FOLDER_FILES), against Qt's own
#     file view (QFileSystemModel in a QTreeView) on the same folder;
#   - locks the small files and reads its list again with the new files
#     selected, scrolled half way down (the selection and the entry at the
#     top must stay);
#   - checks the password of a Kelvora 2 file, against the time of the key
#     derivation alone.
# Each figure includes 1.5 s after the window has done what was asked.
#
# Usage: bench/run-gui.sh BUILD_DIR [WORK_DIR]
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args "BUILD_DIR [WORK_DIR]" "$@"
cli=$build/cli/kelvora-cli
gui=$build/bench/kelvora_gui_bench
kdf=$build/bench/kelvora_kdf_bench
bench_need_programs "$cli" "$gui" "$kdf"

runs=${BENCH_RUNS:-1}
count=${BENCH_FILES:-5000}
folder_files=${BENCH_FOLDER_FILES:-20000}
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

# --- window response -------------------------------------------------------

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
value() { sed -n "s/^$1=//p" <<<"$2"; }

mkdir "$work/folder"
(cd "$work/folder" && for ((i = 0; i < folder_files; i++)); do : >"$(printf 'f%05d.txt' "$i")"; done)
window_stalls=() qt_stalls=() lock_stalls=() end_stalls=() end_times=() check_stalls=() check_times=()
kept=yes
fresh_small
"$cli" lock --encryption 2 --password-file "$work/password" "$work/run/f00000.txt" >/dev/null
mv "$work/run/f00000.kvr" "$work/strong.kvr"
for _ in $(seq "$runs"); do
  out=$("$gui" folder "$work/folder")
  window_stalls+=("$(value stall_ms "$out")")
  out=$("$gui" folder-reference "$work/folder")
  qt_stalls+=("$(value stall_ms "$out")")
  fresh_small
  out=$("$gui" lock "$work/run" "$password")
  lock_stalls+=("$(value stall_ms "$out")")
  end_stalls+=("$(value end_stall_ms "$out")")
  end_times+=("$(value end_seconds "$out")")
  [[ $(value selected "$out") == "$count" && $(value top_kept "$out") == 1 ]] || kept=no
  rm -rf "$work/run" && mkdir "$work/run" && cp "$work/strong.kvr" "$work/run/"
  out=$("$gui" unlock "$work/run/strong.kvr" "$password")
  check_stalls+=("$(value stall_ms "$out")")
  check_times+=("$(value seconds "$out")")
done
w=$(median "${window_stalls[@]}")
q=$(median "${qt_stalls[@]}")
echo
echo "window response: longest stall of the event loop (goal: at most 100 ms), median of $runs runs"
printf '%-30s window %7.1f ms   Qt file view %7.1f ms   ratio %.2f\n' "$folder_files-file folder listed" "$w" "$q" \
  "$(awk -v w="$w" -v q="$q" 'BEGIN { print w / q }')"
printf '%-30s window %7.1f ms   (list read again in %.2f s, stall %.1f ms; selection and scroll kept: %s)\n' \
  "$count-file lock, list again" "$(median "${lock_stalls[@]}")" "$(median "${end_times[@]}")" \
  "$(median "${end_stalls[@]}")" "$kept"
printf '%-30s window %7.1f ms   (check %.2f s; key derivation alone %.2f s)\n' "Kelvora 2 password check" \
  "$(median "${check_stalls[@]}")" "$(median "${check_times[@]}")" "$("$kdf" 1)"
