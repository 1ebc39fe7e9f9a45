#!/usr/bin/env bash
# Installs what is missing, builds the browser program and the default disk, assembles the site in
# build/web/site and serves it on 127.0.0.1 (port 8080 unless --port N). With --build-only it
# stops once the site is assembled.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
port=8080
build_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=1 ;;
    --port) port=${2:?--port needs a number}; shift ;;
    --port=*) port=${1#--port=} ;;
    *) echo "usage: bash tools/web.sh [--build-only] [--port N]" >&2; exit 2 ;;
  esac
  shift
done
bash "$top/tools/install-deps.sh" --web

# The site serves the default disk, packed by the native program as tools/run.sh builds it.
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHB_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build/release" --target default_disk

emcmake cmake -S "$top" -B "$top/build/web" -G Ninja -DHB_WEB=ON -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build "$top/build/web" --target harpsbells_web

site="$top/build/web/site"
rm -rf "$site"
mkdir -p "$site"
cp "$top/build/web/src/host/web/harpsbells_web.js" "$top/build/web/src/host/web/harpsbells_web.wasm" \
  "$top/build/release/src/share/harpsbells/songs.h&b" "$site/"
page="$top/src/host/web/page"
if [ -d "$page" ]; then cp -R "$page/." "$site/"; fi
# The installed web app's icons, from the default disk's title picture.
node "$top/tools/web_icons.mjs" "$top/data/pictures/title.png" "$site" 192 512
# Each file also precompressed beside itself (.br and .gz), for a server that sends those with
# Content-Encoding (see the README).
find "$site" -type f ! -name '*.png' ! -name '*.br' ! -name '*.gz' | while read -r file; do
  gzip -9 -n -k -f "$file"
  brotli -q 11 -k -f "$file"
done
echo "Site: $site"
if [ $build_only -eq 1 ]; then exit 0; fi
echo "Serving http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 "$top/tools/serve_site.py" "$site" "$port"
