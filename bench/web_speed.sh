#!/usr/bin/env bash
# The web build beside the native program on the same run: the disk started and left playing
# its first song on the menu, in emulated seconds per second; then the page's CPU while a song
# plays on the menu. Page weight from the built site.
#
# With MODULE, also the page's CPU while the module player plays that module.
#
# Usage: bench/web_speed.sh [SECONDS] [WATCH_SECONDS] [MODULE]
#        (after bash tools/web.sh --build-only)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
watch=${2:-30}
module=${3:-}
site="$top/build/web/site"
native="$top/build/release/src/host/harpsbells"
source "$top/tests/web/site_server.sh"

printf '0.5 Enter\n' > "$scratch/start.keys"
/usr/bin/time -f "%e %U %S" -o "$scratch/time" env XDG_CONFIG_HOME="$scratch/config" \
  "$native" --headless --keys "$scratch/start.keys" --until "$seconds" >/dev/null
read -r wall user system < "$scratch/time"
awk -v w="$wall" -v u="$user" -v s="$system" -v e="$seconds" 'BEGIN {
  printf "native, headless, menu song: %d emulated s in %.2f s (%.2f CPU s), %.0f emulated s per CPU s\n",
    e, w, u + s, e / (u + s) }'

cp -r "$site" "$scratch/site"
cp "$scratch/start.keys" "$scratch/site/"
module_name=
if [ -n "$module" ]; then
  module_name=$(basename "$module")
  cp "$module" "$scratch/site/$module_name"
fi
[ -d "$top/tests/web/node_modules/puppeteer-core" ] || (cd "$top/tests/web" && npm ci --no-audit --no-fund)
serve_site "$scratch/site"
node "$top/bench/web_speed.mjs" "$site_url" "$seconds" "$watch" ${module_name:+"$module_name"}
node "$top/bench/web_first_start.mjs" "$site_url"
echo "page weight (as stored, and sent brotli-compressed where a .br is beside the file):"
(cd "$site" && for file in *; do
  case "$file" in *.br|*.gz) continue ;; esac
  sent=$file; [ -f "$file.br" ] && sent=$file.br
  printf '%s %d %d\n' "$file" "$(stat -c %s "$file")" "$(stat -c %s "$sent")"
done | awk '{ printf "  %-22s %9d bytes, %9d sent\n", $1, $2, $3; total += $2; sent += $3 }
  END { printf "  %-22s %9d bytes, %9d sent\n", "total", total, sent }')
