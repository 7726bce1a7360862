#!/usr/bin/env bash
# Runs pcmanfm_menu.py: PCManFM and Kelvora on an X server of their own
# (Xvfb, openbox) and a D-Bus session of their own, whose accessibility bus
# lets the test find PCManFM's menu items by name. PCManFM reads the
# FileManager-Actions files from a data folder of the test ($XDG_DATA_HOME),
# and finds the program under test as "kelvora" on its PATH, as the
# installed package would have it.
#
# Usage: run-pcmanfm-menu-test.sh KELVORA SOURCE_DIR
# $KELVORA_SHOTS_DIR, when set, receives a screenshot of the menu.
set -euo pipefail

program=$(realpath "$1")
source_dir=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3)
for tool in Xvfb openbox xdotool pcmanfm dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi (scripts/setup.sh installs it)" >&2; exit 1; }
compgen -G "/usr/lib/*/libfm/modules/gtk-menu-actions.so" >/dev/null ||
  { echo "missing libfm-modules, without which PCManFM shows no actions (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-pcmanfm-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$work/home" "$work/config" "$work/bin" "$work/share/file-manager/actions" "$work/files" "$work/kelvora"
mkdir -m 700 "$work/runtime"
for item in lock self-unlock crush unlock; do
  cp "$source_dir/app/desktop/file-manager/fma-$item.desktop" \
    "$work/share/file-manager/actions/io.github.kelvora.Kelvora.$item.desktop"
done
ln -s "$program" "$work/bin/kelvora"
# The items' icon, as the package installs it.
mkdir -p "$work/share/icons/hicolor/scalable/apps"
icon=$source_dir/app/resources/logo.svg
[[ -f $icon ]] || icon=$source_dir/app/resources/icons/lock.svg
cp "$icon" "$work/share/icons/hicolor/scalable/apps/io.github.kelvora.Kelvora.svg"

# Xvfb picks a free display and writes its number once it accepts
# connections; it must not reset when the accessibility bus launcher leaves.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for ((i = 0; i < 300; i++)); do
  [[ -s $work/display ]] && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb did not start within 30 s"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)

unset QT_QPA_PLATFORM WAYLAND_DISPLAY SESSION_MANAGER
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share" \
  XDG_RUNTIME_DIR="$work/runtime" KELVORA_HOME="$work/kelvora" PATH="$work/bin:$PATH" \
  GTK_MODULES=gail:atk-bridge QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
dbus-run-session -- "$python" "$here/pcmanfm_menu.py" "$work/files"
