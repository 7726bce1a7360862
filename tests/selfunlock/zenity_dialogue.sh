#!/usr/bin/env bash
# The Linux program double-clicked in a desktop session: no terminal, so the
# dialogue runs in real zenity windows on a headless X server, driven with
# xdotool. A wrong password first ("Password Error!" and asked again), then
# the right one; the folder dialog starts at the program's own folder and
# Enter keeps it; the result is shown; the restored bytes are the source's.
set -euo pipefail
: "${KELVORA_CLI:?}" "${WORK_DIR:?}"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$WORK_DIR"
work=$(mktemp -d "$WORK_DIR/zenity.XXXXXX")
export KELVORA_HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$KELVORA_HOME" "$TMPDIR" "$work/in"

# shellcheck source=../support/xserver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"
start_x_server
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

printf 'hunter2\n' >"$work/pw"
{ for i in $(seq 1 3000); do echo "minute $i"; done; head -c 50000 /dev/urandom; } >"$work/in/report.doc"
cp "$work/in/report.doc" "$work/source.doc"
"$KELVORA_CLI" self-unlock --encryption 1 --compression 2 --password-file "$work/pw" "$work/in/report.doc" >/dev/null
rm "$work/in/report.doc"

# The next window with this exact title that is not in the list already seen.
seen=" "
next_window() {
  for _ in $(seq 1 600); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      if [[ "$seen" != *" $id "* ]]; then
        seen+="$id "
        xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" || true
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  fail "no window \"$1\" appeared"
}
gone() {
  for _ in $(seq 1 300); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window $1 did not close"
}

# Started as a file manager starts it: its own session, no terminal.
setsid "$work/in/report.run" </dev/null >"$work/out" 2>"$work/err" &
program=$!
caption="report.run -Self Unlock"

w=$(next_window "$caption")
xdotool type --delay 30 "wrong"
xdotool key Return
gone "$w"
w=$(next_window "Select a Directory:")
xdotool key Return
gone "$w"
w=$(next_window "$caption") # "Password Error!"
xdotool key Return
gone "$w"
[[ -z "$(ls "$work/in" | grep -v '^report.run$')" ]] || fail "a wrong password wrote something"
w=$(next_window "$caption") # asked again; the folder stays chosen
xdotool type --delay 30 "hunter2"
xdotool key Return
gone "$w"
w=$(next_window "$caption") # the result
[[ -f "$work/in/report.doc" ]] || fail "the result was shown before the file was restored"
xdotool key Return
wait "$program" || fail "the program ended with $?: $(cat "$work/err")"
cmp "$work/source.doc" "$work/in/report.doc" || fail "other bytes were restored"
grep -q "Restored $work/in/report.doc" "$work/out" || fail "no \"Restored\" line: $(cat "$work/out")"
echo "ok: restored through zenity"
