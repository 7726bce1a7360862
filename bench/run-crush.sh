#!/usr/bin/env bash
# Times Kelvora's crusher against `shred -n 3 -u` (three random passes, then
# unlink) on equal files in the same run and prints the ratio.
#
#   bench/run-crush.sh BUILD_DIR [SIZE_MIB] [ROUNDS]
#
# BUILD_DIR must hold the kelvora_crush_bench program. The files go to
# $BENCH_DIR (default: a fresh folder under $TMPDIR or /tmp); put that on the
# disk you care about, since a tmpfs measures memory, not the disk.
set -euo pipefail

build_dir=${1:?usage: run-crush.sh BUILD_DIR [SIZE_MIB] [ROUNDS]}
size_mib=${2:-256}
rounds=${3:-3}
ours=$(find "$build_dir" -type f -name kelvora_crush_bench -perm -u+x -print -quit)
[[ -n $ours ]] || { echo "run-crush.sh: no kelvora_crush_bench under $build_dir" >&2; exit 1; }
command -v shred >/dev/null || { echo "run-crush.sh: shred not found" >&2; exit 1; }

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/kelvora-crush-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/source"

# Seconds taken by a command on a fresh copy of the source, copied and
# synced beforehand so that neither tool pays for the other's dirty pages.
time_on_copy() {
    cp "$work/source" "$work/victim"
    sync
    local start end
    start=$(date +%s%N)
    "$@" "$work/victim"
    end=$(date +%s%N)
    [[ ! -e $work/victim ]] || { echo "run-crush.sh: $1 left the file behind" >&2; exit 1; }
    echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

shred_ms=()
ours_ms=()
for ((i = 1; i <= rounds; i++)); do
    # Alternate the order so that neither tool always runs on a warmer cache.
    if ((i % 2)); then
        shred_ms+=("$(time_on_copy shred -n 3 -u)")
        ours_ms+=("$(time_on_copy "$ours")")
    else
        ours_ms+=("$(time_on_copy "$ours")")
        shred_ms+=("$(time_on_copy shred -n 3 -u)")
    fi
done

shred_median=$(printf '%s\n' "${shred_ms[@]}" | median)
ours_median=$(printf '%s\n' "${ours_ms[@]}" | median)
echo "file: ${size_mib} MiB, rounds: ${rounds}, folder: $(df --output=fstype "$work" | tail -n 1)"
echo "shred -n 3 -u : ${shred_ms[*]} ms (median ${shred_median} ms)"
echo "kelvora crush : ${ours_ms[*]} ms (median ${ours_median} ms)"
awk -v a="$ours_median" -v b="$shred_median" 'BEGIN {
    ratio = (b > 0) ? a / b : 0
    printf "ratio         : %.2f (goal: at most 1.30) %s\n", ratio, (ratio <= 1.30 ? "met" : "missed")
}'
