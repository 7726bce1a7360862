#!/usr/bin/env bash
# Measures the cipher against openssl in one run, on one core.
#
#   bench/run-crypto.sh BUILD_DIR [SIZE_MIB]
#
# Builds nothing: BUILD_DIR must hold bench/crypto_bench. Prints the
# throughput of both AES paths, then times EncryptStreamAES and
# DecryptStreamAES file to file on a SIZE_MIB (default 256) file in a
# temporary folder against `openssl enc -aes-128-ecb -nopad` on the same
# file, with the ratios. Every timed command runs three times; the best run
# counts. Nothing is dropped from the caches: the input is read once before
# the first run, so every command starts from the same warm cache.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [SIZE_MIB]" >&2
  exit 2
fi
bench="$1/bench/crypto_bench"
size_mib="${2:-256}"
if [[ ! -x "$bench" ]]; then
  echo "run-crypto.sh: error: $bench not found; build the crypto_bench target first" >&2
  exit 1
fi
command -v openssl >/dev/null || { echo "run-crypto.sh: error: openssl not found" >&2; exit 1; }

# One core for everything, so the figures compare like with like.
pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c 0)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

password="benchpass"
# The key is the password's bytes, zero-filled to 16 bytes.
key_hex=$(printf '%s' "$password" | od -An -tx1 | tr -d ' \n')
key_hex=$(printf '%-32s' "$key_hex" | tr ' ' '0')

echo "== AES paths, in memory, one core"
"${pin[@]}" "$bench" --benchmark_filter='^(encrypt|decrypt|EncryptStreamAES)' --benchmark_min_time=0.5 \
  2>/dev/null | grep -E '^(encrypt|decrypt|EncryptStreamAES)'

echo
echo "== File to file, ${size_mib} MiB, best of 3"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/plain"
cat "$work/plain" >/dev/null

# Prints the best wall time in seconds of three runs of the command.
best_of_three() {
  local best="" start end elapsed
  for _ in 1 2 3; do
    rm -f "$work/out"
    start=$(date +%s%N)
    "${pin[@]}" "$@" >/dev/null
    end=$(date +%s%N)
    elapsed=$((end - start))
    if [[ -z "$best" || $elapsed -lt $best ]]; then best=$elapsed; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

openssl_s=$(best_of_three openssl enc -aes-128-ecb -nopad -K "$key_hex" -in "$work/plain" -out "$work/out")
cp "$work/out" "$work/openssl.enc"
encrypt_s=$(best_of_three "$bench" encrypt-file "$work/plain" "$work/out" "$password")
cp "$work/out" "$work/kelvora.kvr"
decrypt_s=$(best_of_three "$bench" decrypt-file "$work/kelvora.kvr" "$work/out" "$password")

# The payload is the 8-byte length followed by the very blocks openssl writes,
# and it must decrypt to the input.
cmp -s -i 8:0 "$work/kelvora.kvr" "$work/openssl.enc" || { echo "run-crypto.sh: error: ciphertext differs from openssl's" >&2; exit 1; }
cmp -s "$work/out" "$work/plain" || { echo "run-crypto.sh: error: decryption does not give the input back" >&2; exit 1; }

mb=$((size_mib * 1024 * 1024))
report() {
  awk -v name="$1" -v s="$2" -v ref="$openssl_s" -v bytes="$mb" \
    'BEGIN { printf "%-34s %8.4f s %9.1f MB/s   %.2fx openssl\n", name, s, bytes / s / 1e6, s / ref }'
}
report "openssl enc -aes-128-ecb -nopad" "$openssl_s"
report "EncryptStreamAES" "$encrypt_s"
report "DecryptStreamAES" "$decrypt_s"
echo "(output checked: same blocks as openssl, decrypts to the input)"
