#!/usr/bin/env bash
# The Windows program's window, driven as a person uses it, under Wine on a
# headless X server: type the password, set the folder, press "Unlock", read
# the result, close the window; the restored bytes must be the source's. The
# same for a Kelvora 2 program with a password longer than V1.1's 16
# characters, and Cancel during a Kelvora 2 key derivation: it stops at
# once, makes no folder, and the window then closes and the program ends
# while the derivation it walked away from would still be running.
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

# Starts the program under Wine and waits for its form; sets $program (the
# process) and $window (the form's X window).
open_form() { # program file
  "$WINE" "$1" >/dev/null 2>&1 &
  program=$!
  caption="$1 -Self Unlock"
  # Wine may replace the X window of a new form while it maps it: take the one
  # that stays and can be activated.
  local activated=
  for _ in $(seq 1 50); do
    window=$(wait_window "$caption" | tail -1) || fail "the window \"$caption\" did not appear"
    if xdotool windowactivate --sync "$window" >/dev/null 2>&1; then
      activated=yes
      break
    fi
    sleep 0.2
  done
  [[ -n "$activated" ]] || fail "the window \"$caption\" could not be activated"
  form_size=$(size_of "$window")
}

# The password, then Tab into "Select a Directory:" (its text is selected,
# so typing replaces the program's own folder), then "Unlock".
fill_and_unlock() { # password, folder, screenshot name or ""
  xdotool type --delay 40 "$1"
  xdotool key Tab
  xdotool type --delay 20 "$(winpath "$2")"
  [[ -z "$3" ]] || shot "$3"
  # "Unlock" is centred below the rows: client point (201, 160) of the 402 x 215 form.
  xdotool mousemove --window "$window" 201 160 click 1
}

# Waits up to a minute for the result box, which has the form's caption.
wait_result() {
  for _ in $(seq 1 600); do
    [[ $(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | wc -l) -ge 2 ]] && return 0
    sleep 0.1
  done
  return 1
}

# The visible windows with the form's caption: the form, and the result box
# while it is up.
captioned() { xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null || true; }
size_of() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/^ *Geometry: //p'; }

# What the screen held when a step failed, for the log and the screenshots.
fail_with_screen() {
  shot "failed-$(date +%s)"
  for id in $(captioned); do echo "window $id: $(size_of "$id")" >&2; done
  fail "$@"
}

# Closes the result box and then the form as a user does, and the program
# must end within 30 seconds. Return goes to the box only once the box has
# the focus: on a busy machine it can appear before it takes it, and Return
# on the form would press "Unlock" again. The box is told from the form by its
# size, since Wine may replace either one's X window meanwhile.
close_form() {
  local box= id
  for _ in $(seq 1 100); do
    for id in $(captioned); do
      [[ "$(size_of "$id")" != "$form_size" ]] && box=$id
    done
    [[ -n "$box" ]] && xdotool windowactivate --sync "$box" >/dev/null 2>&1 &&
      [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$box" ]] && break
    box=
    sleep 0.2
  done
  [[ -n "$box" ]] || fail_with_screen "the result box could not be given the focus"
  xdotool key Return
  for _ in $(seq 1 300); do (($(captioned | wc -l) < 2)) && break; sleep 0.1; done
  (($(captioned | wc -l) < 2)) || fail_with_screen "Return did not close the result box"
  for _ in $(seq 1 50); do
    window=$(captioned | tail -1)
    [[ -n "$window" ]] && xdotool windowactivate --sync "$window" >/dev/null 2>&1 && break
    sleep 0.2
  done
  xdotool key alt+F4
  for _ in $(seq 1 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail_with_screen "the window did not close"
  wait "$program"
}

open_form report.exe
fill_and_unlock "pa55 word" "$work/restored/here" self-unlock-window
wait_result || fail "no result was shown"
[[ -f restored/here/report.doc ]] || fail "nothing was restored into the folder typed"
shot self-unlock-result
cmp plan.doc restored/here/report.doc || fail "the window restored other bytes"
close_form || fail "the program ended with exit code $? after a restore"

# Kelvora 2, with a password V1.1 would not take (more than 16 characters).
long="a pass phrase of thirty-two char"
printf '%s\n' "$long" >long
"$KELVORA_CLI" self-unlock --for windows --encryption 2 --compression 2 --password-file long plan.doc >/dev/null
mv plan.exe strong.exe
open_form strong.exe
fill_and_unlock "$long" "$work/restored/strong" ""
wait_result || fail "no result was shown for the Kelvora 2 program"
shot self-unlock-strong-result
cmp plan.doc restored/strong/strong.doc || fail "the window restored other bytes from the Kelvora 2 program"
close_form || fail "the Kelvora 2 program ended with exit code $? after a restore"

# Cancel during the key derivation. The header asks for 64 passes over
# 512 MiB, which takes libgcrypt about a minute; its CRCs are made right, so
# the program takes it as it would a real one.
cp strong.exe slow.exe
python3 - slow.exe <<'PY'
import struct, sys, zlib
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
body_size = struct.unpack_from("<Q", data, len(data) - 8)[0]
start = len(data) - 16 - body_size
struct.pack_into("<II", data, start + 12, 512 * 1024, 64)
struct.pack_into("<I", data, start + 76, zlib.crc32(bytes(data[start:start + 76])))
struct.pack_into("<I", data, start + 108, zlib.crc32(bytes(data[start:start + 108])))
open(path, "wb").write(data)
PY
open_form slow.exe
fill_and_unlock "$long" "$work/restored/never" ""
sleep 2
# "Cancel" on the progress window, which covers the middle of the form: client
# point (201, 139).
xdotool mousemove --window "$window" 201 139 click 1
started=$SECONDS
wait_result || fail "Cancel did not end the key derivation"
((SECONDS - started < 20)) || fail "Cancel took $((SECONDS - started)) s to end the key derivation"
shot self-unlock-cancelled
[[ ! -e restored/never ]] || fail "a cancelled key derivation made the folder"
started=$SECONDS
close_form || true # no restore ran: the program ends with 1
((SECONDS - started < 20)) || fail "the program took $((SECONDS - started)) s to end after Cancel"
echo "ok: restored through the window (V1.1 and Kelvora 2), Cancel ends a key derivation; screenshots in $SCREENSHOT_DIR"
