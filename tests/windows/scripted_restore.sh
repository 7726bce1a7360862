#!/usr/bin/env bash
# The Windows program run as a script runs it: for every Encryption (0, 1
# and Kelvora 2) and Compression, kelvora-cli self-unlock --for windows makes
# NAME.exe, and NAME.exe --to DIR --password-file F restores the file byte
# for byte under Wine. Also: a wrong password (exit 3, no folder made), a
# Kelvora 2 body the program cannot expand (zstd), an existing file (kept
# unless --overwrite), and what the program needs from Windows.
source "$(dirname "$0")/wine_common.sh"
: "${WINDOWS_STUB:?}" "${LINUX_STUB:?}" "${OBJDUMP:?}"
new_work
cd "$work"

# No DLL beyond those every Windows has; and small.
dlls=$("$OBJDUMP" -p "$WINDOWS_STUB" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | user32.dll | gdi32.dll | shell32.dll | comctl32.dll | ole32.dll | msvcrt.dll | advapi32.dll | ws2_32.dll) ;;
    *) fail "the Windows program needs $dll (all: $dlls)" ;;
  esac
done
size=$(stat -c %s "$WINDOWS_STUB")
((size < 3 * 1048576)) || fail "the Windows program is $size bytes, not under 3 MiB"

printf 'pa55 word\n' >pw
printf 'wrong\n' >bad
# Compressible text and incompressible bytes, more than one buffer of each.
{ for i in $(seq 1 20000); do echo "line $i of the report"; done; head -c 300000 /dev/urandom; } >source.doc
: >empty.txt

run_exe() { # program, arguments...: exit code of the program under Wine
  local code=0
  "$WINE" "$@" >"$work/out" 2>"$work/err" || code=$?
  echo "$code"
}

for e in 0 1 2; do
  for c in 0 1 2 3; do
    sources=(source.doc)
    # An empty file in both plain and fully coded form.
    [[ "$e$c" == 00 || "$e$c" == 11 || "$e$c" == 22 ]] && sources+=(empty.txt)
    for source in "${sources[@]}"; do
      name="${source%.*}-e$e-c$c"
      cp "$source" "$name.${source##*.}"
      "$KELVORA_CLI" self-unlock --for windows --encryption "$e" --compression "$c" --password-file pw \
        "$name.${source##*.}" >/dev/null || fail "self-unlock --for windows failed for $name"
      [[ -f "$name.exe" ]] || fail "no $name.exe"
      cmp -s -n "$size" "$name.exe" "$WINDOWS_STUB" || fail "$name.exe does not start with the Windows program"
      out="$work/out-$name"
      code=$(run_exe "$name.exe" --to "$(winpath "$out")" --password-file "$(winpath "$work/pw")")
      [[ "$code" == 0 ]] || fail "$name.exe exited with $code: $(cat "$work/err")"
      cmp "$source" "$out/${name}.${source##*.}" || fail "$name.exe restored other bytes"
      [[ -z "$(find "$out" -mindepth 1 ! -name "${name}.${source##*.}")" ]] ||
        fail "$name.exe left files behind: $(ls -A "$out")"
    done
  done
done

# A wrong password: exit 3, and the target folder is not even created.
for program in source-e1-c2.exe source-e2-c2.exe; do
  code=$(run_exe "$program" --to "$(winpath "$work/never")" --password-file "$(winpath "$work/bad")")
  [[ "$code" == 3 ]] || fail "a wrong password gave $program exit $code, not 3"
  grep -q "Password Error!" "$work/err" || fail "no \"Password Error!\" from $program for a wrong password"
  [[ ! -e "$work/never" ]] || fail "a wrong password made $program create the target folder"
done

# A Kelvora 2 body the program has no codec for: the body of a Linux program
# (zstd) behind the Windows program. It says why, before anything is made.
cp source.doc zstd.doc
"$KELVORA_CLI" self-unlock --encryption 2 --compression 2 --password-file pw zstd.doc >/dev/null ||
  fail "self-unlock --encryption 2 failed for zstd.doc"
{ cat "$WINDOWS_STUB"; tail -c +$(($(stat -c %s "$LINUX_STUB") + 1)) zstd.run; } >zstd.exe
code=$(run_exe zstd.exe --to "$(winpath "$work/zstd-out")" --password-file "$(winpath "$work/pw")")
[[ "$code" == 1 ]] || fail "a zstd body gave exit $code, not 1: $(cat "$work/err")"
grep -q "its content is zstd-compressed, which this program cannot expand" "$work/err" ||
  fail "no reason given for a zstd body: $(cat "$work/err")"
[[ ! -e "$work/zstd-out" ]] || fail "a zstd body made the target folder"

# An existing file of the output name is kept unless --overwrite says otherwise.
mkdir -p kept
echo "my edited copy" >kept/source-e1-c2.doc
code=$(run_exe source-e1-c2.exe --to "$(winpath "$work/kept")" --password-file "$(winpath "$work/pw")")
[[ "$code" == 1 ]] || fail "an existing file gave exit $code, not 1"
[[ "$(cat kept/source-e1-c2.doc)" == "my edited copy" ]] || fail "the existing file was replaced"
code=$(run_exe source-e1-c2.exe --overwrite --to "$(winpath "$work/kept")" --password-file "$(winpath "$work/pw")")
[[ "$code" == 0 ]] || fail "--overwrite gave exit $code"
cmp source.doc kept/source-e1-c2.doc || fail "--overwrite did not replace the file"

# Names from the program reach the console escaped: a stored name with an
# escape sequence (which Windows cannot make a file of) is shown as \x1B.
mkdir -p names && printf 'x' >$'names/evil.\e[2Jtxt'
"$KELVORA_CLI" self-unlock --for windows --password-file pw $'names/evil.\e[2Jtxt' >/dev/null ||
  fail "self-unlock --for windows failed for a name with an escape sequence"
code=$(run_exe names/evil.exe --to "$(winpath "$work/names-out")" --password-file "$(winpath "$work/pw")")
[[ "$code" != 0 ]] || fail "a name Windows cannot make was restored"
grep -q 'evil\.\\x1B\[2Jtxt' "$work/err" || fail "the name is not shown escaped: $(cat -v "$work/err")"
! grep -q $'\e' "$work/err" "$work/out" || fail "an escape sequence reached the console: $(cat -v "$work/err")"

# Windows drops a trailing dot from a name: the report names the file made.
printf 'dotted' >names/dot.
"$KELVORA_CLI" self-unlock --for windows --password-file pw names/dot. >/dev/null || fail "self-unlock of dot. failed"
code=$(run_exe names/dot.exe --to "$(winpath "$work/dot-out")" --password-file "$(winpath "$work/pw")")
[[ "$code" == 0 ]] || fail "dot.exe exited with $code: $(cat "$work/err")"
[[ "$(cat dot-out/dot)" == dotted ]] || fail "dot.exe did not restore dot"
[[ "$(tr -d '\r' <"$work/out")" == "Restored $(winpath "$work/dot-out/dot")" ]] ||
  fail "the report does not name the file made: $(cat -v "$work/out")"

# Without a display the window cannot open: the program says so and how to
# run it instead, rather than ending without a word.
code=$(DISPLAY= WAYLAND_DISPLAY= run_exe source-e1-c2.exe)
[[ "$code" == 2 ]] || fail "without a display it exited with $code, not 2: $(cat "$work/err")"
grep -q "cannot open its window: there is no display" "$work/err" || fail "no reason given: $(cat "$work/err")"
grep -q -- "--password-file" "$work/err" || fail "no hint given: $(cat "$work/err")"

# kelvora-cli opens the Windows program as it opens a locked file.
mkdir -p cli && cp source-e1-c3.exe cli/report.exe && cp source-e2-c3.exe cli/strong.exe
"$KELVORA_CLI" unlock --password-file pw cli/report.exe cli/strong.exe >/dev/null ||
  fail "kelvora-cli unlock report.exe strong.exe failed"
cmp source.doc cli/report.doc || fail "kelvora-cli unlock report.exe restored other bytes"
cmp source.doc cli/strong.doc || fail "kelvora-cli unlock strong.exe restored other bytes"
echo "ok: 15 programs restored byte for byte; the Windows program is $size bytes and needs $dlls"
