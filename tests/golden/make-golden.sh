#!/usr/bin/env bash
# Made the committed Kelvora 1.1 vectors in this folder once, with
# kelvora-cli: golden.txt locked at every Encryption/Compression pair, the
# tail of a self-unlocking program (the part after the stub: body and
# trailer), and a key box of two notes. Their passwords are in MANIFEST.
# The files stay as they are: the tests read them, so a change of the format
# shows as a failure. Run again only to add vectors:
#   tests/golden/make-golden.sh build/dev/cli/kelvora-cli
set -euo pipefail
cli=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KELVORA_HOME=$work/home TMPDIR=$work
mkdir "$KELVORA_HOME"
cd "$work"
: >"$here/MANIFEST.new"
for e in 0 1; do
  for c in 0 1 2 3; do
    name=e${e}c${c}
    password="golden-$name"
    printf '%s\n' "$password" >pw
    cp "$here/golden.txt" golden.txt
    "$cli" lock --encryption "$e" --compression "$c" --password-file pw golden.txt
    mv golden.kvr "$here/$name.kvr"
    printf '%s.kvr\t%s\t%s\t%s\tgolden.txt\n' "$name" "$password" "$e" "$c" >>"$here/MANIFEST.new"
  done
done
password=golden-run
printf '%s\n' "$password" >pw
"$cli" self-unlock --encryption 1 --compression 2 --password-file pw golden.txt
body=$("$cli" info golden.run | sed -n "s/^Body size: *\([0-9]*\) bytes/\1/p")
tail -c $((body + 325)) golden.run >"$here/e1c2.run-tail"
printf 'e1c2.run-tail\t%s\t1\t2\tgolden.txt\n' "$password" >>"$here/MANIFEST.new"
password=golden-box
printf '%s\n' "$password" >pw
"$cli" keybox --file "$here/keybox.kbx" --password-file pw init
"$cli" keybox --file "$here/keybox.kbx" --password-file pw add mail
printf 'imap.example.org user ada\n' | "$cli" keybox --file "$here/keybox.kbx" --password-file pw set mail
"$cli" keybox --file "$here/keybox.kbx" --password-file pw add bank
printf 'PIN 4711 / card 0815\n' | "$cli" keybox --file "$here/keybox.kbx" --password-file pw set bank
printf 'keybox.kbx\t%s\t-\t-\tmail=imap.example.org user ada;bank=PIN 4711 / card 0815\n' "$password" >>"$here/MANIFEST.new"
mv "$here/MANIFEST.new" "$here/MANIFEST"
