#!/usr/bin/env bash
# Sets up, builds and starts Kelvora. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [[ -x build/release/app/kelvora ]]; then
  exec build/release/app/kelvora "$@"
fi
exec build/release/cli/kelvora-cli --help
