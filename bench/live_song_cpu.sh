#!/usr/bin/env bash
# Host CPU of the live disk while a song plays in its window: the build's default disk with a
# saved configuration for each device, started with Enter at the intro, on into the menu with
# the configured song playing; a window on Xvfb, SDL's "disk" audio driver writing to /dev/null
# at the card's pace. Prints the process's CPU time over wall time, in percent of one core, for
# each of RUNS runs, and the lowest.
#
# Usage: bench/live_song_cpu.sh [BUILD_DIR] [SECONDS] [RUNS] [RATE_HZ] [DEVICE...]
#   BUILD_DIR  holds src/host/harpsbells and the default disk (default: build/bench)
#   SECONDS    how long each run is watched once the song plays (default: 30)
#   RUNS       runs per device (default: 3)
#   RATE_HZ    the configured mixing rate (default: 20000)
#   DEVICE     devices to measure (default: DAC-Mono AdLib Speaker DMA-SB-Mono)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
watch_seconds=${2:-30}
runs=${3:-3}
rate_hz=${4:-20000}
shift $(($# < 4 ? $# : 4))
devices=("$@")
[ ${#devices[@]} -gt 0 ] || devices=(DAC-Mono AdLib Speaker DMA-SB-Mono)
binary=$build/src/host/harpsbells
disk_file="$build/src/share/harpsbells/songs.h&b"
[ -x "$binary" ] || { echo "no harpsbells at $binary (build it first)" >&2; exit 1; }
[ -f "$disk_file" ] || { echo "no default disk at $disk_file (build default_disk)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 1; }

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

display=":$((100 + $$ % 100))"
Xvfb "$display" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The configuration file: the rate in kHz as one byte, then the device's name.
write_config() {
  local kilohertz=$((rate_hz / 1000))
  printf "\\x$(printf %02x "$kilohertz")%s" "$1" > "$2/CONFIG.H&B"
}

measure() {
  local device=$1 dir=$scratch/run
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$disk_file" "$dir/SONGS.H&B"
  write_config "$device" "$dir"
  (cd "$dir" && DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    exec "$binary" --dir . >/dev/null 2>"$dir/live.err") &
  local disk=$!
  pids+=($disk)
  local window=""
  for _ in $(seq 50); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name 'Harps & Bells' 2>/dev/null |
      head -1) || true
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "no window: $(cat "$dir/live.err")" >&2; exit 1; }
  sleep 1
  DISPLAY=$display xdotool key --window "$window" Return
  sleep 20  # the title sequence, then the menu with the song playing
  [ -e "/proc/$disk/stat" ] || { echo "the live disk ended: $(cat "$dir/live.err")" >&2; exit 1; }
  local before after
  before=$(cpu_ticks "$disk")
  sleep "$watch_seconds"
  after=$(cpu_ticks "$disk")
  kill "$disk" 2>/dev/null || true
  wait "$disk" 2>/dev/null || true
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$watch_seconds" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

for device in "${devices[@]}"; do
  figures=()
  for ((i = 0; i < runs; i++)); do
    figures+=("$(measure "$device")")
  done
  printf '%s\n' "${figures[@]}" | sort -g | awk -v d="$device" -v r="$rate_hz" -v s="$watch_seconds" '
    { v[NR] = $1 }
    END { list = v[1]; for (i = 2; i <= NR; i++) list = list ", " v[i]
          printf "live, song playing, %s at %d Hz: lowest %.2f%% of one core (runs of %d s: %s)\n",
                 d, r, v[1], s, list }'
done
