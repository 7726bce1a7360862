#!/usr/bin/env bash
# Creates the Wine prefix the Windows program's tests share (the first start
# of Wine is slow, so it happens once per test run).
source "$(dirname "$0")/wine_common.sh"
rm -rf "$WINEPREFIX"
# Wine keeps its server's socket in TMPDIR: one of the test run's own.
export TMPDIR="$WINE_DIR/tmp"
mkdir -p "$TMPDIR"
mkdir -p "$WINE_DIR"
"$WINE" wineboot -i >/dev/null 2>&1 || fail "wineboot could not create $WINEPREFIX"
[[ -d "$WINEPREFIX/drive_c/windows" ]] || fail "no Windows folder in $WINEPREFIX"
# Nothing of Wine keeps running after the set-up: wait for its services to
# end by themselves, which also ends the server, else stop them.
timeout 60 "${WINESERVER:-wineserver}" -w >/dev/null 2>&1 || "${WINESERVER:-wineserver}" -k >/dev/null 2>&1 || true
