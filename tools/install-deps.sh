#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libadplug-dev libsndfile1-dev libpng-dev
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev console-data
  openmpt123 time  # for bench/render_speed.sh, which times a peer player
  xvfb xdotool x11-apps x11-utils libx11-dev)  # for the live window test on a virtual display
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
