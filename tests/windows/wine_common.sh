# Shared by the Windows program's tests: Wine in a prefix of its own under
# the build folder (created once per test run by wine_prefix.sh), quiet, and
# helpers to make programs with kelvora-cli.
set -euo pipefail

: "${KELVORA_CLI:?}" "${WINE:?}" "${WINE_DIR:?}"
export WINEPREFIX="$WINE_DIR/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts

# One wine server for all the runs of a test: without it every run of the
# program pays for starting Wine again.
# Its output goes nowhere: a server holding the test's output open would keep
# the test runner waiting. It is stopped before the work folder goes, since
# its socket lives in TMPDIR, inside that folder.
keep_wine_server() {
  "${WINESERVER:-wineserver}" -p </dev/null >/dev/null 2>&1
  trap '"${WINESERVER:-wineserver}" -k 2>/dev/null || true; rm -rf "$work"' EXIT
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A fresh work folder and Kelvora home per test.
new_work() {
  work=$(mktemp -d "$WINE_DIR/work.XXXXXX")
  export KELVORA_HOME="$work/home" TMPDIR="$work/tmp"
  mkdir -p "$KELVORA_HOME" "$TMPDIR"
  trap 'rm -rf "$work"' EXIT
  keep_wine_server
}

# Windows' name for a Linux path (Wine maps / to Z:).
winpath() {
  printf 'Z:%s' "$1" | tr / '\\'
}
