#!/usr/bin/env bash
# Runs walk_windows.py against the desktop program the way an assistive
# technology meets it: an X server of its own (Xvfb), a D-Bus session of its
# own whose accessibility bus (at-spi-bus-launcher, from at-spi2-core) is
# started on demand, and Qt's AT-SPI bridge switched on. A temporary Kelvora
# home, runtime folder and a folder of two files keep it off everything else.
#
# Usage: run-accessibility-test.sh KELVORA
set -euo pipefail

program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# Debian's python3-pyatspi belongs to the system's Python.
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3)
for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi (scripts/setup.sh installs it)" >&2; exit 1; }
[[ -e /usr/share/dbus-1/services/org.a11y.Bus.service ]] ||
  { echo "missing at-spi2-core (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-a11y-XXXXXX")
xvfb=
cleanup() {
  if [[ -n $xvfb ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/folder"
mkdir -m 700 "$work/runtime"
printf 'first\n' >"$work/folder/a.txt"
printf 'second\n' >"$work/folder/b.txt"
export KELVORA_HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The server picks a free display itself and writes its number once it
# accepts connections: no clash with other servers, no guessed wait. It must
# not reset when its last client leaves: the accessibility bus launcher
# connects and leaves just before the program starts.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for ((i = 0; i < 300; i++)); do
  [[ -s $work/display ]] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start within 30 s" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

dbus-run-session -- "$python" "$here/walk_windows.py" "$program" "$work/folder"
