#!/usr/bin/env bash
# Installs every Debian package that building, testing and playing the game need.
# Safe to run again: when everything is already installed it only checks.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  freeglut3-dev libglew-dev libgl-dev libglu1-mesa-dev libx11-dev libgl1-mesa-dri
  libopenal-dev libopenal-data libasound2-dev libspeexdsp-dev libmpg123-dev libsndfile1-dev
  libstb-dev libturbojpeg0-dev liblodepng-dev libpng-dev
  console-setup-linux
  lame vorbis-tools sox
  xvfb xauth xdotool x11-utils x11-apps imagemagick
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
