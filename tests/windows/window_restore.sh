#!/usr/bin/env bash
# The Windows program's window, driven as a person uses it, under Wine on a
# headless X server: type the password, set the folder, press "Unlock", read
# the result, close the window; the restored bytes must be the source's.
# Screenshots of the filled-in window and of the result land in
# $SCREENSHOT_DIR.
source "$(dirname "$0")/wine_common.sh"
: "${SCREENSHOT_DIR:?}"
new_work
cd "$work"
mkdir -p "$SCREENSHOT_DIR"

# shellcheck source=../support/xserver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"
start_x_server
cleanup() {
  kill "$wm" "$xvfb" 2>/dev/null || true
  "${WINESERVER:-wineserver}" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

printf 'pa55 word\n' >pw
{ for i in $(seq 1 5000); do echo "paragraph $i"; done; head -c 100000 /dev/urandom; } >plan.doc
"$KELVORA_CLI" self-unlock --for windows --encryption 1 --compression 2 --password-file pw plan.doc >/dev/null
mv plan.exe report.exe

# Waits up to a minute for a window with this exact title; prints the ids.
wait_window() {
  for _ in $(seq 1 600); do
    if ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null) && [[ -n "$ids" ]]; then
      echo "$ids"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
shot() { import -window root "$SCREENSHOT_DIR/$1.png"; }

"$WINE" report.exe >/dev/null 2>&1 &
program=$!
caption="report.exe -Self Unlock"
# Wine may replace the X window of a new form while it maps it: take the one
# that stays and can be activated.
activated=
for _ in $(seq 1 50); do
  window=$(wait_window "$caption" | tail -1) || fail "the window \"$caption\" did not appear"
  if xdotool windowactivate --sync "$window" >/dev/null 2>&1; then
    activated=yes
    break
  fi
  sleep 0.2
done
[[ -n "$activated" ]] || fail "the window \"$caption\" could not be activated"

# The password, then Tab into "Select a Directory:" (its text is selected,
# so typing replaces the program's own folder), then "Unlock".
xdotool type --delay 40 "pa55 word"
xdotool key Tab
xdotool type --delay 20 "$(winpath "$work/restored/here")"
shot self-unlock-window
# "Unlock" is centred below the rows: client point (201, 160) of the 402 x 215 form.
xdotool mousemove --window "$window" 201 160 click 1

# The result box has the same caption; the form is the first of the two.
for _ in $(seq 1 600); do
  [[ $(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | wc -l) -ge 2 ]] && break
  sleep 0.1
done
[[ -f restored/here/report.doc ]] || fail "nothing was restored into the folder typed"
shot self-unlock-result
cmp plan.doc restored/here/report.doc || fail "the window restored other bytes"
xdotool key Return  # closes the result box
# Close the form as a user does (the window manager's Alt+F4); its X window
# is looked up again, since Wine may have replaced it meanwhile.
for _ in $(seq 1 50); do
  window=$(wait_window "$caption" | tail -1) || break
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 && break
  sleep 0.2
done
xdotool key alt+F4
for _ in $(seq 1 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the window did not close"
wait "$program" || fail "the program ended with exit code $? after a restore"
echo "ok: restored through the window; screenshots in $SCREENSHOT_DIR"
