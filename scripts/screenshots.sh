#!/usr/bin/env bash
# Takes screenshots of the desktop program's windows in one language, to
# look at its layout (cut or overlapping text) after a translation changed:
#
#   scripts/screenshots.sh LANGUAGE OUTPUT_DIR [KELVORA]
#
# LANGUAGE is a locale name such as de_DE or zh_CN. The program runs on an
# X server of its own (Xvfb, openbox) with a scratch Kelvora home; the main
# window, the lock's password box and the options are shot as
# OUTPUT_DIR/<window>-LANGUAGE.png. Chinese needs fonts-noto-cjk
# (scripts/setup.sh installs it).
set -euo pipefail
language=$1
out=$(realpath -m "$2")
program=$(realpath "${3:-build/dev/app/kelvora}")
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-shots-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "screenshots.sh: $*" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for ((i = 0; i < 300; i++)); do [[ -s $work/display ]] && break || sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)

mkdir -p "$work/home" "$work/files"
mkdir -m 700 "$work/runtime"
for name in report.odt holiday.jpg notes.txt; do head -c 20000 /dev/urandom >"$work/files/$name"; done
unset QT_QPA_PLATFORM
export KELVORA_HOME=$work/home XDG_RUNTIME_DIR=$work/runtime LANGUAGE=$language LANG=$language.UTF-8 LC_ALL=

# Waits until the program shows `count` windows (its main window and the
# dialogs over it), then lets them paint.
windows() {
  for ((i = 0; i < 300; i++)); do
    shown=$(xdotool search --onlyvisible --pid "$kelvora" 2>/dev/null | wc -l || true)
    ((shown == $1)) && { sleep 0.5; return 0; }
    sleep 0.1
  done
  fail "the program does not show $1 windows"
}
shot() {
  import -window root "$out/$1-$language.png"
  echo "$out/$1-$language.png"
}
key() {
  xdotool key --window "$(xdotool getactivewindow)" "$@"
}

# Started as the file manager's "Lock with Kelvora": the main window and the
# password box over it.
"$program" --lock "$work/files/notes.txt" >/dev/null 2>&1 &
kelvora=$!
pids+=("$kelvora")
windows 2
sleep 1.5 # the program's first paint after its start
shot lock-dialog
key Escape
windows 1
shot main-window
key ctrl+comma
windows 2
shot options
key Escape
windows 1
# The key box's first start asks for its new password.
key ctrl+k
windows 2
shot keybox-password
key Escape
