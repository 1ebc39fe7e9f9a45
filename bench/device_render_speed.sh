#!/usr/bin/env bash
# Seconds of audio per second of CPU of harpsbells render through several devices side by side
# (default: "DAC-Mono", "SBlaster-Mono" and "DMA-SB-Stereo" at 20000 Hz on the default Sound
# Blaster 16), on the same modules as render_speed.sh.
#
# Usage: bench/device_render_speed.sh [BUILD_DIR] [SECONDS] [DEVICE...]
#   BUILD_DIR  holds src/host/harpsbells (default: build/bench), best an optimised build
#   SECONDS    length rendered per module (default: 120)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/bench}
seconds=${2:-120}
shift $(($# < 2 ? $# : 2))
devices=("$@")
[ ${#devices[@]} -gt 0 ] || devices=(DAC-Mono SBlaster-Mono DMA-SB-Stereo)
binary=$build/src/host/harpsbells
source "$top/bench/corpus_modules.sh"
[ -x "$binary" ] || { echo "no harpsbells at $binary (build it first)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

printf "%-24s" "module"
for device in "${devices[@]}"; do printf " %18s" "$device"; done
printf "\n"
for module in "${modules[@]}"; do
  src="$corpus/$module"
  [ -f "$src" ] || { echo "skipping $module (not in the corpus)" >&2; continue; }
  cp "$src" "$scratch/song.mod"
  printf "%-24s" "$(basename "$module")"
  for i in "${!devices[@]}"; do
    /usr/bin/time -f "%U %S" -o "$scratch/time" "$binary" render "$scratch/song.mod" \
      --device "${devices[$i]}" --rate 20000 --seconds "$seconds" -o "$scratch/out.wav" >/dev/null
    bytes=$(stat -c %s "$scratch/out.wav")
    read -r user sys <"$scratch/time"
    audio=$(awk -v b="$bytes" 'BEGIN { printf "%.2f", (b - 44) / 192000 }')
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    echo "$i $audio $cpu" >>"$scratch/sums"
    awk -v a="$audio" -v c="$cpu" 'BEGIN { if (c > 0) printf " %18.1f", a / c; else printf " %18s", "inf" }'
  done
  printf "\n"
done
printf "%-24s" "all (audio s / CPU s)"
for i in "${!devices[@]}"; do
  awk -v d="$i" '$1 == d { a += $2; c += $3 } END { printf " %18.1f", (c > 0 ? a / c : 0) }' "$scratch/sums"
done
printf "\n"
