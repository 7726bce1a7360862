#!/usr/bin/env bash
# Checks a built Debian package and the desktop data in it with the
# checkers of Debian and freedesktop.org: desktop-file-validate for the
# desktop entry and Thunar's "Send To" entries, check-file-manager-actions.py
# for the other file managers' menu items, appstreamcli for the AppStream
# data (without the network), lintian for the package (it fails on errors and
# lists the warnings).
#   scripts/check-package.sh kelvora_VERSION_amd64.deb
set -euo pipefail
deb=$(realpath "$1")

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"

desktop-file-validate "$contents"/usr/share/applications/*.desktop
# The file managers' menu items: Thunar's are desktop entries; the other
# formats are read as their file managers read them.
desktop-file-validate "$contents"/usr/share/Thunar/sendto/*.desktop
python3 "$(dirname "$0")/check-file-manager-actions.py" "$contents"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
lintian --fail-on error --display-info "$deb"
echo "check-package.sh: $(basename "$deb") passes desktop-file-validate, the menu item check, appstreamcli and lintian"
