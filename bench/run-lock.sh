#!/usr/bin/env bash
# Measures kelvora-cli lock and unlock against the plain tools, in one run:
#   - Encryption 1 / Compression 0 lock and unlock against
#     `openssl enc -aes-128-ecb -nopad` and `cp`;
#   - Compression 2 lock against `gzip -6` (time and size), and its unlock
#     against `gzip -d`;
#   - the peak resident memory of every run (GNU time's %M).
# on a 256 MiB file of mixed content and one of random bytes, both generated
# deterministically. Each timing is the best of BENCH_RUNS runs (default 3).
#
# Usage: bench/run-lock.sh BUILD_DIR [WORK_DIR]
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args "BUILD_DIR [WORK_DIR]" "$@"
cli=$build/cli/kelvora-cli
bench_need_programs "$cli"
bench_need_tools openssl gzip /usr/bin/time

runs=${BENCH_RUNS:-3}
size_mib=${BENCH_SIZE_MIB:-256}
bench_workdir kelvora-bench "${2:-}"

password=benchPassword16b
printf '%s\n' "$password" >"$work/password"
# The key is the password's own bytes, zero-filled to 16 bytes.
key=$(printf '%s' "$password" | od -An -tx1 | tr -d ' \n')
key=$(printf '%-32s' "$key" | tr ' ' 0)

# A deterministic pseudo-random stream: AES-CTR of zeros under a fixed key.
random_bytes() {
  head -c "$1" /dev/zero | openssl enc -aes-128-ctr -K "$2" -iv 0 2>/dev/null
}

make_inputs() {
  local quarter=$((size_mib * 1024 * 1024 / 4))
  echo "generating ${size_mib} MiB inputs in $work ..." >&2
  # The generators are cut short by head on purpose: no pipefail here.
  (
  set +o pipefail
  {
    seq 1 100000000 | head -c "$quarter"                          # number text
    random_bytes "$((quarter / 4 * 3))" 01 | base64 | head -c "$quarter"  # base64 text
    random_bytes "$quarter" 02 | od -An -tx1 -v | head -c "$quarter"   # hex dump text
    random_bytes "$quarter" 03                                     # binary noise
  } >"$work/mixed.bin"
  random_bytes "$((size_mib * 1024 * 1024))" 04 >"$work/random.bin"
  )
}

# measure COMMAND...: the best wall time of $runs runs (seconds), and the peak
# resident memory (KiB) of that run. Sets $secs and $kib.
measure() {
  local best="" best_kib=0 i start end t k
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}')
    k=$(tail -1 "$work/peak")
    if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a < b)}'; then
      best=$t best_kib=$k
    fi
  done
  secs=$best kib=$best_kib
}

rows=()
# row LABEL KELVORA_SECS KELVORA_KIB REFERENCE REF_SECS REF_KIB GOAL [NOTE]
# GOAL is the time ratio to stay within, or "-" for a row shown for scale.
row() {
  local ratio verdict=""
  ratio=$(awk -v a="$2" -v b="$5" 'BEGIN{ if (b > 0) printf "%.2f", a / b; else print "n/a" }')
  if [[ "$7" != "-" ]]; then
    verdict=$(awk -v r="$ratio" -v g="$7" -v m="$3" \
      'BEGIN{ print ((r != "n/a" && r + 0 <= g + 0) ? "time ok" : "time MISSED") ", " (m < 65536 ? "memory ok" : "memory MISSED") }')
    verdict="(goal ${7}x) $verdict"
  fi
  rows+=("$(printf '%-22s %8.2fs %7.1f MiB | %-8s %7.2fs %7.1f MiB | %6sx %s %s' \
    "$1" "$2" "$(awk -v k="$3" 'BEGIN{print k / 1024}')" "$4" "$5" "$(awk -v k="$6" 'BEGIN{print k / 1024}')" \
    "$ratio" "$verdict" "${8:-}")")
}

bench_file() {
  local name=$1 src="$work/$1.bin" d="$work/$1.d"
  mkdir -p "$d"
  cat "$src" >/dev/null  # warm the page cache for every contender alike

  # Encryption 1 / Compression 0.
  cp "$src" "$d/plain.bin"
  measure "$cli" lock --encryption 1 --compression 0 --overwrite --password-file "$work/password" "$d/plain.bin"
  local lock_s=$secs lock_k=$kib
  measure openssl enc -aes-128-ecb -nopad -K "$key" -in "$src" -out "$d/openssl.enc"
  local ossl_s=$secs ossl_k=$kib
  measure cp "$src" "$d/copy.bin"
  local cp_s=$secs cp_k=$kib
  row "$name lock E1/C0" "$lock_s" "$lock_k" openssl "$ossl_s" "$ossl_k" 1.3
  row "$name lock E1/C0" "$lock_s" "$lock_k" cp "$cp_s" "$cp_k" - "(for scale)"

  rm -f "$d/plain.bin"
  measure "$cli" unlock --overwrite --password-file "$work/password" "$d/plain.kvr"
  local unlock_s=$secs unlock_k=$kib
  cmp -s "$src" "$d/plain.bin" || { echo "unlock of $name did not restore the file" >&2; exit 1; }
  measure openssl enc -d -aes-128-ecb -nopad -K "$key" -in "$d/openssl.enc" -out "$d/openssl.dec"
  row "$name unlock E1/C0" "$unlock_s" "$unlock_k" openssl "$secs" "$kib" 1.3
  row "$name unlock E1/C0" "$unlock_s" "$unlock_k" cp "$cp_s" "$cp_k" - "(for scale)"
  rm -f "$d/openssl.enc" "$d/openssl.dec" "$d/copy.bin" "$d/plain.kvr" "$d/plain.bin"

  # Compression 2 (zlib's default level, as gzip -6), Encryption 1 and 0.
  cp "$src" "$d/packed.bin"
  measure gzip -6 -k -f "$d/packed.bin"
  local gz_s=$secs gz_k=$kib gz_size
  gz_size=$(stat -c %s "$d/packed.bin.gz")
  for enc in 1 0; do
    measure "$cli" lock --encryption "$enc" --compression 2 --overwrite --password-file "$work/password" "$d/packed.bin"
    local size
    size=$(stat -c %s "$d/packed.kvr")
    local pct
    pct=$(awk -v a="$size" -v b="$gz_size" 'BEGIN{printf "%+.2f", (a-b)*100/b}')
    row "$name lock E$enc/C2" "$secs" "$kib" "gzip -6" "$gz_s" "$gz_k" 1.1 \
      "size $size vs $gz_size ($pct %, goal within 1 %)"
  done
  # The E0/C2 file is the last one made; unlock it and the E1 form alike.
  mv "$d/packed.bin" "$d/packed.src"
  measure "$cli" unlock --overwrite --password-file "$work/password" "$d/packed.kvr"
  local un_s=$secs un_k=$kib
  cmp -s "$src" "$d/packed.bin" || { echo "unlock of $name (C2) did not restore the file" >&2; exit 1; }
  measure gzip -d -k -f "$d/packed.bin.gz"
  row "$name unlock E0/C2" "$un_s" "$un_k" "gzip -d" "$secs" "$kib" 1.1
  rm -f "$d/packed.bin"
  "$cli" lock --encryption 1 --compression 2 --overwrite --password-file "$work/password" "$d/packed.src" >/dev/null
  rm -f "$d/packed.bin"
  measure "$cli" unlock --overwrite --password-file "$work/password" "$d/packed.kvr"
  local un1_s=$secs un1_k=$kib
  measure gzip -d -k -f "$d/packed.bin.gz"
  row "$name unlock E1/C2" "$un1_s" "$un1_k" "gzip -d" "$secs" "$kib" 1.1
  rm -rf "$d"
}

make_inputs
bench_file mixed
bench_file random

echo
echo "kelvora-cli against reference tools, ${size_mib} MiB inputs, best of $runs runs"
echo "(peak memory goal: under 64 MiB for every kelvora run)"
printf '%-22s %22s | %29s | %s\n' "run" "kelvora (time, peak)" "reference (time, peak)" "time ratio"
for line in "${rows[@]}"; do echo "$line"; done
