#!/usr/bin/env bash
# The Windows program restores a folder: the 20,000-file tree of
# tests/folder/tree_roundtrip.sh (1 GiB sparse file included), made into
# Docs.exe with kelvora-cli self-unlock --for windows --folders (Encryption
# 1; Kelvora 2 is not yet read by the Windows program), restored under Wine
# with --to DIR. Windows keeps no symbolic links and cannot hold a name that
# is not UTF-8: each such item is told on stderr, the name stored escaped;
# every file and folder else comes back with its content and time.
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
"$KELVORA_CLI" self-unlock --for windows --folders --encryption 1 --compression 2 --password-file pw Docs >/dev/null ||
  fail "self-unlock --for windows --folders failed"
[[ -f Docs.exe ]] || fail "no Docs.exe"

code=0
"$WINE" Docs.exe --to "$(winpath "$tree/target")" --password-file "$(winpath "$tree/pw")" >out 2>err || code=$?
[[ "$code" == 0 ]] || fail "Docs.exe exited with $code: $(head -5 err)"
restored=target/Docs
[[ -d "$restored" ]] || fail "no $restored"
[[ -z "$(find target -maxdepth 1 -name '.kelvora-*')" ]] || fail "a staging folder was left"

# Files: the same content, each (sorted by name); the one that is not UTF-8
# under its escaped name.
files() {
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum | sed "s|$2|$3|")
}
diff <(files Docs "na"$'\xff'"me "$'\xc3('".bin" "na%FFme %C3(.bin") <(files "$restored" x x) >/dev/null ||
  fail "other files: $(diff <(files Docs "na"$'\xff'"me "$'\xc3('".bin" "na%FFme %C3(.bin") <(files "$restored" x x) | head -5)"
# Folders, empty ones too; the times of files and folders to the second.
times() {
  (cd "$1" && find . ! -type l ! -name . -printf '%y %Ts %p\n' | sed "s|$2|$3|" | LC_ALL=C sort)
}
diff <(times Docs "na"$'\xff'"me "$'\xc3('".bin" "na%FFme %C3(.bin") <(times "$restored" x x) >/dev/null ||
  fail "other folders or times: $(diff <(times Docs "na"$'\xff'"me "$'\xc3('".bin" "na%FFme %C3(.bin") <(times "$restored" x x) | head -5)"
blocks=$(stat -c %b "$restored/part 3/sparse.img")
((blocks < 1024)) || fail "the sparse file takes $blocks blocks under Wine"
# Each link and the renamed name are told.
links=$(find Docs -type l | wc -l)
told=$(grep -c "symbolic link not restored" err || true)
((told == links)) || fail "$links links, $told told: $(head -5 err)"
grep -q "restored as \"na%FFme %C3(.bin\"" err || fail "the renamed file was not told: $(head -5 err)"
echo "ok: ${FILES:-20000} files restored by the Windows program; $links links and 1 name told"
