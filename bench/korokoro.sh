#!/usr/bin/env bash
# korokoro side by side with a plain buffered write loop of the same bytes: time and peak memory
# (/usr/bin/time -v), then the paired ratio korokoro / plain loop for 20,000,000 names on tmpfs
# (/dev/shm) and on disk, the order of the two programs alternating from round to round.
# Figures in bench/RESULTS.md.
#   bash bench/korokoro.sh [BUILD_DIR] [SCRATCH_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-korokoro} # a folder of its own: no windows in it
scratch=${2:-${TMPDIR:-/tmp}/korokoro-bench}
rounds=${3:-5}
if [[ ! -x $build/bin/korokoro ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHANAGUMO_GUI=OFF
fi
cmake --build "$build" -j"$(nproc)" --target korokoro hg_plainwrite
mkdir -p "$scratch"
k=$build/bin/korokoro
plain=$build/bin/hg_plainwrite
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
  measure "korokoro -n $n comma > /dev/null" "$k" -n $n --seed 1 -q -o /dev/null
done
for layout in csv jsonl; do
  measure "korokoro -n $full $layout > /dev/null" "$k" -n $full --seed 1 -q --layout $layout -o /dev/null
done
measure "korokoro -n $full --kana romaji > /dev/null" "$k" -n $full --seed 1 -q --kana romaji -o /dev/null
measure "korokoro -n 1 --kana romaji (start: every reading split)" "$k" -n 1 --seed 1 -q --kana romaji -o /dev/null

seconds() { # the command's wall time in seconds
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

# The paired ratio in one folder: korokoro writing n names to a new file, against the plain loop
# writing as many bytes (it repeats the first 256 KiB of korokoro's output, so that it spends
# nothing on making or reading them). Odd rounds run korokoro first, even rounds the plain loop.
paired() { # folder, names
  local dir=$1 n=$2 ratios=() ks=() ps=() r tk tp
  rm -f "$dir/names.txt" "$dir/copy.txt" "$dir/bytes.txt"
  "$k" -n "$n" --seed 1 -q -o "$dir/bytes.txt"
  for ((r = 1; r <= rounds; r++)); do
    rm -f "$dir/names.txt" "$dir/copy.txt"
    sync
    if ((r % 2)); then
      tk=$(seconds "$k" -n "$n" --seed 1 -q -o "$dir/names.txt"); sync
      tp=$(seconds "$plain" "$dir/bytes.txt" "$dir/copy.txt")
    else
      tp=$(seconds "$plain" "$dir/bytes.txt" "$dir/copy.txt"); sync
      tk=$(seconds "$k" -n "$n" --seed 1 -q -o "$dir/names.txt")
    fi
    ratios+=("$(echo "scale=3; $tk / $tp" | bc)")
    ks+=("$tk")
    ps+=("$tp")
    printf '  round %d (%s first): korokoro %6.3f s, plain loop %6.3f s, ratio %s\n' \
      "$r" "$( ((r % 2)) && echo korokoro || echo plain)" "$tk" "$tp" "${ratios[-1]}"
  done
  cmp -s "$dir/names.txt" "$dir/bytes.txt" || { echo "korokoro's output changed between runs"; exit 1; }
  median() { printf '%s\n' "$@" | sort -n | sed -n "$(((rounds + 1) / 2))p"; }
  # The geometric mean weighs the two orders alike when the one that runs second pays for the
  # first one's writeback.
  local geo
  geo=$(printf '%s\n' "${ratios[@]}" | awk '{ s += log($1) } END { printf "%.3f", exp(s / NR) }')
  echo "  $(stat -c %s "$dir/names.txt") bytes; median ratio $(median "${ratios[@]}"), geometric mean $geo;" \
    "median times: korokoro $(median "${ks[@]}") s, plain loop $(median "${ps[@]}") s"
  rm -f "$dir/names.txt" "$dir/copy.txt" "$dir/bytes.txt"
}

n=20000000
if [[ -d /dev/shm && -w /dev/shm ]]; then
  shm=$(mktemp -d /dev/shm/korokoro-bench.XXXXXX)
  echo "paired, $n names, tmpfs ($shm):"
  paired "$shm" $n
  rmdir "$shm"
fi
echo "paired, $n names, disk ($scratch, $(df --output=fstype "$scratch" | tail -1)):"
paired "$scratch" $n
