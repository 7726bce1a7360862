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
# Each figure is the median of BENCH_RUNS runs (default 5); V1.1 and Kelvora 2
# take turns going first, so that a change in the machine's load meets both.
#
# Usage: bench/run-strong.sh BUILD_DIR [WORK_DIR]
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args "BUILD_DIR [WORK_DIR]" "$@"
cli=$build/cli/kelvora-cli
kdf=$build/bench/kelvora_kdf_bench
bench_need_programs "$cli" "$kdf"
bench_need_tools openssl /usr/bin/time

runs=${BENCH_RUNS:-5}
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

# once COMMAND...: runs it once; its wall time, CPU time (user + system) and
# peak KiB go to the end of the lists named by $wall_list, $cpu_list, $kib_list.
once() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/peak" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  read -r w u s k <<<"$(tail -1 "$work/peak")"
  eval "$wall_list+=(\"$w\") $cpu_list+=(\"$(awk -v u="$u" -v s="$s" 'BEGIN{printf "%.2f", u + s}')\") $kib_list+=(\"$k\")"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {m = (NR + 1) / 2; printf "%.2f", (v[int(m)] + v[int(m + 0.5)]) / 2}'
}

# One round of a format at a level: lock the input, unlock it, check it.
round() {
  local format=$1 level=$2 dir=$work/v$1
  cp "$work/input.bin" "$dir/data.bin"
  wall_list=lock_wall_$format cpu_list=lock_cpu_$format kib_list=lock_kib_$format \
    once "$cli" lock --encryption "$format" --compression "$level" --password-file "$work/password" --overwrite \
    "$dir/data.bin"
  rm -f "$dir/data.bin"
  wall_list=unlock_wall_$format cpu_list=unlock_cpu_$format kib_list=unlock_kib_$format \
    once "$cli" unlock --password-file "$work/password" --overwrite "$dir/data.kvr"
  cmp -s "$dir/data.bin" "$work/input.bin" || { echo "round trip of format $format changed the data" >&2; exit 1; }
}

# The fixed cost of a Kelvora 2 run: the same commands on a 1-byte file. It
# is the key derivation inside the program (with its 256 MiB of page faults),
# which the standalone figure understates a little.
fixed_round() {
  local level=$1
  printf 'x' >"$work/v2/tiny.bin"
  wall_list=lock_wall_f cpu_list=lock_cpu_f kib_list=lock_kib_f \
    once "$cli" lock --encryption 2 --compression "$level" --password-file "$work/password" --overwrite \
    "$work/v2/tiny.bin"
  wall_list=unlock_wall_f cpu_list=unlock_cpu_f kib_list=unlock_kib_f \
    once "$cli" unlock --password-file "$work/password" --overwrite "$work/v2/tiny.kvr"
}

kdf_wall=() kdf_cpu=() kdf_kib=()
for ((i = 0; i < runs; i++)); do
  wall_list=kdf_wall cpu_list=kdf_cpu kib_list=kdf_kib once "$kdf" 1
done
printf 'key derivation (Argon2id 256 MiB, 3 passes): %s s wall, %s s CPU, peak %d MiB (medians of %d)\n' \
  "$(median "${kdf_wall[@]}")" "$(median "${kdf_cpu[@]}")" $(($(median "${kdf_kib[@]}" | cut -d. -f1) / 1024)) "$runs"
echo "load before: $(uptime | sed 's/.*load average/load average/')"
echo

printf '%-22s %8s %8s %6s | %8s %8s %6s | %8s %8s | %10s %9s\n' "run (medians)" "V1.1 s" "CPU s" "MiB" "V2 s" \
  "CPU s" "MiB" "fixed s" "CPU s" "wall ratio" "CPU ratio"
for level in 0 2; do
  for step in lock unlock; do
    for set in 1 2 f; do
      eval "${step}_wall_$set=() ${step}_cpu_$set=() ${step}_kib_$set=()"
    done
  done
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      round 1 "$level"
      round 2 "$level"
    else
      round 2 "$level"
      round 1 "$level"
    fi
    fixed_round "$level"
  done
  for step in lock unlock; do
    declare -n w1=${step}_wall_1 w2=${step}_wall_2 wf=${step}_wall_f c1=${step}_cpu_1 c2=${step}_cpu_2 \
      cf=${step}_cpu_f k1=${step}_kib_1 k2=${step}_kib_2
    mw1=$(median "${w1[@]}") mw2=$(median "${w2[@]}") mwf=$(median "${wf[@]}")
    mc1=$(median "${c1[@]}") mc2=$(median "${c2[@]}") mcf=$(median "${cf[@]}")
    mk1=$(median "${k1[@]}" | cut -d. -f1) mk2=$(median "${k2[@]}" | cut -d. -f1)
    wall=$(awk -v a="$mw2" -v k="$mwf" -v b="$mw1" 'BEGIN{printf "%.2f", (a - k) / b}')
    cpu_ratio=$(awk -v a="$mc2" -v k="$mcf" -v b="$mc1" 'BEGIN{printf "%.2f", (a - k) / b}')
    printf '%-22s %8s %8s %6d | %8s %8s %6d | %8s %8s | %10s %9s\n' "$step, compression $level" "$mw1" "$mc1" \
      $((mk1 / 1024)) "$mw2" "$mc2" $((mk2 / 1024)) "$mwf" "$mcf" "$wall" "$cpu_ratio"
    unset -n w1 w2 wf c1 c2 cf k1 k2
  done
done
echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"
echo "ratio = (Kelvora 2 on the file - Kelvora 2 on 1 byte) / V1.1 Encryption 1 on the file; the goal is at"
echo "most 1.3. Wall times swing with other work on the machine; CPU times do not, but count both cores."
