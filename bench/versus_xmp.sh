#!/usr/bin/env bash
# The whole emulated PC's render against xmp's command line, side by side in one run: one song
# rendered once to a 48 kHz WAV by each, best of N runs in CPU seconds (user + system), shown
# as seconds of audio per CPU second. harpsbells renders through "DAC-Mono", "DMA-SB-Mono",
# "Speaker" and "AdLib" at 20000 Hz; the ratios asked of the render are printed below.
#
# Usage: bench/versus_xmp.sh [BUILD_DIR] [MODULE] [RUNS]
#   BUILD_DIR  holds src/host/harpsbells (default: build/bench), best an optimised build
#   MODULE     the song (default: the corpus's chn68/CREWCOMM.MOD, 8 channels, 204 s)
#   RUNS       runs of each command, the fastest counting (default: 5)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/bench}
source "$top/bench/corpus_modules.sh"
module=${2:-$corpus/chn68/CREWCOMM.MOD}
runs=${3:-5}
binary=$build/src/host/harpsbells
[ -x "$binary" ] || { echo "no harpsbells at $binary (build it first)" >&2; exit 1; }
[ -f "$module" ] || { echo "no module at $module" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$module" "$scratch/song.mod"

# Prints "audio_seconds best_cpu_seconds" for a command writing $wav, run $runs times.
best_of() {
  local wav=$1
  shift
  local best=""
  for _ in $(seq "$runs"); do
    rm -f "$wav"
    /usr/bin/time -f "%U %S" -o "$scratch/time" "$@" >/dev/null 2>&1
    read -r user sys <"$scratch/time"
    best=$(awk -v b="$best" -v c="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
      'BEGIN { print (b == "" || c < b) ? c : b }')
  done
  local bytes
  bytes=$(stat -c %s "$wav")
  awk -v b="$bytes" -v c="$best" 'BEGIN { printf "%.2f %.3f\n", (b - 44) / 192000, c }'
}

speed() { awk -v a="$1" -v c="$2" 'BEGIN { if (c > 0) printf "%.1f", a / c; else print "inf" }'; }

printf "%s, best of %s, audio seconds per CPU second\n" "$(basename "$module")" "$runs"
printf "%-22s %9s %9s %10s\n" "command" "audio s" "CPU s" "speed"
declare -A figure
for device in DAC-Mono DMA-SB-Mono Speaker AdLib; do
  read -r audio cpu < <(best_of "$scratch/out.wav" "$binary" render "$scratch/song.mod" \
    --device "$device" --rate 20000 -o "$scratch/out.wav")
  figure[$device]=$(speed "$audio" "$cpu")
  printf "%-22s %9s %9s %10s\n" "harpsbells $device" "$audio" "$cpu" "${figure[$device]}"
done
if command -v xmp >/dev/null; then
  read -r audio cpu < <(best_of "$scratch/xmp.wav" xmp --quiet --nocmd -f 48000 \
    -o "$scratch/xmp.wav" "$scratch/song.mod")
  figure[xmp]=$(speed "$audio" "$cpu")
  printf "%-22s %9s %9s %10s\n" "xmp" "$audio" "$cpu" "${figure[xmp]}"
  awk -v d="${figure[DAC-Mono]}" -v x="${figure[xmp]}" \
    'BEGIN { printf "DAC-Mono / xmp:        %.2f (asked: at least 2)\n", d / x }'
else
  echo "xmp is not installed: no side-by-side figure"
fi
awk -v s="${figure[DMA-SB-Mono]}" -v d="${figure[DAC-Mono]}" \
  'BEGIN { printf "DMA-SB-Mono / DAC-Mono: %.2f (asked: at least 2)\n", s / d }'
