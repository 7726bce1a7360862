#!/usr/bin/env bash
# Makes the seed corpus of the fuzz targets from real files written by
# kelvora-cli (locked files, self-unlocking programs, key boxes), and writes
# it to tests/fuzz/corpus/. Run it again when a format changes.
#
#   tests/fuzz/make-corpus.sh [path/to/kelvora-cli]   (default: build/dev/cli/kelvora-cli)
#
# The Kelvora 2 seeds (strong_file) need a fixed salt and the least cost, so
# that the target can open them without running Argon2id for each input:
# build/dev/tests/fuzz/fuzz_strong_seeds writes them.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
cli=$(realpath "${1:-build/dev/cli/kelvora-cli}")
seeds=$(realpath "$(dirname "$cli")/../tests/fuzz/fuzz_strong_seeds")
out=$PWD/tests/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export KELVORA_HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$KELVORA_HOME" "$TMPDIR" "$work/files"
printf 'fuzz\n' >"$work/password"
printf 'fuzz-box\n' >"$work/box-password"
cd "$work/files"

# Small files of the kinds people lock: text, bytes of every value, nothing.
seq 1 400 | sed 's/^/line /' >notes.txt
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 3)' >table.bin
: >empty.dat

# Inputs the fuzzers found ("found-*") stay: they replay past faults.
find "$out" -type f ! -name 'found-*' -delete
mkdir -p "$out"/{trailer,carried_file,keybox_records,ini,hex_text,unlock_decompress,strong_file}
"$seeds" "$out/strong_file"

for file in notes.txt table.bin empty.dat; do
  base=${file%.*}
  for format in "0 0" "1 0" "0 1" "0 2" "0 3" "1 2"; do
    set -- $format
    "$cli" lock --encryption "$1" --compression "$2" --password-file "$work/password" "$file" >/dev/null
    cp "$base.kvr" "$out/trailer/$base-e$1c$2.kvr"
    # The unlock target takes the body of an unencrypted, compressed file.
    if [[ $1 == 0 && $2 != 0 ]]; then
      head -c -325 "$base.kvr" >"$out/unlock_decompress/$base-c$2.zlib"
    fi
    rm "$base.kvr"
  done
  "$cli" self-unlock --encryption 1 --compression 2 --password-file "$work/password" "$file" >/dev/null
  # The program's stub is large and the reader only looks at the end: keep
  # the carried body and trailer, once with a piece of the stub before them.
  tail -c 4096 "$base.run" >"$out/trailer/$base-run-end"
  size=$(stat -c %s "$base.run")
  stub=$(python3 -c "import struct,sys; d=open('$base.run','rb').read(); print(len(d) - 325 - struct.unpack('<q', d[-8:])[0])")
  tail -c "$((size - stub))" "$base.run" >"$out/carried_file/$base-carried"
  tail -c "$((size - stub + 64))" "$base.run" >"$out/carried_file/$base-with-stub"
  rm "$base.run"
done
head -c 100 notes.txt >"$out/trailer/short"
head -c 100 notes.txt >"$out/carried_file/short"

# Key boxes under the password "fuzz-box".
box=(--file "$work/box.dat" --password-file "$work/box-password")
"$cli" keybox "${box[@]}" init >/dev/null
cp "$work/box.dat" "$out/keybox_records/new-box"
"$cli" keybox "${box[@]}" add mail >/dev/null
printf 'user@example.org / correct horse' | "$cli" keybox "${box[@]}" set mail >/dev/null
"$cli" keybox "${box[@]}" add bank >/dev/null
printf '%s' "$(seq -s ' ' 1 30)" | "$cli" keybox "${box[@]}" set bank >/dev/null
"$cli" keybox "${box[@]}" add empty >/dev/null
cp "$work/box.dat" "$out/keybox_records/three-items"

# Item texts as the key box stores them, each after the byte that tells the
# target the password's length (8, "fuzz-box") and the key size (128 bits).
python3 - "$work/box.dat" "$out/hex_text" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
for index in range(1, len(data) // 329):
    record = data[329 * index:329 * (index + 1)]
    content = record[79:79 + record[78]]
    open(f"{sys.argv[2]}/item-{index}", 'wb').write(b'\x07fuzz-box' + content)
PY

# Kelvora.ini as the settings dialog writes it, and as people edit it.
printf '[COMMON]\nEncryption=1\nCompression=2\nTempFilePath=/tmp/\nIsDelFile=0\nKeyBoxFile=/home/user/.config/kelvora/MyBox.dat\n' \
  >"$out/ini/written"
printf '; my settings\r\n[common]\r\nencryption = "0"\r\nCompression=3\r\n\r\n[Other]\r\nKey=value\r\n' >"$out/ini/edited-crlf"
printf "[COMMON]\nTempFilePath='/media/usb stick/'\nScrambleTable=0123456789ABCDEF\n[COMMON]\nEncryption=0" \
  >"$out/ini/quotes-no-final-newline"
printf '\xef\xbb\xbf[COMMON]\nEncryption=0\n' >"$out/ini/byte-order-mark"

# Strong key boxes, sealed under the fuzz target's own password key.
python3 "$root/tests/fuzz/make-strong-keybox-corpus.py"

find "$out" -type f | wc -l
