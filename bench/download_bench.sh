#!/usr/bin/env bash
# Download engine benchmark: the sample service serves N pictures of S bytes, each answered
# after L ms, and the worker pool fetches them with T threads. Prints the wall time, its ratio
# to the ideal ceil(N/T) x L and the peak memory, then runs 4 x N pictures to show that memory
# does not grow with the number of pictures. When aria2c is installed it also fetches the same
# addresses through the same proxy with -j T and prints our time over its time.
#
#   N=1000 S=102400 L=20 T=15 bench/download_bench.sh
#   BUILD_DIR=...   use an existing build folder (default: build-bench, a Release build)
#   DIR=/dev/shm    where the pictures are written (default: a temporary folder); a memory
#                   file system leaves out the disk's flush time of every picture
#   STRICT=1        exit 1 when a target is missed
#
# Targets: ratio <= 1.15; peak memory for 4 x N within 10 % of N.
set -euo pipefail

N=${N:-1000}
S=${S:-102400}
L=${L:-20}
T=${T:-15}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
DRIVER=$BUILD_DIR/bench/download_bench_driver

if [ ! -d "$BUILD_DIR" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target download_bench_driver >/dev/null

value() { sed -n "s/^$1=//p" "$2"; }

out1=$(mktemp)
out4=$(mktemp)
trap 'rm -f "$out1" "$out4"' EXIT

dir_flag=()
if [ -n "${DIR:-}" ]; then dir_flag=(--dir "$DIR"); fi

aria_flag=()
if command -v aria2c >/dev/null 2>&1; then aria_flag=(--aria2c); fi

echo "== $N pictures of $S bytes, $L ms latency, $T threads"
"$DRIVER" --count "$N" --size "$S" --latency "$L" --threads "$T" "${dir_flag[@]}" "${aria_flag[@]}" | tee "$out1"
N4=$((N * 4))
echo "== $N4 pictures (memory check)"
"$DRIVER" --count "$N4" --size "$S" --latency "$L" --threads "$T" "${dir_flag[@]}" | tee "$out4"

ratio=$(value ratio "$out1")
peak1=$(value peak_rss_kb "$out1")
peak4=$(value peak_rss_kb "$out4")
growth=$(awk -v a="$peak1" -v b="$peak4" 'BEGIN { printf "%.3f", (b - a) / a }')

missed=0
echo "== summary"
echo "wall_ms=$(value wall_ms "$out1") ideal_ms=$(value ideal_ms "$out1") ratio=$ratio (target <= 1.15)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.15) }' || { echo "ratio target missed"; missed=1; }
echo "peak_rss_kb N=$N: $peak1, N=$N4: $peak4, growth=$growth (target <= 0.10)"
awk -v g="$growth" 'BEGIN { exit !(g <= 0.10) }' || { echo "memory target missed"; missed=1; }
if [ ${#aria_flag[@]} -gt 0 ]; then
    echo "aria2c_wall_ms=$(value aria2c_wall_ms "$out1") ours_over_aria2c=$(value ours_over_aria2c "$out1")"
else
    echo "aria2c not installed: no comparison"
fi
if [ "${STRICT:-0}" = 1 ] && [ $missed = 1 ]; then exit 1; fi
exit 0
