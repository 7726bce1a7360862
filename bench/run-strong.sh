#!/usr/bin/env bash
# Kelvora 2 (Encryption 2) against V1.1 Encryption 1, in one run, on the same
# 256 MiB file of mixed content:
#   - the key derivation alone (Argon2id, 256 MiB, 3 passes): time and peak
#     memory, reported apart;
#   - lock and unlock at Compression 0 and 2, each format's wall and CPU
#     time, and the ratio (Kelvora 2 time - Kelvora 2 time on a 1-byte file,
#     that is the fixed cost of its key derivation) / V1.1 time by both; the
#     goal is at most 1.3 (lock and unlock each derive the key once);
#   - the peak resident memory of every run (GNU time's %M).
# Each timing is the best of BENCH_RUNS runs (default 3).
#
# Usage: bench/run-strong.sh BUILD_DIR [WORK_DIR]
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args "BUILD_DIR [WORK_DIR]" "$@"
cli=$build/cli/kelvora-cli
kdf=$build/bench/kelvora_kdf_bench
bench_need_programs "$cli" "$kdf"
bench_need_tools openssl /usr/bin/time

runs=${BENCH_RUNS:-3}
size_mib=${BENCH_SIZE_MIB:-256}
bench_workdir kelvora-strong-bench "${2:-}"
mkdir -p "$work/v1" "$work/v2"
printf 'benchPassword16b\n' >"$work/password"

echo "generating a ${size_mib} MiB input in $work ..." >&2
(
  set +o pipefail
  half=$((size_mib * 1024 * 1024 / 2))
  {
    seq 1 100000000 | head -c "$half"
    head -c "$half" /dev/zero | openssl enc -aes-128-ctr -K 05 -iv 0 2>/dev/null
  } >"$work/input.bin"
)

# measure COMMAND...: of $runs runs, the one with the least CPU time: its
# wall time ($secs), CPU time, user + system ($cpu) and peak KiB ($kib).
# On a shared machine wall times swing with the load; CPU time does not.
measure() {
  local best_cpu="" i line
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/peak" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    line=$(tail -1 "$work/peak")
    read -r w u s k <<<"$line"
    c=$(awk -v u="$u" -v s="$s" 'BEGIN{printf "%.2f", u + s}')
    if [[ -z "$best_cpu" ]] || awk -v a="$c" -v b="$best_cpu" 'BEGIN{exit !(a < b)}'; then
      best_cpu=$c secs=$w kib=$k
    fi
  done
  cpu=$best_cpu
}

measure "$kdf" 1
kdf_secs=$secs kdf_cpu=$cpu
printf 'key derivation (Argon2id 256 MiB, 3 passes): %s s wall, %s s CPU, peak %d MiB\n\n' "$kdf_secs" "$kdf_cpu" \
  $((kib / 1024))

printf '%-22s %8s %8s %8s | %8s %8s %8s | %9s %9s\n' "run" "V1.1 s" "CPU s" "MiB" "V2 s" "CPU s" "MiB" \
  "wall ratio" "CPU ratio"
for level in 0 2; do
  for format in 1 2; do
    dir=$work/v$format
    cp "$work/input.bin" "$dir/data.bin"
    measure "$cli" lock --encryption "$format" --compression "$level" --password-file "$work/password" --overwrite \
      "$dir/data.bin"
    declare "lock_secs_$format=$secs" "lock_cpu_$format=$cpu" "lock_kib_$format=$kib"
    rm -f "$dir/data.bin"
    measure "$cli" unlock --password-file "$work/password" --overwrite "$dir/data.kvr"
    declare "unlock_secs_$format=$secs" "unlock_cpu_$format=$cpu" "unlock_kib_$format=$kib"
    cmp -s "$dir/data.bin" "$work/input.bin" || { echo "round trip of format $format changed the data" >&2; exit 1; }
  done
  # The fixed cost of a Kelvora 2 run: the same commands on a 1-byte file.
  # It is the key derivation inside the program (with its 256 MiB of page
  # faults), which the standalone figure above understates a little.
  printf 'x' >"$work/v2/tiny.bin"
  measure "$cli" lock --encryption 2 --compression "$level" --password-file "$work/password" --overwrite \
    "$work/v2/tiny.bin"
  fixed_lock_secs=$secs fixed_lock_cpu=$cpu
  measure "$cli" unlock --password-file "$work/password" --overwrite "$work/v2/tiny.kvr"
  fixed_unlock_secs=$secs fixed_unlock_cpu=$cpu
  for step in lock unlock; do
    w1=${step}_secs_1 w2=${step}_secs_2 c1=${step}_cpu_1 c2=${step}_cpu_2 k1=${step}_kib_1 k2=${step}_kib_2
    fw=fixed_${step}_secs fc=fixed_${step}_cpu
    wall=$(awk -v a="${!w2}" -v k="${!fw}" -v b="${!w1}" 'BEGIN{printf "%.2f", (a - k) / b}')
    cpu_ratio=$(awk -v a="${!c2}" -v k="${!fc}" -v b="${!c1}" 'BEGIN{printf "%.2f", (a - k) / b}')
    printf '%-22s %8s %8s %8d | %8s %8s %8d | %9s %9s\n' "$step, compression $level" "${!w1}" "${!c1}" \
      $((${!k1} / 1024)) "${!w2}" "${!c2}" $((${!k2} / 1024)) "$wall" "$cpu_ratio"
  done
done
echo
echo "ratio = (Kelvora 2 on the file - Kelvora 2 on 1 byte) / V1.1 Encryption 1 on the file; the goal is at"
echo "most 1.3. Wall times swing with other work on the machine; CPU times do not."
