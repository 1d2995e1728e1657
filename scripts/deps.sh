#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, when missing.
set -euo pipefail
packages=(g++ cmake ninja-build gettext libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
          qt6-base-dev libqt6opengl6-dev qt6-serialport-dev qt6-svg-dev libgl1-mesa-dev
          qt6-translations-l10n
          xvfb xauth python3 socat clang libclang-rt-14-dev
          dpkg-dev file desktop-file-utils appstream man-db ccache
          libqt6sql6-sqlite libqt6sql6-psql postgresql poppler-utils
          g++-mingw-w64-x86-64-posix wine64 wine)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
