#!/usr/bin/env bash
# Checks a built Debian package and the desktop data in it with the
# checkers of Debian and freedesktop.org: desktop-file-validate for the
# desktop entry, appstreamcli for the AppStream data (without the network),
# lintian for the package (it fails on errors and lists the warnings).
#   scripts/check-package.sh kelvora_VERSION_amd64.deb
set -euo pipefail
deb=$(realpath "$1")

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"

desktop-file-validate "$contents"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
lintian --fail-on error --display-info "$deb"
echo "check-package.sh: $(basename "$deb") passes desktop-file-validate, appstreamcli and lintian"
