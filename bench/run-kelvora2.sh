#!/usr/bin/env bash
# Kelvora 2 (Encryption 2, format version 2) where people wait, in one run,
# every pair timed in alternating order and reported as the median of
# BENCH_RUNS rounds (default 5), with each side's peak resident memory:
#   - batches of BENCH_FILES (default 1000) x 4 KiB files locked and unlocked
#     with Encryption 2 against the same batch with Encryption 1 (V1.1); the
#     goal is Kelvora 2 <= one key derivation + 2 x V1.1. One key derivation
#     is what it costs inside the program: Kelvora 2 on one 1-byte file less
#     V1.1 on the same (shown beside Argon2id timed alone by
#     kelvora_kdf_bench);
#   - Compression 2 lock of a BENCH_SIZE_MIB (default 256) MiB file of mixed
#     content against `zstd -3 -T2` (goal <= 1.1 x, size <= zstd's + 0.5 %),
#     and its unlock against `zstd -dc` (goal <= 1.0 x). Kelvora's figure is
#     its run on the file less its run on a 1-byte file (the fixed cost of
#     the key derivation, which zstd does not have).
# The single-file rows work in BENCH_FAST_DIR (default /dev/shm: zstd does
# not sync, and Kelvora's sync of a page-cache file costs nothing); the
# batches in BENCH_DISK_DIR (default TMPDIR or /tmp), where both formats'
# syncs are part of what is measured.
#
# Usage: bench/run-kelvora2.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args BUILD_DIR "$@"
cli=$build/cli/kelvora-cli
kdf=$build/bench/kelvora_kdf_bench
bench_need_programs "$cli" "$kdf"
bench_need_tools openssl zstd /usr/bin/time

runs=${BENCH_RUNS:-5}
size_mib=${BENCH_SIZE_MIB:-256}
files=${BENCH_FILES:-1000}
fast=$(mktemp -d "${BENCH_FAST_DIR:-/dev/shm}/kelvora-k2-XXXXXX")
disk=$(mktemp -d "${BENCH_DISK_DIR:-${TMPDIR:-/tmp}}/kelvora-k2-XXXXXX")
trap 'rm -rf "$fast" "$disk"' EXIT
export KELVORA_HOME="$disk/home"
mkdir -p "$KELVORA_HOME"
printf 'benchPassword16b\n' >"$disk/password"

random_bytes() {
  head -c "$1" /dev/zero | openssl enc -aes-128-ctr -K "$2" -iv 0 2>/dev/null
}

echo "generating a ${size_mib} MiB input and $files small files ..." >&2
(
  set +o pipefail # the generators are cut short by head on purpose
  quarter=$((size_mib * 1024 * 1024 / 4))
  {
    seq 1 100000000 | head -c "$quarter"
    random_bytes "$((quarter / 4 * 3))" 01 | base64 | head -c "$quarter"
    random_bytes "$quarter" 02 | od -An -tx1 -v | head -c "$quarter"
    random_bytes "$quarter" 03
  } >"$fast/mixed.bin"
)
for format in 1 2; do
  mkdir -p "$disk/batch$format"
  for ((i = 0; i < files; i++)); do
    head -c 4096 "$fast/mixed.bin" | tail -c $((4096 - i % 512)) >"$disk/batch$format/f$i.txt"
  done
done

# once COMMAND...: one timed run; sets t (wall seconds) and k (peak KiB).
once() {
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$disk/peak" "$@" >/dev/null 2>"$disk/err" || {
    echo "failed: $*" >&2
    cat "$disk/err" >&2
    exit 1
  }
  end=$(date +%s.%N)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b - a}')
  k=$(tail -1 "$disk/peak")
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -1; }

# pair: runs the commands in arrays A and B (after prep_a / prep_b) $runs
# times, alternating which goes first, and C (after prep_c, when set) after
# both. Sets a_s a_k b_s b_k c_s c_k: median seconds and peak KiB.
pair() {
  local i ta=() ka=() tb=() kb=() tc=() kc=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      prep_a; once "${A[@]}"; ta+=("$t"); ka+=("$k")
      prep_b; once "${B[@]}"; tb+=("$t"); kb+=("$k")
    else
      prep_b; once "${B[@]}"; tb+=("$t"); kb+=("$k")
      prep_a; once "${A[@]}"; ta+=("$t"); ka+=("$k")
    fi
    if ((${#C[@]})); then prep_c; once "${C[@]}"; tc+=("$t"); kc+=("$k"); fi
  done
  a_s=$(median "${ta[@]}") a_k=$(maximum "${ka[@]}")
  b_s=$(median "${tb[@]}") b_k=$(maximum "${kb[@]}")
  c_s=0 c_k=0
  if ((${#C[@]})); then c_s=$(median "${tc[@]}") c_k=$(maximum "${kc[@]}"); fi
}
prep_a() { :; }
prep_b() { :; }
prep_c() { :; }

rows=()
# row LABEL KELVORA_S KELVORA_KIB REFERENCE REF_S REF_KIB RATIO GOAL [NOTE]
row() {
  local verdict
  verdict=$(awk -v r="$7" -v g="$8" 'BEGIN{ print (r + 0 <= g + 0) ? "ok" : "MISSED" }')
  rows+=("$(printf '%-26s %8.3fs %6.0f MiB | %-14s %8.3fs %6.0f MiB | %6sx (goal %s) %-6s %s' "$1" "$2" \
    "$(awk -v k="$3" 'BEGIN{print k / 1024}')" "$4" "$5" "$(awk -v k="$6" 'BEGIN{print k / 1024}')" "$7" "$8" \
    "$verdict" "${9:-}")")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ printf "%.2f", (b > 0) ? a / b : 99 }'; }

# The key derivation alone.
kdf_times=()
for ((i = 0; i < runs; i++)); do kdf_times+=("$("$kdf" 1)"); done
kdf_s=$(median "${kdf_times[@]}")

# One key derivation inside the program: one 1-byte file each way.
for format in 1 2; do printf 'x' >"$disk/one$format.bin"; done
A=("$cli" lock --encryption 2 --overwrite --password-file "$disk/password" "$disk/one2.bin")
B=("$cli" lock --encryption 1 --overwrite --password-file "$disk/password" "$disk/one1.bin") C=()
pair
lock_kdf=$(awk -v a="$a_s" -v b="$b_s" 'BEGIN{printf "%.3f", a - b}')
A=("$cli" unlock --overwrite --password-file "$disk/password" "$disk/one2.kvr")
B=("$cli" unlock --overwrite --password-file "$disk/password" "$disk/one1.kvr")
pair
unlock_kdf=$(awk -v a="$a_s" -v b="$b_s" 'BEGIN{printf "%.3f", a - b}')

# Batches: lock every file of the folder, then unlock every .kvr.
batch_lock() { "$cli" lock --encryption "$1" --compression 0 --overwrite --password-file "$disk/password" \
  "$disk/batch$1"/*.txt; }
batch_unlock() { "$cli" unlock --overwrite --password-file "$disk/password" "$disk/batch$1"/*.kvr; }
export -f batch_lock batch_unlock
export cli disk
A=(bash -c 'batch_lock 2') B=(bash -c 'batch_lock 1')
pair
v2=$(awk -v a="$a_s" -v k="$lock_kdf" 'BEGIN{print a - k}')
row "$files x 4 KiB lock, E2" "$a_s" "$a_k" "E1 (V1.1)" "$b_s" "$b_k" "$(ratio "$v2" "$b_s")" 2 \
  "(E2 less one key derivation of ${lock_kdf}s, over E1)"
A=(bash -c 'batch_unlock 2') B=(bash -c 'batch_unlock 1')
pair
v2=$(awk -v a="$a_s" -v k="$unlock_kdf" 'BEGIN{print a - k}')
row "$files x 4 KiB unlock, E2" "$a_s" "$a_k" "E1 (V1.1)" "$b_s" "$b_k" "$(ratio "$v2" "$b_s")" 2 \
  "(E2 less one key derivation of ${unlock_kdf}s, over E1)"

# One large file at Compression 2 against zstd -3 -T2, and its unlock.
cat "$fast/mixed.bin" >/dev/null
printf 'x' >"$fast/tiny.bin"
A=("$cli" lock --encryption 2 --compression 2 --overwrite --password-file "$disk/password" "$fast/mixed.bin")
B=(zstd -3 -T2 -q -f "$fast/mixed.bin" -o "$fast/mixed.zst")
C=("$cli" lock --encryption 2 --compression 2 --overwrite --password-file "$disk/password" "$fast/tiny.bin")
pair
size=$(stat -c %s "$fast/mixed.kvr") zsize=$(stat -c %s "$fast/mixed.zst")
pct=$(awk -v a="$size" -v b="$zsize" 'BEGIN{printf "%+.2f", (a - b) * 100 / b}')
row "${size_mib} MiB lock E2/C2" "$a_s" "$a_k" "zstd -3 -T2" "$b_s" "$b_k" \
  "$(ratio "$(awk -v a="$a_s" -v c="$c_s" 'BEGIN{print a - c}')" "$b_s")" 1.1 \
  "(less ${c_s}s fixed) size $size vs $zsize ($pct %, goal <= +0.5 %)"

mv "$fast/mixed.bin" "$fast/mixed.src"
prep_a() { rm -f "$fast/mixed.bin"; }
prep_c() { rm -f "$fast/tiny.bin"; }
A=("$cli" unlock --overwrite --password-file "$disk/password" "$fast/mixed.kvr")
B=(bash -c 'zstd -dc -q "$0" >"$1"' "$fast/mixed.zst" "$fast/mixed.out")
C=("$cli" unlock --overwrite --password-file "$disk/password" "$fast/tiny.kvr")
pair
cmp -s "$fast/mixed.src" "$fast/mixed.bin" || { echo "the unlock changed the data" >&2; exit 1; }
row "${size_mib} MiB unlock E2/C2" "$a_s" "$a_k" "zstd -dc" "$b_s" "$b_k" \
  "$(ratio "$(awk -v a="$a_s" -v c="$c_s" 'BEGIN{print a - c}')" "$b_s")" 1.0 "(less ${c_s}s fixed)"

echo
echo "Kelvora 2 against V1.1 and zstd, medians of $runs alternating rounds; Argon2id alone ${kdf_s}s,"
echo "in the program ${lock_kdf}s (lock) and ${unlock_kdf}s (unlock)"
printf '%-26s %21s | %30s | %s\n' "run" "kelvora (time, peak)" "reference (time, peak)" "ratio"
for line in "${rows[@]}"; do echo "$line"; done
echo "load: $(uptime | sed 's/.*load average/load average/')"
