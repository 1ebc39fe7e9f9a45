#!/usr/bin/env bash
# Seconds of audio per second of CPU, side by side on the same modules: harpsbells render through
# "DAC-Mono" at 20000 Hz and through "Speaker" at 20000 Hz, and openmpt123 --render (48 kHz,
# 16-bit stereo WAV in every case; every song loops, so each renders SECONDS of audio).
#
# Usage: bench/render_speed.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR  holds src/host/harpsbells (default: build/bench), best an optimised build:
#              cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF
#              ninja -C build/bench harpsbells
#   SECONDS    length rendered per module, where the song lasts that long (default: 120)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/bench}
seconds=${2:-120}
binary=$build/src/host/harpsbells
source "$top/bench/corpus_modules.sh"
[ -x "$binary" ] || { echo "no harpsbells at $binary (build it first)" >&2; exit 1; }
command -v openmpt123 >/dev/null || { echo "openmpt123 is not installed" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Prints "audio_seconds cpu_seconds" for one command writing $wav.
measure() {
  local wav=$1
  shift
  /usr/bin/time -f "%U %S" -o "$scratch/time" "$@" >/dev/null 2>&1
  local bytes
  bytes=$(stat -c %s "$wav")
  read -r user sys <"$scratch/time"
  awk -v b="$bytes" -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f %.2f\n", (b - 44) / 192000, u + s }'
}

ratio() { awk -v a="$1" -v c="$2" 'BEGIN { if (c > 0) printf "%8.1f", a / c; else printf "%8s", "inf" }'; }

printf "%-24s %8s %10s %10s %10s\n" "module" "audio s" "DAC-Mono" "Speaker" "openmpt123"
for module in "${modules[@]}"; do
  src="$corpus/$module"
  [ -f "$src" ] || { echo "skipping $module (not in the corpus)" >&2; continue; }
  rm -f "$scratch/song.mod" && cp "$src" "$scratch/song.mod"
  read -r a_dac c_dac < <(measure "$scratch/dac.wav" "$binary" render "$scratch/song.mod" \
    --device DAC-Mono --rate 20000 --seconds "$seconds" -o "$scratch/dac.wav")
  read -r a_spk c_spk < <(measure "$scratch/spk.wav" "$binary" render "$scratch/song.mod" \
    --device Speaker --rate 20000 --seconds "$seconds" -o "$scratch/spk.wav")
  rm -f "$scratch/song.mod.wav"
  read -r a_mpt c_mpt < <(measure "$scratch/song.mod.wav" openmpt123 --render --force --quiet \
    --no-float --samplerate 48000 --repeat -1 --end-time "$seconds" "$scratch/song.mod")
  printf "%-24s %8s %10s %10s %10s\n" "$(basename "$module")" "$a_dac" "$(ratio "$a_dac" "$c_dac")" \
    "$(ratio "$a_spk" "$c_spk")" "$(ratio "$a_mpt" "$c_mpt")"
  echo "$a_dac $c_dac $a_spk $c_spk $a_mpt $c_mpt" >>"$scratch/sums"
done
awk '{ ad += $1; cd += $2; as += $3; cs += $4; am += $5; cm += $6 }
  END { printf "%-24s %8s %10.1f %10.1f %10.1f\n", "all (audio s / CPU s)", "", ad / cd, as / cs, am / cm }' \
  "$scratch/sums"
