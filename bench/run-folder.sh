#!/usr/bin/env bash
# Measures locking and unlocking whole folders against the pipeline people
# use for them today, in one run, every pair timed in alternating order and
# reported as the median of BENCH_RUNS rounds (default 3):
#   - lock --folders at Compression 0 (Encryption 1) against
#     `tar -c DIR | openssl enc -aes-128-ecb`, and at Compression 2 against
#     `tar -c DIR | pigz -p2 | openssl enc -aes-128-ecb`;
#   - unlock of each against the reverse (`openssl enc -d | [pigz -dc |]
#     tar -x`);
# on two folders: 20,000 files of 4 KiB, and BENCH_REAL_MIB (default 2048)
# MiB of real files copied from BENCH_REAL_SRC (default /usr). Every kelvora
# run's peak resident memory (GNU time's maximum resident set size) is
# printed; the goal is under 64 MiB, and the goal for time is at most 1.0x
# the pipeline. Each row ends with the 1-minute load average when it was
# measured: on a shared machine the ratios hold up better than the seconds.
#
# Everything works in BENCH_DIR (default /dev/shm, the page cache only): the
# pipeline does not sync its output, and kelvora's one sync per folder costs
# nothing there either.
#
# Usage: bench/run-folder.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args BUILD_DIR "$@"
cli=$build/cli/kelvora-cli
bench_need_programs "$cli"
bench_need_tools openssl pigz tar /usr/bin/time

runs=${BENCH_RUNS:-3}
real_mib=${BENCH_REAL_MIB:-2048}
real_src=${BENCH_REAL_SRC:-/usr}
root=$(mktemp -d "${BENCH_DIR:-/dev/shm}/kelvora-folder-XXXXXX")
trap 'chmod -R u+rwx "$root" 2>/dev/null; rm -rf "$root"' EXIT
export KELVORA_HOME="$root/home" TMPDIR="$root/tmp"
mkdir -p "$KELVORA_HOME" "$TMPDIR"

password=benchPassword16b
printf '%s\n' "$password" >"$root/password"
key=$(printf '%s' "$password" | od -An -tx1 | tr -d ' \n')
key=$(printf '%-32s' "$key" | tr ' ' 0)

# once COMMAND...: one timed run; sets $t (wall seconds), $c (CPU seconds)
# and $k (peak KiB).
once() {
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M %U %S' -o "$root/peak" "$@" >/dev/null 2>"$root/err" || {
    echo "failed: $*" >&2
    cat "$root/err" >&2
    exit 1
  }
  end=$(date +%s.%N)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b - a}')
  read -r k c <<<"$(tail -1 "$root/peak" | awk '{print $1, $2 + $3}')"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -1; }

# pair: runs the commands in arrays A and B, each after its prep_a / prep_b,
# $runs times, alternating which goes first. Sets a_s, a_k, a_c, b_s, b_k, b_c.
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

rows=()
# row LABEL REFERENCE: the last pair's figures against the goal of 1.0x.
row() {
  local ratio verdict mem load
  ratio=$(awk -v a="$a_s" -v b="$b_s" 'BEGIN{ if (b > 0) printf "%.2f", a / b; else print "n/a" }')
  verdict=$(awk -v r="$ratio" 'BEGIN{ print (r != "n/a" && r + 0 <= 1.0) ? "ok" : "MISSED" }')
  mem=$(awk -v k="$a_k" 'BEGIN{ printf "%.1f MiB%s", k / 1024, (k < 65536 ? "" : " OVER 64") }')
  load=$(cut -d' ' -f1 /proc/loadavg)
  rows+=("$(printf '%-34s %7.3fs %-11s | %-30s %7.3fs | %5sx (goal 1.0x: %-6s) | cpu %6.2fs vs %6.2fs | load %5s' \
    "$1" "$a_s" "$mem" "$2" "$b_s" "$ratio" "$verdict" "$a_c" "$b_c" "$load")")
}

make_small_files() {
  local dir=$1 part
  echo "making 20,000 files of 4 KiB ..." >&2
  # 100 folders of 200 files; in each, half the files text, half noise.
  for ((part = 0; part < 100; part++)); do
    mkdir -p "$dir/part$part"
    (
      set +o pipefail # the generators are cut short by head on purpose
      {
        seq $((part * 100000)) 100000000 | head -c $((100 * 4096))
        head -c $((100 * 4096)) /dev/zero | openssl enc -aes-128-ctr -K "$(printf '%02x' "$part")" -iv 0 2>/dev/null
      } | split -b 4096 -d -a 3 --additional-suffix=.dat - "$dir/part$part/f"
    )
  done
}

make_real_files() {
  local dir=$1 budget=$((real_mib << 20))
  echo "copying ${real_mib} MiB of files from $real_src ..." >&2
  mkdir -p "$dir"
  (
    set +o pipefail # find is cut short once the budget is reached
    (cd "$real_src" && find . -xdev -type f -readable -size -64M -printf '%s %p\n' 2>/dev/null) |
      awk -v budget="$budget" '{ if (sum + $1 > budget) exit; sum += $1; sub(/^[0-9]+ \.\//, ""); print }' >"$root/list"
  )
  (cd "$real_src" && tar -c --files-from="$root/list" 2>/dev/null) | tar -x -C "$dir"
  rm "$root/list"
  echo "  $(du -sm "$dir" | cut -f1) MiB in $(find "$dir" -type f | wc -l) files" >&2
}

# bench_folder DIR LABEL: lock and unlock of DIR at C0 and C2 against the pipelines.
bench_folder() {
  local dir=$1 label=$2 level
  local base
  base=$(dirname "$dir")
  for level in 0 2; do
    local zip="" unzip="" ref="tar | openssl enc" unref="openssl enc -d | tar -x"
    if ((level == 2)); then
      zip="| pigz -p2 -6"
      unzip="| pigz -dc"
      ref="tar | pigz -p2 | openssl enc"
      unref="openssl enc -d | pigz -dc | tar -x"
    fi
    A=("$cli" lock --folders --overwrite --encryption 1 --compression "$level" --password-file "$root/password" "$dir")
    B=(sh -c "tar -C '$base' -c '$(basename "$dir")' $zip | openssl enc -aes-128-ecb -K $key > '$root/ref.enc'")
    prep_a() { :; }
    prep_b() { :; }
    pair
    row "lock C$level ($label)" "$ref"

    mkdir -p "$root/u"
    mv "$dir.kvr" "$root/u/"
    A=("$cli" unlock --password-file "$root/password" "$root/u/$(basename "$dir").kvr")
    B=(sh -c "mkdir -p '$root/r' && openssl enc -d -aes-128-ecb -K $key < '$root/ref.enc' $unzip | tar -x -C '$root/r'")
    prep_a() { chmod -R u+rwx "$root/u/$(basename "$dir")" 2>/dev/null || true; rm -rf "${root:?}/u/$(basename "$dir")"; }
    prep_b() { rm -rf "${root:?}/r"; }
    pair
    diff -r --no-dereference "$dir" "$root/u/$(basename "$dir")" >/dev/null || { echo "unlock gave another tree" >&2; exit 1; }
    row "unlock C$level ($label)" "$unref"
    prep_a
    prep_b
    rm -rf "${root:?}/u" "$root/ref.enc"
  done
}

make_small_files "$root/small/Docs"
bench_folder "$root/small/Docs" "20,000 x 4 KiB"
rm -rf "${root:?}/small"
make_real_files "$root/real/Files"
bench_folder "$root/real/Files" "${real_mib} MiB real files"

echo
echo "kelvora-cli folders against tar pipelines: median of $runs alternating rounds, $(nproc) cores"
printf '%-34s %20s | %-39s | %s\n' "run" "kelvora (median, peak)" "reference (median)" "ratio, CPU, load"
for line in "${rows[@]}"; do echo "$line"; done
