#!/usr/bin/env bash
# The CPU time of a 60-second headless disk run written as a 1280x960 MP4 (H.264 ultrafast+CABAC CRF 18,
# AAC), beside the same run writing only its WAV: the difference is what the video costs. The
# run starts the default disk's first song and plays it (the title's fade, then the menu).
#
# Usage: bench/video_speed.sh [BUILD_DIR] [SECONDS] [EXTENSION]
#   BUILD_DIR  holds src/host/harpsbells and the default disk (default: build/bench), best an
#              optimised build: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
#              -DHB_BUILD_TESTS=OFF && ninja -C build/bench harpsbells default_disk
#   SECONDS    emulated length of the run (default: 60)
#   EXTENSION  mp4, webm or mkv (default: mp4)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
seconds=${2:-60}
extension=${3:-mp4}
binary=$build/src/host/harpsbells
disk="$build/src/share/harpsbells/songs.h&b"
[ -x "$binary" ] || { echo "no harpsbells at $binary (build it first)" >&2; exit 1; }
[ -f "$disk" ] || { echo "no default disk at $disk (build the default_disk target)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$disk" "$scratch/SONGS.H&B"
printf '0.5 Enter\n' > "$scratch/script.txt"

# Prints "user system" CPU seconds of one headless run with the given output options.
cpu_seconds() {
  /usr/bin/time -f "%U %S" -o "$scratch/time" "$binary" --headless --dir "$scratch" \
    --keys "$scratch/script.txt" --until "$seconds" "$@" >/dev/null 2>"$scratch/err" ||
    { cat "$scratch/err" >&2; exit 1; }
  cat "$scratch/time"
}

read -r wav_user wav_sys < <(cpu_seconds --wav "$scratch/run.wav")
read -r video_user video_sys < <(cpu_seconds --video "$scratch/run.$extension")
size=$(stat -c %s "$scratch/run.$extension")
awk -v s="$seconds" -v wu="$wav_user" -v ws="$wav_sys" -v vu="$video_user" -v vs="$video_sys" \
  -v e="$extension" -v b="$size" 'BEGIN {
    printf "%s s disk run, WAV only:          %6.2f s CPU (user %.2f, system %.2f)\n", s, wu + ws, wu, ws
    printf "%s s disk run, 1280x960 %-4s:     %6.2f s CPU (user %.2f, system %.2f), %.1f MB\n", s, e, vu + vs, vu, vs, b / 1e6
    printf "the video costs                %6.2f s CPU\n", vu + vs - wu - ws
  }'
