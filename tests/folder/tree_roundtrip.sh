#!/usr/bin/env bash
# A tree of 20,000 files (nested, empty folders, links within and out of
# it, names that are not UTF-8, a 1 GiB sparse file, mixed modes) locked
# and unlocked back identically for Encryption 1 and 2 at every compression
# level, and through a self-unlocking program of each; compared by diff -r
# and by modes, times and link targets. The Windows program's restore of
# the same tree is tests/windows/folder_restore.sh.
#
# FILES=N makes a tree of N files instead of 20,000. The work goes to a
# tmpfs when there is one (/dev/shm, or TREE_TMPDIR): deleting 20,000 files
# on an ext4 disk mounted with "discard" alone takes longer than the rest.
set -euo pipefail
: "${KELVORA_CLI:?}"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
source "$(dirname "$0")/tree_common.sh"

base=${TREE_TMPDIR:-}
if [[ -z "$base" && -d /dev/shm && -w /dev/shm ]] && (($(df -Pk /dev/shm | awk 'NR==2 {print $4}') > 2 * 1024 * 1024)); then
  base=/dev/shm
fi
work=$(mktemp -d "${base:-${TMPDIR:-/tmp}}/kelvora-tree.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
export KELVORA_HOME="$work/home"
mkdir -p "$KELVORA_HOME" "$work/box" "$work/outside"
cd "$work/box"
printf 'tree-test-pw\n' >"$work/pw"

started=$SECONDS
make_tree Docs "${FILES:-20000}"
echo "made the tree: $(find Docs | wc -l) items in $((SECONDS - started)) s"

for e in 1 2; do
  for c in 0 1 2 3; do
    "$KELVORA_CLI" lock --folders --encryption "$e" --compression "$c" --password-file "$work/pw" Docs ||
      fail "lock --folders e$e c$c"
    mkdir restored
    mv Docs.kvr restored/
    "$KELVORA_CLI" unlock --password-file "$work/pw" restored/Docs.kvr || fail "unlock e$e c$c"
    same_tree Docs restored/Docs $([[ $c == 2 ]] && echo diff)
    [[ -z "$(find restored -name '.kelvora-*')" ]] || fail "e$e c$c left a staging folder"
    chmod -R u+rwx restored && rm -rf restored
    echo "e$e c$c: the same tree back ($((SECONDS - started)) s)"
  done
  "$KELVORA_CLI" self-unlock --folders --encryption "$e" --compression 2 --password-file "$work/pw" Docs ||
    fail "self-unlock --folders e$e"
  mkdir target
  ./Docs.run --to target --password-file "$work/pw" >/dev/null || fail "Docs.run e$e"
  same_tree Docs target/Docs
  chmod -R u+rwx target && rm -rf target Docs.run
  echo "e$e .run: the same tree back ($((SECONDS - started)) s)"
done
echo "ok: ${FILES:-20000} files round trip in every format and through .run, in $((SECONDS - started)) s"
