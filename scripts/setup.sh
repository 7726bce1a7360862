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
  at-spi2-core python3-pyatspi dbus-daemon
  clang-14 clang-tidy-14 libclang-rt-14-dev libfuzzer-14-dev e2fsprogs mount
  libsodium-dev libgcrypt20-dev libzstd-dev zstd
  x11-apps
  libisal-dev pigz
  libarchive-dev libzxcvbn-dev
  libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  ccache bindfs
  pcmanfm libfm-modules
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n fonts-noto-cjk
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
  sudo=(sudo env DEBIAN_FRONTEND=noninteractive)
fi
export DEBIAN_FRONTEND=noninteractive
# An install that was cut off earlier (a killed session, a lost power supply)
# leaves dpkg half-done, and apt-get then refuses everything until it is
# finished. Finish it first; on a healthy system this does nothing.
if [[ -n "$(dpkg --audit 2>/dev/null)" ]]; then
  echo "Finishing an interrupted package installation first"
  "${sudo[@]}" dpkg --configure -a
fi
# Wait for another package manager run rather than fail at once.
apt_options=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${apt_options[@]}" update
"${sudo[@]}" apt-get "${apt_options[@]}" install -y --no-install-recommends "${missing[@]}"
