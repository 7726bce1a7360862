# Sourced by the test scripts that drive real windows: starts a headless X
# server on a display number no other server uses (Xvfb picks it and says
# which) with openbox as window manager, and exports DISPLAY. Needs $work (a
# scratch folder) and a fail function; sets $xvfb and $wm, the two process
# ids the caller's cleanup kills.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break || sleep 0.1; done
  [[ -s "$work/display" ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
  for _ in $(seq 1 100); do xdotool getmouselocation >/dev/null 2>&1 && break || sleep 0.1; done
  openbox >/dev/null 2>&1 &
  wm=$!
}
