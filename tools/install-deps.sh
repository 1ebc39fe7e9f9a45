#!/usr/bin/env bash
# Installs the Debian packages that are missing. With --run, only what building and running the
# program needs; without an option, also what the tests, the benchmarks and the desktop files'
# checks need; with --web, also what the browser build needs: emscripten and a browser for its
# test.
set -euo pipefail
web=0
tests=1
case "${1:-}" in
  --run) tests=0 ;;
  --web) web=1 ;;
esac
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libadplug-dev libsndfile1-dev libpng-dev
  libimagequant-dev libcli11-dev
  libebur128-dev  # the reference the loudness and true-peak meters are checked against
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev  # video files (--video)
  libsystemd-dev  # sd-bus: the player's MPRIS service on the session bus
  console-data)  # the fonts of the text screen and of the default disk's pictures
if [ $tests -eq 1 ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev
    openmpt123 xmp time  # for bench/render_speed.sh and bench/versus_xmp.sh, which time peer players
    ffmpeg  # ffprobe and ffmpeg read the videos back in the video tests
    xvfb xdotool x11-apps x11-utils libx11-dev  # for the live window tests on a virtual display
    openbox  # a window manager for the full-screen test
    man-db bsdextrautils desktop-file-utils appstream  # the man page rendered, the desktop files
    dbus dbus-daemon playerctl  # the player's MPRIS test on a private session bus
    parallel)  # the render --shard test through GNU parallel
fi
if [ $web -eq 1 ]; then
  packages+=(emscripten chromium python3
    brotli)  # the site's precompressed files
  # Another repository's nodejs may stand in for Debian's and bring its own npm.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
