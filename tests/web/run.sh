#!/usr/bin/env bash
# The browser tests: the web build's page in headless Chromium against the native program.
# Expects the site built by `bash tools/web.sh --build-only` and the native Release build that
# tools/web.sh makes beside it; installs the test's npm packages when they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
here="$top/tests/web"
site="$top/build/web/site"
native="$top/build/release/src/host/harpsbells"
for needed in "$site/index.html" "$site/harpsbells_web.wasm" "$native"; do
  [ -e "$needed" ] || { echo "missing $needed: run bash tools/web.sh --build-only" >&2; exit 1; }
done

source "$here/site_server.sh"

echo "== the native headless tour"
mkdir -p "$scratch/native" "$scratch/config"
(cd "$scratch" && XDG_CONFIG_HOME="$scratch/config" "$native" --headless \
  --keys "$top/data/tour.keys" --shots "$scratch/native" --wav "$scratch/native.wav" >/dev/null)

# The site as built, with the key scripts beside the page.
cp -r "$site" "$scratch/site"
cp "$top/data/tour.keys" "$scratch/site/"
# Configure: item N of the device menu, 16000 Hz, saved only for the last; then Start.
mkdir -p "$scratch/devices"
for item in $(seq 0 13); do
  answer=n
  [ "$item" -eq 13 ] && answer=y  # the last choice is saved for the revisit
  script="$scratch/site/device-$item.keys"
  {
    echo "1 Down Enter"
    [ "$item" -gt 0 ] && echo "1.5$(for _ in $(seq 1 "$item"); do printf ' Down'; done)"
    printf '2 Enter\n2.5 Down Down Down Down Enter\n3 shot chosen\n3.5 %s\n4 Enter\n' "$answer"
  } > "$script"
  # The same choice natively, for the page's sound to equal.
  (cd "$scratch/devices" && XDG_CONFIG_HOME="$scratch/config-$item" "$native" --headless \
    --keys "$script" --until 12 --wav "$scratch/devices/device-$item.wav" --shots . >/dev/null)
done
printf '0.5 Enter\n' > "$scratch/site/revisit.keys"
# The keys a link to song 3 on "AdLib FM" at 16000 Hz stands for, pressed natively.
printf '0 Down Enter Down Enter Down Down Down Down Enter n Enter Up Up Enter\n' > "$scratch/link.keys"
(cd "$scratch" && XDG_CONFIG_HOME="$scratch/config-link" "$native" --headless \
  --keys "$scratch/link.keys" --until 14 --wav "$scratch/link.wav" >/dev/null)

if [ ! -d "$here/node_modules/puppeteer-core" ] || [ ! -d "$here/node_modules/pngjs" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi

serve_site "$scratch/site"

status=0
echo "== the page's tour against the native one"
node "$here/tour_test.mjs" "${site_url}?keys=tour.keys&capture=20" \
  "$scratch/native" "$scratch/native.wav" 20 || status=1
echo "== keys typed into the page"
node "$here/keyboard_test.mjs" "$site_url" "$top/tests/data/shots/devices.png" ||
  status=1
echo "== a phone's touch screen"
node "$here/touch_test.mjs" "$site_url" "$scratch/native" || status=1
echo "== the visitor's own disk"
mkdir -p "$scratch/disks"
node "$here/disk_test.mjs" "$site_url" "$scratch/disks" || status=1
echo "== the menu by touch and by name"
node "$here/menu_test.mjs" "$site_url" || status=1
echo "== links to share"
node "$here/link_test.mjs" "$site_url" "$scratch/link.wav" || status=1
echo "== your own modules"
mkdir -p "$scratch/modules"
node "$here/modules_test.mjs" "$site_url" "$native" "$scratch/modules" "$top/../shared/corpus" ||
  status=1
echo "== links to a module"
mkdir -p "$scratch/module-links"
node "$here/module_link_test.mjs" "$site_url" "$scratch/site" "$native" "$scratch/module-links" ||
  status=1
echo "== the page's shared queues"
node "$here/shared_queues_test.mjs" "$top/src/host/web/page" || status=1
echo "== isolation from other sites"
node "$here/isolation_test.mjs" "$scratch/site" || status=1
echo "== every device in the page"
node "$here/devices_test.mjs" "$site_url" "$scratch/devices" || status=1
exit $status
