#!/usr/bin/env bash
# Builds the Debian package from the optimised build and checks it:
#   build/release/kelvora_VERSION_amd64.deb
# Install it with: sudo apt-get install ./build/release/kelvora_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# Stale packages of an older version would be checked too.
rm -f build/release/kelvora_*.deb
cmake --build --preset release --target package
scripts/check-package.sh build/release/kelvora_*.deb
