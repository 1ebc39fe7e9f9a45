#!/usr/bin/env bash
# Installs what is missing, builds, and runs harpsbells with the given arguments
# (by default the music disk with the default disk built beside it: in a window when there is a
# display, else a scripted headless tour whose sound and pictures go to ./harpsbells-tour).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh" --run
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHB_BUILD_TESTS=OFF -DHB_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$top/build/release" --target harpsbells default_disk
binary="$top/build/release/src/host/harpsbells"
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  tour="$PWD/harpsbells-tour"
  mkdir -p "$tour"
  echo "No display: a headless tour of the disk (intro, start, three song changes, the hidden screen, quit)."
  status=0
  "$binary" --headless --keys "$top/data/tour.keys" --wav "$tour/tour.wav" --shots "$tour" >"$tour/screen.txt" || status=$?
  echo "Sound: $tour/tour.wav"
  echo "Pictures: $tour/*.png (text screen: $tour/screen.txt)"
  exit $status
fi
exec "$binary" "$@"
