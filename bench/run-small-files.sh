#!/usr/bin/env bash
# Batches of many small files (the default settings, Encryption 1 /
# Compression 0, 4 KiB each) in files/s, every pair timed in alternating
# order and reported as the median of BENCH_RUNS rounds (default 5), with
# peak resident memory:
#   - 2000 and 20000 new outputs (goal >= 20000 files/s) and the same
#     replacing existing outputs with --overwrite (goal >= 10000 files/s),
#     each against `tar | openssl enc` of the same files with a sync of its
#     output, measured in the same run;
#   - flat: the rate at 20000 files at least 0.9 x the rate at 2000.
# Works in BENCH_DISK_DIR (default TMPDIR or /tmp): the syncs are part of
# what is measured, and other programs writing to the same disk meanwhile
# show in the figures.
#
# Usage: bench/run-small-files.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args BUILD_DIR "$@"
cli=$build/cli/kelvora-cli
bench_need_programs "$cli"
bench_need_tools openssl tar /usr/bin/time

runs=${BENCH_RUNS:-5}
disk=$(mktemp -d "${BENCH_DISK_DIR:-${TMPDIR:-/tmp}}/kelvora-small-XXXXXX")
trap 'rm -rf "$disk"' EXIT
export KELVORA_HOME="$disk/home"
mkdir -p "$KELVORA_HOME"
printf 'benchPassword16b\n' >"$disk/password"
key=$(printf 'benchPassword16b' | od -An -tx1 | tr -d ' \n')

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

# pair: A (after prep_a) and B, $runs times in alternating order; sets
# a_s a_k b_s b_k (median seconds, peak KiB).
pair() {
  local i ta=() ka=() tb=() kb=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      prep_a; once "${A[@]}"; ta+=("$t"); ka+=("$k")
      once "${B[@]}"; tb+=("$t"); kb+=("$k")
    else
      once "${B[@]}"; tb+=("$t"); kb+=("$k")
      prep_a; once "${A[@]}"; ta+=("$t"); ka+=("$k")
    fi
  done
  a_s=$(median "${ta[@]}") a_k=$(maximum "${ka[@]}")
  b_s=$(median "${tb[@]}") b_k=$(maximum "${kb[@]}")
}
rate() { awk -v n="$1" -v s="$2" 'BEGIN{printf "%.0f", n / s}'; }

rows=()
# row LABEL COUNT KELVORA_S KELVORA_KIB REF_S REF_KIB GOAL_FILES_PER_S
row() {
  local mine theirs verdict
  mine=$(rate "$2" "$3") theirs=$(rate "$2" "$5")
  verdict=$(awk -v r="$mine" -v g="$7" 'BEGIN{ print (r + 0 >= g + 0) ? "ok" : "MISSED" }')
  rows+=("$(printf '%-24s %7s files/s %5.0f MiB | tar | openssl %7s files/s %5.0f MiB | goal >= %s %s' "$1" \
    "$mine" "$(awk -v k="$4" 'BEGIN{print k / 1024}')" "$theirs" "$(awk -v k="$6" 'BEGIN{print k / 1024}')" "$7" \
    "$verdict")")
}

declare -A new_rate
for count in 2000 20000; do
  dir="$disk/batch-$count"
  mkdir -p "$dir"
  echo "making $count files ..." >&2
  head -c $((count * 4096)) /dev/zero | openssl enc -aes-128-ctr -K 07 -iv 0 2>/dev/null |
    split -b 4096 -d -a 5 --additional-suffix=.dat - "$dir/f"
  sync
  lock=(sh -c "'$cli' lock --overwrite --password-file '$disk/password' --encryption 1 --compression 0 '$dir'/*.dat")
  B=(sh -c "tar -C '$dir' -cf - --exclude '*.kvr' . | openssl enc -aes-128-ecb -K $key >'$disk/batch.enc' &&
    sync -f '$disk/batch.enc'")
  A=("${lock[@]}")
  prep_a() { rm -f "$dir"/*.kvr; }
  pair
  new_rate[$count]=$(rate "$count" "$a_s")
  row "$count x 4 KiB, new" "$count" "$a_s" "$a_k" "$b_s" "$b_k" 20000
  prep_a() { :; }
  "${lock[@]}" >/dev/null # the outputs to replace
  pair
  row "$count x 4 KiB, replacing" "$count" "$a_s" "$a_k" "$b_s" "$b_k" 10000
  rm -rf "$dir" "$disk/batch.enc"
done

echo
echo "kelvora-cli lock of many small files, median of $runs alternating rounds, $(nproc) cores"
for line in "${rows[@]}"; do echo "$line"; done
flat=$(awk -v a="${new_rate[20000]}" -v b="${new_rate[2000]}" 'BEGIN{printf "%.2f", a / b}')
echo "flat: new outputs at 20000 files ${flat} x the rate at 2000 (goal >= 0.9): $(awk -v f="$flat" \
  'BEGIN{print (f >= 0.9) ? "ok" : "MISSED"}')"
echo "load: $(uptime | sed 's/.*load average/load average/')"
