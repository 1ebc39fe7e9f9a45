#!/usr/bin/env bash
# The web build beside the native program on the same run: the disk started and left playing
# its first song on the menu, in emulated seconds per second; then the page's CPU while a song
# plays on the menu. Page weight from the built site.
#
# Usage: bench/web_speed.sh [SECONDS] [WATCH_SECONDS]   (after bash tools/web.sh --build-only)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
watch=${2:-30}
site="$top/build/web/site"
native="$top/build/release/src/host/harpsbells"
scratch=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

printf '0.5 Enter\n' > "$scratch/start.keys"
/usr/bin/time -f "%e %U %S" -o "$scratch/time" env XDG_CONFIG_HOME="$scratch/config" \
  "$native" --headless --keys "$scratch/start.keys" --until "$seconds" >/dev/null
read -r wall user system < "$scratch/time"
awk -v w="$wall" -v u="$user" -v s="$system" -v e="$seconds" 'BEGIN {
  printf "native, headless, menu song: %d emulated s in %.2f s (%.2f CPU s), %.0f emulated s per CPU s\n",
    e, w, u + s, e / (u + s) }'

cp -r "$site" "$scratch/site"
cp "$scratch/start.keys" "$scratch/site/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$scratch/site" "$port" >/dev/null 2>&1 &
server=$!
sleep 1
node "$top/bench/web_speed.mjs" "http://127.0.0.1:$port/" "$seconds" "$watch"
echo "page weight:"
(cd "$site" && ls -l --block-size=1 | awk 'NR > 1 { printf "  %-22s %9d bytes\n", $9" "$10, $5; total += $5 }
  END { printf "  %-22s %9d bytes\n", "total", total }')
