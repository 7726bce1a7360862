#!/usr/bin/env bash
# Measures kelvora-cli against the plain tools in one run, every pair timed
# in alternating order (kelvora first on odd rounds, the reference first on
# even ones) and reported as the median of BENCH_RUNS rounds (default 5):
#   - lock at Compression 1/2/3 (Encryption 1) against `pigz -p2 -1/-6/-9 -z`
#     and `gzip -1/-6/-9`, and the sizes against gzip's;
#   - Compression 2 of random data against Compression 0 of the same file;
#   - unlock of a Compression 2 file against `gzip -dc` and `pigz -dc`;
#   - batches (the default settings, Encryption 1 / Compression 0) of
#     2000 x 4 KiB and 200 x 1 MiB files in files/s, against
#     `tar | openssl enc` of the same files, and 2000 files in one command
#     against four commands of 500;
#   - replacing an existing output of BENCH_BIG_MIB (default 4096) against
#     `dd conv=fsync` of the same file over its own earlier output (one
#     round each, alternating: it takes minutes); BENCH_BIG=0 leaves it out,
#     and a disk with too little room for three copies gets a smaller size,
#     said in the row.
# Every kelvora run's peak resident memory (GNU time's maximum resident set
# size) is printed; the goal is under 64 MiB. Each row ends with the 1-minute
# load average when it was measured: on a shared machine the ratios of one
# row (both sides measured in turn) hold up much better than its seconds.
#
# The single-file rows work in BENCH_FAST_DIR (default /dev/shm, the page
# cache only, as the reference tools do not sync); the batch and replacement
# rows work in BENCH_DISK_DIR (default TMPDIR or /tmp), where kelvora's syncs
# are part of what is measured.
#
# Usage: bench/run-speed.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args BUILD_DIR "$@"
cli=$build/cli/kelvora-cli
bench_need_programs "$cli"
bench_need_tools openssl gzip pigz tar dd /usr/bin/time

runs=${BENCH_RUNS:-5}
size_mib=${BENCH_SIZE_MIB:-256}
fast_root=${BENCH_FAST_DIR:-/dev/shm}
disk_root=${BENCH_DISK_DIR:-${TMPDIR:-/tmp}}
fast=$(mktemp -d "$fast_root/kelvora-speed-XXXXXX")
disk=$(mktemp -d "$disk_root/kelvora-speed-XXXXXX")
trap 'rm -rf "$fast" "$disk"' EXIT
export KELVORA_HOME="$disk/home"
mkdir -p "$KELVORA_HOME"

password=benchPassword16b
printf '%s\n' "$password" >"$disk/password"
key=$(printf '%s' "$password" | od -An -tx1 | tr -d ' \n')
key=$(printf '%-32s' "$key" | tr ' ' 0)
lock=("$cli" lock --overwrite --password-file "$disk/password")
unlock=("$cli" unlock --overwrite --password-file "$disk/password")

# A deterministic pseudo-random stream: AES-CTR of zeros under a fixed key.
random_bytes() {
  head -c "$1" /dev/zero | openssl enc -aes-128-ctr -K "$2" -iv 0 2>/dev/null
}

make_inputs() {
  local quarter=$((size_mib * 1024 * 1024 / 4))
  echo "generating ${size_mib} MiB inputs ..." >&2
  (
    set +o pipefail # the generators are cut short by head on purpose
    {
      seq 1 100000000 | head -c "$quarter"
      random_bytes "$((quarter / 4 * 3))" 01 | base64 | head -c "$quarter"
      random_bytes "$quarter" 02 | od -An -tx1 -v | head -c "$quarter"
      random_bytes "$quarter" 03
    } >"$fast/mixed.bin"
    random_bytes "$((size_mib * 1024 * 1024))" 04 >"$fast/random.bin"
  )
}

# once COMMAND...: one timed run; sets $t (wall seconds), $c (CPU seconds,
# user + system: the figure that the machine's other load disturbs least)
# and $k (peak KiB).
once() {
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M %U %S' -o "$disk/peak" "$@" >/dev/null 2>"$disk/err" || {
    echo "failed: $*" >&2
    cat "$disk/err" >&2
    exit 1
  }
  end=$(date +%s.%N)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b - a}')
  read -r k c <<<"$(tail -1 "$disk/peak" | awk '{print $1, $2 + $3}')"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -1; }

# pair NAME_A NAME_B: runs the commands in arrays A and B (with optional
# PREP_A / PREP_B functions before each run) $runs times, alternating which
# goes first. Sets a_s, a_k, b_s, b_k (median seconds, peak KiB).
pair() {
  local i ta=() ka=() ca=() tb=() kb=() cb=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      prep_a; once "${A[@]}"; ta+=("$t"); ka+=("$k"); ca+=("$c")
      prep_b; once "${B[@]}"; tb+=("$t"); kb+=("$k"); cb+=("$c")
    else
      prep_b; once "${B[@]}"; tb+=("$t"); kb+=("$k"); cb+=("$c")
      prep_a; once "${A[@]}"; ta+=("$t"); ka+=("$k"); ca+=("$c")
    fi
  done
  a_s=$(median "${ta[@]}") a_k=$(maximum "${ka[@]}") a_c=$(median "${ca[@]}")
  b_s=$(median "${tb[@]}") b_k=$(maximum "${kb[@]}") b_c=$(median "${cb[@]}")
}
prep_a() { :; }
prep_b() { :; }

rows=()
# row LABEL A_SECS A_KIB REFERENCE B_SECS B_KIB GOAL [NOTE]: GOAL is the
# largest time ratio allowed, or "-" for a row shown for scale.
row() {
  local ratio verdict=""
  ratio=$(awk -v a="$2" -v b="$5" 'BEGIN{ if (b > 0) printf "%.2f", a / b; else print "n/a" }')
  if [[ "$7" != "-" ]]; then
    verdict=$(awk -v r="$ratio" -v g="$7" 'BEGIN{ print (r != "n/a" && r + 0 <= g + 0) ? "ok" : "MISSED" }')
    verdict="(goal ${7}x: $verdict)"
  fi
  local mem
  mem=$(awk -v k="$3" 'BEGIN{ printf "%.1f MiB%s", k / 1024, (k < 65536 ? "" : " OVER 64") }')
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  rows+=("$(printf '%-28s %7.3fs %-11s | %-16s %7.3fs | %5sx %-18s | cpu %6.2fs vs %6.2fs | load %5s | %s' "$1" "$2" "$mem" \
    "$4" "$5" "$ratio" "$verdict" "$a_c" "$b_c" "$load" "${8:-}")")
}

size_of() { stat -c %s "$1"; }
pct() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", a / b}'; }

bench_lock_levels() {
  local src="$fast/mixed.bin" level z
  for level in 1 2 3; do
    z=$((level == 1 ? 1 : level == 2 ? 6 : 9))
    A=("${lock[@]}" --encryption 1 --compression "$level" "$src")
    B=(pigz -p2 "-$z" -z -k -f "$src")
    pair
    local k_s=$a_s k_k=$a_k kvr_size zz_size
    kvr_size=$(size_of "$fast/mixed.kvr")
    zz_size=$(size_of "$src.zz")
    row "lock C$level (${size_mib} MiB mixed)" "$k_s" "$k_k" "pigz -p2 -$z -z" "$b_s" "$b_k" 1.0 \
      "pigz size $(pct "$kvr_size" "$zz_size")x"
    B=(gzip "-$z" -k -f "$src")
    pair
    local gz_size
    gz_size=$(size_of "$src.gz")
    row "lock C$level (${size_mib} MiB mixed)" "$a_s" "$a_k" "gzip -$z" "$b_s" "$b_k" - \
      "size $kvr_size vs gzip $gz_size = $(pct "$kvr_size" "$gz_size")x (goal <= 1.01)"
  done
}

bench_random() {
  local src="$fast/random.bin"
  A=("${lock[@]}" --encryption 1 --compression 2 "$src")
  B=("${lock[@]}" --encryption 1 --compression 0 "$src")
  pair
  row "lock C2 random" "$a_s" "$a_k" "kelvora C0" "$b_s" "$b_k" 2.0
}

bench_unlock() {
  local src="$fast/mixed.bin" dir="$fast/unlock"
  mkdir -p "$dir"
  cp "$src" "$dir/u.bin"
  "${lock[@]}" --encryption 1 --compression 2 "$dir/u.bin" >/dev/null
  rm "$dir/u.bin"
  gzip -6 -c "$src" >"$dir/g.gz"
  A=("${unlock[@]}" "$dir/u.kvr")
  B=(sh -c "gzip -dc '$dir/g.gz' > '$dir/g.out'")
  pair
  cmp -s "$src" "$dir/u.bin" || { echo "unlock did not restore the file" >&2; exit 1; }
  row "unlock C2 (${size_mib} MiB mixed)" "$a_s" "$a_k" "gzip -dc" "$b_s" "$b_k" 0.5
  B=(sh -c "pigz -dc '$dir/g.gz' > '$dir/g.out'")
  pair
  row "unlock C2 (${size_mib} MiB mixed)" "$a_s" "$a_k" "pigz -dc" "$b_s" "$b_k" -
  rm -rf "$dir"
}

# make_files DIR COUNT BYTES: COUNT files f0000.dat ... cut from the mixed input.
make_files() {
  mkdir -p "$1"
  local total=$(($2 * $3)) mixed_size
  mixed_size=$(size_of "$fast/mixed.bin")
  (
    set +o pipefail
    while :; do cat "$fast/mixed.bin"; done | tail -c +$((mixed_size / 8)) | head -c "$total" |
      split -b "$3" -d -a 4 --additional-suffix=.dat - "$1/f"
  )
}

files_per_s() { awk -v n="$1" -v s="$2" 'BEGIN{printf "%.0f", n / s}'; }

bench_batch() {
  local count=$1 bytes=$2 label=$3 dir="$disk/batch-$1"
  make_files "$dir" "$count" "$bytes"
  sync
  A=(sh -c "'$cli' lock --overwrite --password-file '$disk/password' --encryption 1 --compression 0 '$dir'/*.dat")
  prep_a() { rm -f "$dir"/*.kvr; }
  B=(sh -c "tar -C '$dir' -cf - . | openssl enc -aes-128-ecb -K $key > '$disk/batch.enc' && sync -f '$disk/batch.enc'")
  pair
  row "batch $label lock" "$a_s" "$a_k" "tar | openssl" "$b_s" "$b_k" - \
    "$(files_per_s "$count" "$a_s") files/s vs $(files_per_s "$count" "$b_s") files/s"
  if ((count == 2000)); then
    B=(sh -c "for part in '0[0-4]' '0[5-9]' '1[0-4]' '1[5-9]'; do '$cli' lock --overwrite \
      --password-file '$disk/password' --encryption 1 --compression 0 '$dir'/f\$part??.dat || exit 1; done")
    prep_b() { rm -f "$dir"/*.kvr; }
    pair
    row "batch 2000 in one command" "$a_s" "$a_k" "4 commands of 500" "$b_s" "$b_k" 1.05
    prep_b() { :; }
  fi
  prep_a() { :; }
  rm -rf "$dir" "$disk/batch.enc"
}

bench_replacement() {
  local src="$disk/big.bin" big_mib=${BENCH_BIG_MIB:-4096} free_mib note=""
  free_mib=$(df -Pm "$disk" | awk 'NR == 2 {print $4}')
  if ((free_mib < 3 * big_mib + 1024)); then
    big_mib=$(((free_mib - 1024) / 3))
    note=", disk too small for 3 x ${BENCH_BIG_MIB:-4096} MiB"
  fi
  echo "writing a ${big_mib} MiB input ..." >&2
  head -c $((big_mib << 20)) /dev/zero | openssl enc -aes-128-ctr -K 05 -iv 0 2>/dev/null >"$src"
  "${lock[@]}" --encryption 1 --compression 0 "$src" >/dev/null # the output to replace
  dd if="$src" of="$disk/dd.out" bs=1M conv=fsync status=none
  local saved=$runs
  runs=${BENCH_BIG_RUNS:-2} # one round in each order
  A=("${lock[@]}" --encryption 1 --compression 0 "$src")
  B=(dd if="$src" of="$disk/dd.out" bs=1M conv=fsync status=none)
  pair
  row "replace ${big_mib} MiB (E1/C0)" "$a_s" "$a_k" "dd conv=fsync" "$b_s" "$b_k" - "$runs rounds$note"
  # The same with the earlier outputs gone: what replacing adds.
  prep_a() { rm -f "$disk/big.kvr"; }
  prep_b() { rm -f "$disk/dd.out"; }
  pair
  row "new ${big_mib} MiB (E1/C0)" "$a_s" "$a_k" "dd conv=fsync" "$b_s" "$b_k" - "$runs rounds, no earlier output"
  prep_a() { :; }
  prep_b() { :; }
  runs=$saved
  rm -f "$src" "$disk/big.kvr" "$disk/dd.out"
}

make_inputs
cat "$fast"/*.bin >/dev/null
bench_lock_levels
bench_random
bench_unlock
bench_batch 2000 4096 "2000 x 4 KiB"
bench_batch 200 $((1 << 20)) "200 x 1 MiB"
if [[ "${BENCH_BIG:-1}" == 1 ]]; then bench_replacement; fi

echo
echo "kelvora-cli against reference tools: ${size_mib} MiB inputs, median of $runs alternating rounds, $(nproc) cores"
printf '%-28s %20s | %-24s | %s\n' "run" "kelvora (median, peak)" "reference (median)" "wall-time ratio, CPU, load"
for line in "${rows[@]}"; do echo "$line"; done
