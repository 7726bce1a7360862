#!/usr/bin/env bash
# Kelvora 2 (Encryption 2) against V1.1 Encryption 1, in one run, on the same
# 256 MiB file of mixed content:
#   - the key derivation alone (Argon2id, 256 MiB, 3 passes): time and peak
#     memory, reported apart;
#   - lock and unlock at Compression 0 and 2, each format's wall time, and the
#     ratio (Kelvora 2 time - one key derivation) / V1.1 time; the goal is at
#     most 1.3 (lock and unlock each derive the key once);
#   - the peak resident memory of every run (GNU time's %M).
# Each timing is the best of BENCH_RUNS runs (default 3).
#
# Usage: bench/run-strong.sh BUILD_DIR [WORK_DIR]
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
build=$(realpath "$1")
cli=$build/cli/kelvora-cli
kdf=$build/bench/kelvora_kdf_bench
for program in "$cli" "$kdf"; do
  [[ -x "$program" ]] || { echo "no $program; build kelvora-cli and kelvora_kdf_bench first" >&2; exit 2; }
done
command -v openssl >/dev/null && [[ -x /usr/bin/time ]] || { echo "needs openssl and GNU time" >&2; exit 2; }

runs=${BENCH_RUNS:-3}
size_mib=${BENCH_SIZE_MIB:-256}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/kelvora-strong-bench-XXXXXX")}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
export KELVORA_HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$KELVORA_HOME" "$TMPDIR" "$work/v1" "$work/v2"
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

# measure COMMAND...: best wall time of $runs runs in $secs, its peak KiB in $kib.
measure() {
  local best="" best_kib=0 i start end t
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}')
    if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a < b)}'; then
      best=$t
      best_kib=$(tail -1 "$work/peak")
    fi
  done
  secs=$best kib=$best_kib
}

start=$(date +%s.%N)
/usr/bin/time -f '%M' -o "$work/peak" "$kdf" "$runs" >"$work/kdf"
kdf_secs=$(cat "$work/kdf")
kdf_kib=$(tail -1 "$work/peak")
printf 'key derivation (Argon2id 256 MiB, 3 passes): %.3f s, peak %d MiB\n\n' "$kdf_secs" $((kdf_kib / 1024))

printf '%-22s %10s %10s %10s %10s %8s %s\n' "run" "V1.1 s" "V1.1 MiB" "V2 s" "V2 MiB" "ratio" "(V2 - key derivation) / V1.1, goal <= 1.3"
for level in 0 2; do
  for format in 1 2; do
    dir=$work/v$format
    cp "$work/input.bin" "$dir/data.bin"
    lock=("$cli" lock --encryption "$format" --compression "$level" --password-file "$work/password" --overwrite
      "$dir/data.bin")
    measure "${lock[@]}"
    declare "lock_secs_$format=$secs" "lock_kib_$format=$kib"
    rm -f "$dir/data.bin"
    measure "$cli" unlock --password-file "$work/password" --overwrite "$dir/data.kvr"
    declare "unlock_secs_$format=$secs" "unlock_kib_$format=$kib"
    cmp -s "$dir/data.bin" "$work/input.bin" || { echo "round trip of format $format changed the data" >&2; exit 1; }
  done
  for step in lock unlock; do
    v1=${step}_secs_1 v2=${step}_secs_2 k1=${step}_kib_1 k2=${step}_kib_2
    ratio=$(awk -v a="${!v2}" -v k="$kdf_secs" -v b="${!v1}" 'BEGIN{printf "%.2f", (a - k) / b}')
    verdict=$(awk -v r="$ratio" 'BEGIN{print (r <= 1.3) ? "ok" : "OVER"}')
    printf '%-22s %10s %10d %10s %10d %8s %s\n' "$step, compression $level" "${!v1}" $((${!k1} / 1024)) \
      "${!v2}" $((${!k2} / 1024)) "$ratio" "$verdict"
  done
done
