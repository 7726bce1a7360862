#!/usr/bin/env bash
# Installs what Kelvora needs to build and test from Debian's packages.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openssl gzip coreutils time clang-format
  dpkg-dev file lintian desktop-file-utils appstream debootstrap man-db bash-completion zsh fish
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  xvfb xdotool zenity openbox imagemagick
  clang-14 clang-tidy-14 libclang-rt-14-dev libfuzzer-14-dev e2fsprogs mount
  libsodium-dev libgcrypt20-dev libzstd-dev zstd
  x11-apps
  libisal-dev pigz
  libarchive-dev
  ccache bindfs
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
