#!/usr/bin/env bash
# The strong key box against the classic one, in one run: open a box of
# 1,000 notes, then add 100 notes, each saved at once. The strong box's
# opening derives its password key (Argon2id, 256 MiB, 3 passes), its saves
# derive nothing: the script prints each format's times, the ratio strong /
# classic, and the slowest strong save against its goal of 50 ms.
#
# Usage: bench/run-keybox.sh BUILD_DIR [WORK_DIR]
#   BENCH_RUNS (default 3), BENCH_NOTES (default 1000)
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_args "BUILD_DIR [WORK_DIR]" "$@"
bench=$build/bench/kelvora_keybox_bench
bench_need_programs "$bench"
bench_workdir kelvora-keybox-bench "${2:-}"

"$bench" "$work" "${BENCH_RUNS:-3}" "${BENCH_NOTES:-1000}"
