#!/usr/bin/env bash
# Creates the Wine prefix the Windows program's tests share (the first start
# of Wine is slow, so it happens once per test run).
source "$(dirname "$0")/wine_common.sh"
rm -rf "$WINEPREFIX"
mkdir -p "$WINE_DIR"
"$WINE" wineboot -i >/dev/null 2>&1 || fail "wineboot could not create $WINEPREFIX"
[[ -d "$WINEPREFIX/drive_c/windows" ]] || fail "no Windows folder in $WINEPREFIX"
# Nothing of Wine keeps running after the set-up.
"${WINESERVER:-wineserver}" -k >/dev/null 2>&1 || true
