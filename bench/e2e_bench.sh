#!/usr/bin/env bash
# End-to-end benchmark: corvane-cli lists and downloads an owner of the sample service (played
# as a NetEase owner) through it as its proxy; curl --parallel (and aria2c when installed)
# fetch the same picture addresses through the same service. Every answer comes after L ms,
# the first answer of every new connection after H ms more. Prints a table of times,
# connections and ratios, then the peak memory of 4 x N pictures beside N.
#
#   bench/e2e_bench.sh
#   N=1000 S=102400 L=20 H=40 T=15 SHAPES="1x1000 100x10" bench/e2e_bench.sh
#   BUILD_DIR=...   an existing build folder (default: build-bench, a Release build)
#   DIR=...         where the pictures are written (default: /dev/shm when there, else a
#                   temporary folder); a memory file system leaves out the disk's flush time
#   STRICT=1        exit 1 when a target is missed
#
# Targets: corvane-cli at most 1.15 x curl's time (ours includes the listing), at most T + 3
# connections; peak memory of 4 x N pictures within 10 % of N.
set -euo pipefail

S=${S:-102400}
L=${L:-20}
H=${H:-40}
T=${T:-15}
SHAPES=${SHAPES:-"1x1000 100x10"}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
if [ -z "${DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then DIR=/dev/shm; fi

if [ ! -d "$BUILD_DIR" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target e2e_bench_driver corvane-cli >/dev/null
DRIVER=$BUILD_DIR/bench/e2e_bench_driver
CLI=$BUILD_DIR/src/corvane-cli

value() { sed -n "s/^$1=//p" <<<"$2"; }
run() { # albums pictures [extra driver options]
    local a=$1 p=$2
    shift 2
    "$DRIVER" --cli "$CLI" --albums "$a" --pictures "$p" --size "$S" --latency "$L" \
        --connect-delay "$H" --threads "$T" ${DIR:+--dir "$DIR"} "$@"
}

missed=0
echo "S=$S bytes, L=$L ms, H=$H ms, T=$T workers"
echo
echo "| shape | corvane-cli | curl --parallel | aria2c | corvane / curl | connections (corvane / curl) | curl / ideal |"
echo "|---|---|---|---|---|---|---|"
for shape in $SHAPES; do
    a=${shape%x*}
    p=${shape#*x}
    out=$(run "$a" "$p")
    if [ "$(value corvane_files "$out")" != $((a * p)) ]; then
        echo "corvane-cli saved $(value corvane_files "$out") of $((a * p)) pictures" >&2
        missed=1
    fi
    aria=$(value aria2c_ms "$out")
    echo "| $a x $p | $(value corvane_ms "$out") ms | $(value curl_ms "$out") ms | ${aria:+$aria ms}${aria:-absent} |" \
        "$(value corvane_over_curl "$out") | $(value corvane_connections "$out") / $(value curl_connections "$out") |" \
        "$(value curl_over_ideal "$out") |"
    awk -v r="$(value corvane_over_curl "$out")" 'BEGIN { exit !(r <= 1.15) }' || missed=1
    [ "$(value corvane_connections "$out")" -le $((T + 3)) ] || missed=1
done

echo
echo "| shape | pictures | corvane-cli peak memory | growth over the shape of a quarter the pictures |"
echo "|---|---|---|---|"
for shape in $SHAPES; do
    a=${shape%x*}
    p=${shape#*x}
    # Four times the pictures: as many more albums, or a four times larger single album.
    if [ "$a" = 1 ]; then a4=1 p4=$((p * 4)); else a4=$((a * 4)) p4=$p; fi
    base=$(value corvane_peak_rss_kb "$(run "$a" "$p" --no-peers)")
    big=$(value corvane_peak_rss_kb "$(run "$a4" "$p4" --no-peers)")
    growth=$(awk -v a="$base" -v b="$big" 'BEGIN { printf "%.1f %%", 100 * (b - a) / a }')
    echo "| $a x $p | $((a * p)) | $base KB | |"
    echo "| $a4 x $p4 | $((a4 * p4)) | $big KB | $growth |"
    awk -v a="$base" -v b="$big" 'BEGIN { exit !((b - a) / a <= 0.10) }' || missed=1
done

if [ $missed = 1 ]; then echo; echo "a target was missed"; fi
if [ "${STRICT:-0}" = 1 ] && [ $missed = 1 ]; then exit 1; fi
exit 0
