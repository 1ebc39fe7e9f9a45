#!/usr/bin/env bash
# The whole emulated PC's render against two peer players' command lines, side by side in one
# run: each song rendered once, whole, to a 48 kHz 16-bit WAV; every command runs once per round
# (so a change in the machine's load falls on all of them alike), RUNS rounds, the fastest run
# counting, in CPU seconds (user + system), shown as seconds of audio per CPU second.
# harpsbells renders through "DAC-Mono", "DMA-SB-Mono", "Speaker" and "AdLib" at 20000 Hz: the
# 8-channel song against xmp, the 4-channel song ("DAC-Mono" only) against openmpt123. The
# ratios asked of the render are printed below.
#
# Usage: bench/versus_xmp.sh [BUILD_DIR] [MODULE] [RUNS] [FOUR_CHANNEL_MODULE]
#   BUILD_DIR  holds src/host/harpsbells (default: build/bench), best an optimised build
#   MODULE     the song against xmp (default: the corpus's chn68/CREWCOMM.MOD, 8 channels, 204 s)
#   RUNS       rounds, the fastest run of each command counting (default: 5)
#   FOUR_CHANNEL_MODULE  the song against openmpt123 (default: mk_effects/mod.sad-song)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/bench}
source "$top/bench/corpus_modules.sh"
module=${2:-$corpus/chn68/CREWCOMM.MOD}
runs=${3:-5}
four_channel=${4:-$corpus/mk_effects/mod.sad-song}
binary=$build/src/host/harpsbells
[ -x "$binary" ] || { echo "no harpsbells at $binary (build it first)" >&2; exit 1; }
[ -f "$module" ] || { echo "no module at $module" >&2; exit 1; }
[ -f "$four_channel" ] || { echo "no module at $four_channel" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$module" "$scratch/song.mod"
cp "$four_channel" "$scratch/four.mod"

# Each command by name: the WAV it writes, then its words.
names=()
declare -A wav_of command_of
add() {
  names+=("$1")
  wav_of[$1]=$2
  command_of[$1]=$3
}
for device in DAC-Mono DMA-SB-Mono Speaker AdLib; do
  add "harpsbells $device" "$scratch/$device.wav" \
    "$binary render $scratch/song.mod --device $device --rate 20000 -o $scratch/$device.wav"
done
if command -v xmp >/dev/null; then
  add "xmp" "$scratch/xmp.wav" "xmp --quiet --nocmd -f 48000 -o $scratch/xmp.wav $scratch/song.mod"
fi
add "harpsbells DAC-Mono 4ch" "$scratch/four-dac.wav" \
  "$binary render $scratch/four.mod --device DAC-Mono --rate 20000 -o $scratch/four-dac.wav"
if command -v openmpt123 >/dev/null; then
  add "openmpt123 4ch" "$scratch/four.mod.wav" \
    "openmpt123 --render --force --quiet --no-float --samplerate 48000 $scratch/four.mod"
fi

declare -A best
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    rm -f "${wav_of[$name]}"
    # shellcheck disable=SC2086 # the command's words, split on purpose (no path holds a space)
    /usr/bin/time -f "%U %S" -o "$scratch/time" ${command_of[$name]} >/dev/null 2>&1
    read -r user sys <"$scratch/time"
    best[$name]=$(awk -v b="${best[$name]:-}" -v u="$user" -v s="$sys" \
      'BEGIN { c = u + s; print (b == "" || c < b) ? c : b }')
  done
done

printf "%s (8 channels) and %s (4 channels), best of %s, audio seconds per CPU second\n" \
  "$(basename "$module")" "$(basename "$four_channel")" "$runs"
printf "%-26s %9s %9s %10s\n" "command" "audio s" "CPU s" "speed"
declare -A speed
for name in "${names[@]}"; do
  audio=$(awk -v b="$(stat -c %s "${wav_of[$name]}")" 'BEGIN { printf "%.2f", (b - 44) / 192000 }')
  speed[$name]=$(awk -v a="$audio" -v c="${best[$name]}" \
    'BEGIN { if (c > 0) printf "%.1f", a / c; else print "inf" }')
  printf "%-26s %9s %9s %10s\n" "$name" "$audio" "${best[$name]}" "${speed[$name]}"
done
ratio() {
  if [ -n "${speed[$2]:-}" ]; then
    awk -v a="${speed[$1]}" -v b="${speed[$2]}" -v l="$3" -v asked="$4" \
      'BEGIN { printf "%-28s %.2f (asked: at least %s)\n", l, a / b, asked }'
  else
    echo "$2 is not installed: no side-by-side figure"
  fi
}
ratio "harpsbells DAC-Mono" "xmp" "DAC-Mono / xmp:" 1.5
ratio "harpsbells DAC-Mono 4ch" "openmpt123 4ch" "DAC-Mono / openmpt123 (4ch):" 2
ratio "harpsbells DMA-SB-Mono" "harpsbells DAC-Mono" "DMA-SB-Mono / DAC-Mono:" 2
