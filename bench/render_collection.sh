#!/usr/bin/env bash
# Wall time of harpsbells render over a folder of modules with --jobs N against rendering them
# one by one, and whether the WAVs are the same bytes. The machine should be quiet while it runs.
#
# Usage: bench/render_collection.sh [BUILD_DIR] [JOBS] [DEVICE] [MODULE_DIR]
#   BUILD_DIR   holds src/host/harpsbells (default: build/bench), best an optimised build
#   JOBS        emulated PCs at once (default: 2)
#   DEVICE      the device rendered through (default: DAC-Mono)
#   MODULE_DIR  the modules to render (default: six corpus modules, one of them 19 minutes long
#               and most of the work, which bounds what two jobs can gain)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/bench}
jobs=${2:-2}
device=${3:-DAC-Mono}
module_dir=${4:-}
binary=$build/src/host/harpsbells
source "$top/bench/corpus_modules.sh"
[ -x "$binary" ] || { echo "no harpsbells at $binary (build it first)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/mods" "$scratch/one" "$scratch/batch"
if [ -n "$module_dir" ]; then
  for src in "$module_dir"/*; do
    [ -f "$src" ] && cp "$src" "$scratch/mods/$(basename "${src%.*}").mod"
  done
else
  for module in "${modules[@]}"; do
    src="$corpus/$module"
    [ -f "$src" ] || { echo "skipping $module (not in the corpus)" >&2; continue; }
    cp "$src" "$scratch/mods/$(basename "${module%.*}").mod"
  done
fi
count=$(find "$scratch/mods" -type f | wc -l)
[ "$count" -gt 0 ] || { echo "no modules found" >&2; exit 1; }

now() { date +%s.%N; }
start=$(now)
for file in "$scratch"/mods/*; do
  name=$(basename "${file%.*}")
  "$binary" render "$file" --device "$device" -o "$scratch/one/$name.wav" >/dev/null
done
one_by_one=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
start=$(now)
"$binary" render "$scratch/mods" --device "$device" --jobs "$jobs" -o "$scratch/batch" >/dev/null
batch=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')

same=yes
for wav in "$scratch"/one/*.wav; do
  cmp -s "$wav" "$scratch/batch/$(basename "$wav")" || { same=no; echo "differs: $(basename "$wav")"; }
done
echo "$count modules through $device on $(nproc) cores"
echo "one by one:        $one_by_one s"
echo "--jobs $jobs:           $batch s"
awk -v a="$batch" -v b="$one_by_one" 'BEGIN { printf "ratio:             %.2f of the one-by-one time\n", a / b }'
echo "same bytes:        $same"
[ "$same" = yes ]
