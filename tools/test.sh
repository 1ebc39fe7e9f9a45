#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in an optimised build and under
# AddressSanitizer and UndefinedBehaviorSanitizer; then builds the browser version and tests it
# in headless Chromium against the native program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-deps.sh"
jobs=$(nproc)
for variant in release sanitize; do
  build="$top/build/test-$variant"
  if [ "$variant" = sanitize ]; then
    flags=(-DCMAKE_BUILD_TYPE=Debug -DHB_SANITIZE=ON -DHB_BUILD_BENCHMARKS=OFF)
  else
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  fi
  echo "== $variant build"
  cmake -S "$top" -B "$build" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "== $variant tests"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
done
# The browser build and its tests in headless Chromium (installs emscripten and the browser).
echo "== web build"
bash "$top/tools/web.sh" --build-only
echo "== browser tests"
bash "$top/tests/web/run.sh"
