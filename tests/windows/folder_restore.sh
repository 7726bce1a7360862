#!/usr/bin/env bash
# The Windows program restores a folder: the 20,000-file tree of
# tests/folder/tree_roundtrip.sh (1 GiB sparse file included), made into
# Docs.exe with kelvora-cli self-unlock --for windows --folders, once as a
# V1.1 body (Encryption 1) and once as a Kelvora 2 body (Encryption 2),
# restored under Wine with --to DIR. Windows keeps no symbolic links and
# cannot hold a name that is not UTF-8: each such item is told on stderr, the
# name stored escaped; every file and folder else comes back with its content
# and time.
#
# FILES=N makes a tree of N files instead of 20,000.
source "$(dirname "$0")/wine_common.sh"
source "$(dirname "$0")/../folder/tree_common.sh"
new_work
# The trees on a tmpfs when there is one: see tests/folder/tree_roundtrip.sh.
tree=$(mktemp -d "$([[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "$work")/kelvora-wine-tree.XXXXXX")
trap '"${WINESERVER:-wineserver}" -k 2>/dev/null || true; rm -rf "$work" "$tree"' EXIT
cd "$tree"

printf 'pa55 word\n' >pw
make_tree Docs "${FILES:-20000}"
# Files: the same content, each (sorted by name); the one that is not UTF-8
# under its escaped name.
files() {
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum | sed "s|$2|$3|")
}
# Folders, empty ones too; the times of files and folders to the second.
times() {
  (cd "$1" && find . ! -type l ! -name . -printf '%y %Ts %p\n' | sed "s|$2|$3|" | LC_ALL=C sort)
}
odd=("na"$'\xff'"me "$'\xc3('".bin" "na%FFme %C3(.bin")
links=$(find Docs -type l | wc -l)

for e in 1 2; do
  "$KELVORA_CLI" self-unlock --for windows --folders --encryption "$e" --compression 2 --password-file pw Docs \
    >/dev/null || fail "self-unlock --for windows --folders --encryption $e failed"
  [[ -f Docs.exe ]] || fail "no Docs.exe (Encryption $e)"
  mkdir "e$e" && mv Docs.exe "e$e/"

  code=0
  "$WINE" "e$e/Docs.exe" --to "$(winpath "$tree/target-e$e")" --password-file "$(winpath "$tree/pw")" \
    >out 2>err || code=$?
  [[ "$code" == 0 ]] || fail "Docs.exe (Encryption $e) exited with $code: $(head -5 err)"
  restored=target-e$e/Docs
  [[ -d "$restored" ]] || fail "no $restored"
  [[ -z "$(find "target-e$e" -maxdepth 1 -name '.kelvora-*')" ]] || fail "a staging folder was left (Encryption $e)"

  diff <(files Docs "${odd[@]}") <(files "$restored" x x) >/dev/null ||
    fail "other files (Encryption $e): $(diff <(files Docs "${odd[@]}") <(files "$restored" x x) | head -5)"
  diff <(times Docs "${odd[@]}") <(times "$restored" x x) >/dev/null ||
    fail "other folders or times (Encryption $e): $(diff <(times Docs "${odd[@]}") <(times "$restored" x x) | head -5)"
  blocks=$(stat -c %b "$restored/part 3/sparse.img")
  ((blocks < 1024)) || fail "the sparse file takes $blocks blocks under Wine (Encryption $e)"
  # Each link and the renamed name are told.
  told=$(grep -c "symbolic link not restored" err || true)
  ((told == links)) || fail "$links links, $told told (Encryption $e): $(head -5 err)"
  grep -q "restored as \"na%FFme %C3(.bin\"" err || fail "the renamed file was not told (Encryption $e): $(head -5 err)"
  # The restored tree goes before the next run: two copies of 20,000 files
  # would crowd a small tmpfs.
  rm -rf "target-e$e"
done
echo "ok: ${FILES:-20000} files restored by the Windows program from V1.1 and Kelvora 2 bodies; $links links and 1 name told"
