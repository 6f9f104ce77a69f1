#!/usr/bin/env bash
# End-to-end benchmark: corvane-cli lists and downloads an owner of the sample service (played
# as a NetEase owner) through it as its proxy; curl --parallel (and aria2c when installed)
# fetch the same picture addresses through the same service. Every answer comes after L ms,
# the first answer of every new connection after H ms more. Prints a table of times,
# connections and ratios, then the peak memory of 4 x N pictures beside N.
#
#   bench/e2e_bench.sh
#   S=102400 L=20 H=40 T=15 SHAPES="1x1000 100x10 300x2 1x1000/10" bench/e2e_bench.sh
# A shape is ALBUMSxPICTURES, with /N when every Nth picture of an album answers 404.
#   BUILD_DIR=...   an existing build folder (default: build-bench, a Release build)
#   CLI=...         another corvane-cli to measure (default: the one of BUILD_DIR)
#   DIR=...         where the pictures are written (default: /dev/shm when there, else a
#                   temporary folder); a memory file system leaves out the disk's flush time
#   REPEAT=3        runs of every program per figure (in turn: corvane-cli, curl, aria2c, ...);
#                   each figure is the median
#   PIN=2,3         the CPUs corvane-cli, curl and aria2c run on (taskset -c; default: any)
#   SERVICE_PIN=4,5 the CPUs of the driver and its sample service (default: any)
#   STRICT=1        exit 1 when a target is missed
#
# Targets: corvane-cli at most 1.10 x curl's time (ours includes the listing), at most T + 3
# connections; peak memory of 4 x N pictures within 10 % of N.
#
#   bench/e2e_bench.sh cpu
#   CPU_SHAPES="1x2000" PIN=2,3 SERVICE_PIN=4,5 bench/e2e_bench.sh cpu
# What each program spends on the same pictures: user and system CPU seconds and peak memory
# of corvane-cli, curl and aria2c, each shape once without latency (L = H = 0: the CPU is all
# that is measured) and once with L and H. Target: corvane-cli's CPU (user + system, with its
# listing) at most 1.3 x curl's without latency.
#
#   bench/e2e_bench.sh rate
#   RATE=1M MB=5 bench/e2e_bench.sh rate
# The bandwidth cap instead: corvane-cli downloads MB pictures of 1 MiB with 5 workers at
# --limit-rate RATE (all workers together) and wget (when installed) fetches them one after
# another at --limit-rate=RATE; prints both times and their ratio to MB MiB / RATE (target:
# corvane-cli within 10 %).
set -euo pipefail

S=${S:-102400}
L=${L:-20}
H=${H:-40}
T=${T:-15}
SHAPES=${SHAPES:-"1x1000 100x10 300x2 1x1000/10"}
CPU_SHAPES=${CPU_SHAPES:-"1x2000"}
REPEAT=${REPEAT:-3}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
if [ -z "${DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then DIR=/dev/shm; fi

if [ ! -d "$BUILD_DIR" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target e2e_bench_driver corvane-cli >/dev/null
DRIVER=$BUILD_DIR/bench/e2e_bench_driver
CLI=${CLI:-$BUILD_DIR/src/corvane-cli}

value() { sed -n "s/^$1=//p" <<<"$2"; }
driver() {
    if [ -n "${SERVICE_PIN:-}" ]; then
        taskset -c "$SERVICE_PIN" "$DRIVER" "$@"
    else
        "$DRIVER" "$@"
    fi
}
run() { # albums pictures [extra driver options]
    local a=$1 p=$2
    shift 2
    driver --cli "$CLI" --albums "$a" --pictures "$p" --size "$S" --latency "$L" \
        --connect-delay "$H" --threads "$T" --repeat "$REPEAT" ${PIN:+--pin "$PIN"} ${DIR:+--dir "$DIR"} "$@"
}

if [ "${1:-}" = rate ]; then
    missed=0
    RATE=${RATE:-1M}
    MB=${MB:-5}
    bytes_per_s=$(awk -v r="$RATE" 'BEGIN { n = r + 0; u = substr(r, length(r));
        if (u == "k" || u == "K") n *= 1024; else if (u == "m" || u == "M") n *= 1048576; print n }')
    ideal=$(awk -v m="$MB" -v b="$bytes_per_s" 'BEGIN { printf "%.0f", 1000 * m * 1048576 / b }')
    out=$(driver --cli "$CLI" --albums 1 --pictures "$MB" --size 1048576 --latency 0 --connect-delay 0 \
        --threads 5 ${PIN:+--pin "$PIN"} ${DIR:+--dir "$DIR"} --limit-rate "$RATE")
    echo "$MB MiB at --limit-rate $RATE: ideal $ideal ms"
    echo
    echo "| program | time | time / ideal |"
    echo "|---|---|---|"
    c=$(value corvane_ms "$out")
    echo "| corvane-cli (5 workers, one cap; with the listing) | $c ms | $(awk -v a="$c" -v b="$ideal" 'BEGIN { printf "%.3f", a / b }') |"
    k=$(value wget_ms "$out")
    if [ -n "$k" ]; then
        echo "| wget (one after another) | $k ms | $(awk -v a="$k" -v b="$ideal" 'BEGIN { printf "%.3f", a / b }') |"
        echo
        echo "corvane-cli / wget: $(value corvane_over_wget "$out")"
    fi
    [ "$(value corvane_files "$out")" = "$MB" ] || { echo "corvane-cli saved $(value corvane_files "$out") of $MB pictures" >&2; missed=1; }
    awk -v a="$c" -v b="$ideal" 'BEGIN { r = a / b; exit !(r >= 0.9 && r <= 1.1) }' || { echo "a target was missed"; missed=1; }
    if [ "${STRICT:-0}" = 1 ] && [ "${missed:-0}" = 1 ]; then exit 1; fi
    exit 0
fi

if [ "${1:-}" = cpu ]; then
    missed=0
    echo "S=$S bytes, T=$T workers, median of $REPEAT runs, programs on CPUs ${PIN:-any}, service on ${SERVICE_PIN:-any}"
    echo
    echo "| shape | latency | program | time | user | system | CPU | CPU / curl | peak memory | memory / curl |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
    for shape in $CPU_SHAPES; do
        a=${shape%x*}
        p=${shape#*x}
        for lat in "0 0" "$L $H"; do
            set -- $lat
            out=$(L=$1 H=$2 run "$a" "$p")
            if [ "$(value corvane_files "$out")" != "$(value expected_files "$out")" ]; then
                echo "corvane-cli saved $(value corvane_files "$out") of $(value expected_files "$out") pictures" >&2
                missed=1
            fi
            for prog in corvane curl aria2c; do
                [ -n "$(value ${prog}_ms "$out")" ] || { echo "| $a x $p | L=$1 H=$2 | $prog | absent | | | | | | |"; continue; }
                cpu=$(value ${prog}_cpu_s "$out")
                rss=$(value ${prog}_peak_rss_kb "$out")
                ccpu=$(value curl_cpu_s "$out")
                crss=$(value curl_peak_rss_kb "$out")
                name=$prog; [ $prog = corvane ] && name="corvane-cli (with the listing)"
                echo "| $a x $p | L=$1 H=$2 | $name | $(value ${prog}_ms "$out") ms | $(value ${prog}_user_s "$out") s |" \
                    "$(value ${prog}_sys_s "$out") s | $cpu s |" \
                    "$(awk -v a="$cpu" -v b="$ccpu" 'BEGIN { if (b > 0) printf "%.2f", a / b }') | $rss KB |" \
                    "$(awk -v a="$rss" -v b="$crss" 'BEGIN { if (b > 0) printf "%.2f", a / b }') |"
            done
            if [ "$1" = 0 ]; then
                awk -v r="$(value corvane_cpu_over_curl "$out")" 'BEGIN { exit !(r <= 1.30) }' || missed=1
            fi
        done
    done
    if [ $missed = 1 ]; then echo; echo "a target was missed"; fi
    if [ "${STRICT:-0}" = 1 ] && [ $missed = 1 ]; then exit 1; fi
    exit 0
fi

missed=0
echo "S=$S bytes, L=$L ms, H=$H ms, T=$T workers, median of $REPEAT runs, programs on CPUs ${PIN:-any}, service on ${SERVICE_PIN:-any}"
echo
echo "| shape | corvane-cli | curl --parallel | aria2c | corvane / curl | connections (corvane / curl) | curl / ideal | CPU corvane / curl |"
echo "|---|---|---|---|---|---|---|---|"
for shape in $SHAPES; do
    fail=
    case $shape in */*) fail=${shape#*/} ;; esac
    dims=${shape%/*}
    a=${dims%x*}
    p=${dims#*x}
    out=$(run "$a" "$p" ${fail:+--fail-every "$fail"})
    if [ "$(value corvane_files "$out")" != "$(value expected_files "$out")" ]; then
        echo "corvane-cli saved $(value corvane_files "$out") of $(value expected_files "$out") pictures" >&2
        missed=1
    fi
    aria=$(value aria2c_ms "$out")
    label="$a x $p"
    [ -n "$fail" ] && label="$label, every ${fail}th 404"
    [ -n "$aria" ] && aria="$aria ms" || aria=absent
    echo "| $label | $(value corvane_ms "$out") ms | $(value curl_ms "$out") ms | $aria |" \
        "$(value corvane_over_curl "$out") | $(value corvane_connections "$out") / $(value curl_connections "$out") |" \
        "$(value curl_over_ideal "$out") | $(value corvane_cpu_over_curl "$out") |"
    awk -v r="$(value corvane_over_curl "$out")" 'BEGIN { exit !(r <= 1.10) }' || missed=1
    [ "$(value corvane_connections "$out")" -le $((T + 3)) ] || missed=1
done

echo
echo "| shape | pictures | corvane-cli peak memory | growth over the shape of a quarter the pictures |"
echo "|---|---|---|---|"
for shape in $SHAPES; do
    case $shape in */*) continue ;; esac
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
