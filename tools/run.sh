#!/usr/bin/env bash
# Installs what is missing, builds, and runs harpsbells with the given arguments
# (by default the music disk with the default disk built beside it: in a window when there is a
# display, else headless).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHB_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build/release" --target harpsbells default_disk
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then set -- --headless; fi
exec "$top/build/release/src/host/harpsbells" "$@"
