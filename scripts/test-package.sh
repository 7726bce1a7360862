#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root, as a new user's
# machine would have it, and checks it there: the programs run, a file locks
# and unlocks, the manual pages are found, the desktop entry and the MIME type
# of ".kvr" files are registered on installation and gone after removal.
#
#   scripts/test-package.sh [kelvora_VERSION_amd64.deb]
#
# Without an argument it builds the package first (scripts/package.sh). The
# root is made by debootstrap from the Debian mirror that apt on this machine
# uses (or $KELVORA_DEBIAN_MIRROR), so it needs that mirror and root rights.
# $KELVORA_DEBOOTSTRAP_CACHE, when set, names a folder that keeps the
# downloaded packages between runs.
# It takes about ten minutes and is not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
  echo "test-package.sh: run it as root (debootstrap and chroot need it)" >&2
  exit 2
fi

deb=${1:-}
if [[ -z $deb ]]; then
  scripts/package.sh
  deb=$(ls build/release/kelvora_*_amd64.deb | tail -n 1)
fi
deb=$(realpath "$deb")

if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

# The mirror of Debian 12's main archive that apt here is set up with.
mirror=${KELVORA_DEBIAN_MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' \
  'Label: Debian' 'Codename: bookworm' 'Identifier: Packages' | head -n 1)}
if [[ -z $mirror ]]; then
  echo "test-package.sh: apt here has no Debian 12 (bookworm) source; set KELVORA_DEBIAN_MIRROR" >&2
  exit 2
fi

start=$(date +%s)
root=$(mktemp -d /var/tmp/kelvora-root-XXXXXX)
# The root folder of a system: its users other than root must enter it.
chmod 755 "$root"
cleanup() {
  umount "$root/proc" 2>/dev/null || umount -l "$root/proc" 2>/dev/null || true
  # Removed only when nothing is mounted inside any more.
  if ! grep -q "^$root/" < <(findmnt -rn -o TARGET); then
    rm -rf --one-file-system "$root"
  else
    echo "test-package.sh: left $root in place: something is still mounted inside" >&2
  fi
}
trap cleanup EXIT

echo "== debootstrap bookworm from $mirror"
# A desktop system has the MIME and desktop-entry databases; man-db finds
# manual pages.
cache=()
if [[ -n ${KELVORA_DEBOOTSTRAP_CACHE:-} ]]; then
  mkdir -p "$KELVORA_DEBOOTSTRAP_CACHE"
  cache=(--cache-dir="$(realpath "$KELVORA_DEBOOTSTRAP_CACHE")")
fi
debootstrap --variant=minbase "${cache[@]}" --include=man-db,shared-mime-info,desktop-file-utils \
  bookworm "$root" "$mirror" >"$root.log" 2>&1 || {
  tail -n 30 "$root.log" >&2
  rm -f "$root.log"
  exit 1
}
rm -f "$root.log"

mount -t proc proc "$root/proc"
# Packages pulled in with the programs' libraries may bring services; none
# may start from inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

echo "== apt-get install ./$(basename "$deb")"
in_root apt-get update -qq
in_root sh -c "cd /tmp && apt-get install -y -q ./$(basename "$deb")"

failures=0
check() {
  local what=$1
  shift
  if in_root "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what" >&2
    failures=$((failures + 1))
  fi
}

check "kelvora-cli --version" sh -c 'kelvora-cli --version | grep -qx "kelvora-cli [0-9.]*"'
check "kelvora --version (its libraries are installed)" sh -c 'kelvora --version | grep -qx "kelvora [0-9.]*"'
check "lock and unlock round trip with --password-file" sh -ec '
  work=$(mktemp -d); cd "$work"
  export KELVORA_HOME="$work/home"; mkdir "$KELVORA_HOME"
  printf "s3cret-pass\n" > ../pw-$$; head -c 100000 /usr/bin/kelvora-cli > data.bin; cp data.bin original.bin
  kelvora-cli lock --compression 2 --password-file ../pw-$$ data.bin
  rm data.bin
  kelvora-cli unlock --password-file ../pw-$$ data.kvr
  cmp data.bin original.bin
  printf "wrong\n" > ../pw-$$; rm data.bin
  set +e; kelvora-cli unlock --password-file ../pw-$$ data.kvr 2>/dev/null; code=$?; set -e
  rm -rf "$work" ../pw-$$
  test "$code" -eq 3'
check "man -w kelvora-cli" sh -c 'test "$(man -w kelvora-cli)" = /usr/share/man/man1/kelvora-cli.1.gz'
check "man -w kelvora" sh -c 'test "$(man -w kelvora)" = /usr/share/man/man1/kelvora.1.gz'
check "the manual page renders without warnings" sh -c \
  'test -z "$(LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80 man --warnings -E UTF-8 -l /usr/share/man/man1/kelvora-cli.1.gz 2>&1 >/dev/null)"'
check "the desktop entry is registered for the MIME type" \
  grep -q '^application/x-kelvora-locked=.*io.github.kelvora.Kelvora.desktop' /usr/share/applications/mimeinfo.cache
check "the desktop entry claims no other file type (not every unknown binary)" sh -c \
  'test "$(grep -c io.github.kelvora.Kelvora.desktop /usr/share/applications/mimeinfo.cache)" -eq 1'
check "the MIME type of .kvr files is registered" sh -c \
  'test -f /usr/share/mime/application/x-kelvora-locked.xml && grep -q "application/x-kelvora-locked:\*\.kvr" /usr/share/mime/globs2'
check "the AppStream data is installed" test -f /usr/share/metainfo/io.github.kelvora.Kelvora.metainfo.xml
check "the bash completion is where bash-completion loads it" bash -c \
  'source /usr/share/bash-completion/completions/kelvora-cli && complete -p kelvora-cli | grep -q _kelvora_cli'

echo "== apt-get purge kelvora"
in_root apt-get purge -y -q kelvora
check "the desktop entry is unregistered after removal" sh -c \
  '! grep -q io.github.kelvora.Kelvora /usr/share/applications/mimeinfo.cache'
check "the MIME type is unregistered after removal" sh -c \
  '! test -e /usr/share/mime/application/x-kelvora-locked.xml && ! grep -q kvr /usr/share/mime/globs2'

echo "== $(($(date +%s) - start)) s"
if ((failures > 0)); then
  echo "test-package.sh: $failures checks failed" >&2
  exit 1
fi
echo "test-package.sh: the package installs and works in a fresh Debian 12 root"
