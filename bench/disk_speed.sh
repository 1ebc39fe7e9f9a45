#!/usr/bin/env bash
# Two measurements of the disk itself:
#  1. the host CPU of the live disk while it waits in the main menu (a window on Xvfb, SDL's
#     "disk" audio driver writing to /dev/null at the card's pace), in percent of one core;
#  2. the headless scripted configure run (intro, configure, save, start, title screen) on the
#     build's default disk, in emulated seconds per CPU second: as the tests run it (7 s, timed
#     over 20 runs), and held for 600 s (on into the menu, the configured song playing).
#
# Usage: bench/disk_speed.sh [BUILD_DIR] [LIVE_SECONDS]
#   BUILD_DIR     holds src/host/harpsbells (default: build/bench)
#   LIVE_SECONDS  how long the live disk is watched (default: 30)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
live_seconds=${2:-30}
binary=$build/src/host/harpsbells
[ -x "$binary" ] || { echo "no harpsbells at $binary (build it first)" >&2; exit 1; }
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
printf '\0' > "$scratch/SONGS.H&B"
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

if command -v Xvfb >/dev/null; then
  display=":$((100 + $$ % 100))"
  Xvfb "$display" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  (cd "$scratch" && DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    exec "$binary" --dir . >/dev/null 2>"$scratch/live.err") &
  disk=$!
  pids+=($disk)
  sleep 3  # start-up and the first picture
  [ -e "/proc/$disk/stat" ] || { echo "the live disk did not start: $(cat "$scratch/live.err")" >&2; exit 1; }
  before=$(cpu_ticks "$disk")
  sleep "$live_seconds"
  after=$(cpu_ticks "$disk")
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$live_seconds" \
    'BEGIN { printf "live, main menu: %.2f%% of one core (%d ticks in %d s)\n", 100 * t / hz / s, t, s }'
else
  echo "live, main menu: skipped (no Xvfb)"
fi

cat > "$scratch/script.txt" <<'SCRIPT'
1 Down Enter
1.5 Down Down Down Down Down Down Down Enter
3.5 Down Down Enter
4.5 y
5 Enter
SCRIPT
# The run goes on past the title only with songs and pictures: the default disk of the build.
disk_file="$build/src/share/harpsbells/songs.h&b"
[ -f "$disk_file" ] || { echo "headless configure run: skipped (no $disk_file; build default_disk)"; exit 0; }
mkdir "$scratch/headless"
cp "$disk_file" "$scratch/headless/SONGS.H&B"
for run in "7 20" "600 1"; do
  read -r until repeats <<<"$run"
  cpu=0
  for ((i = 0; i < repeats; i++)); do
    rm -f "$scratch/headless/CONFIG.H&B"
    /usr/bin/time -f "%U %S" -o "$scratch/time" "$binary" --headless --dir "$scratch/headless" \
      --keys "$scratch/script.txt" --until "$until" >/dev/null
    read -r user system < "$scratch/time"
    cpu=$(awk -v c="$cpu" -v u="$user" -v s="$system" 'BEGIN { print c + u + s }')
  done
  awk -v c="$cpu" -v e="$until" -v n="$repeats" \
    'BEGIN { if (c < 0.01) c = 0.01; printf "headless configure run to %d s (%d runs): %.2f CPU s, %.0f emulated s per CPU s\n", e, n, c, e * n / c }'
done
