#!/usr/bin/env bash
# korokoro side by side with a plain buffered write loop of the same bytes, with time and peak
# memory (/usr/bin/time -v). Figures in bench/RESULTS.md.
#   bash bench/korokoro.sh [BUILD_DIR] [SCRATCH_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-korokoro} # a folder of its own: no windows in it
scratch=${2:-${TMPDIR:-/tmp}/korokoro-bench}
if [[ ! -x $build/bin/korokoro ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHANAGUMO_GUI=OFF
fi
cmake --build "$build" -j"$(nproc)" --target korokoro hg_plainwrite
mkdir -p "$scratch"
k=$build/bin/korokoro
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(date -u +%F)"

measure() { # label, then the command; prints seconds and peak RSS
  local label=$1; shift
  local log; log=$(mktemp)
  /usr/bin/time -v "$@" 2>"$log" >/dev/null || { cat "$log"; exit 1; }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  printf '%-44s %10s  %8s KiB\n' "$label" "$wall" "$rss"
  rm -f "$log"
}

full=59124873
for n in 1000000 $full; do
  measure "korokoro -n $n comma > /dev/null" "$k" -n $n --seed 1 -q -o /dev/null --append
done
rm -f "$scratch/names.txt" "$scratch/copy.txt" "$scratch/bytes.txt"
# The bytes once: the plain loop writes as many, repeating their first 256 KiB.
"$k" -n $full --seed 1 -q -o "$scratch/bytes.txt"
for round in 1 2 3; do
  rm -f "$scratch/names.txt" "$scratch/copy.txt"
  sync
  measure "korokoro -n $full comma -o file (round $round)" "$k" -n $full --seed 1 -q -o "$scratch/names.txt"
  sync
  measure "plain 256 KiB fwrite loop, same bytes (round $round)" "$build/bin/hg_plainwrite" "$scratch/bytes.txt" "$scratch/copy.txt"
done
echo "bytes: korokoro $(stat -c %s "$scratch/names.txt"), plain loop $(stat -c %s "$scratch/copy.txt")"
for layout in csv jsonl; do
  measure "korokoro -n $full $layout utf-8 > /dev/null" "$k" -n $full --seed 1 -q --layout $layout --encoding utf-8 -o /dev/null --append
done
measure "korokoro -n $full --kana romaji > /dev/null" "$k" -n $full --seed 1 -q --kana romaji -o /dev/null --append
measure "korokoro -n 1 --kana romaji (start: every reading split)" "$k" -n 1 --seed 1 -q --kana romaji -o /dev/null --append
rm -f "$scratch/names.txt" "$scratch/copy.txt" "$scratch/bytes.txt"
