#!/usr/bin/env bash
# Runs the benchmarks and prints their realtime factors (audio seconds per CPU second, one
# thread). With --against REV it also builds the benchmarks of another revision (for instance
# the main a change started from) and runs the two in turns on this machine, benchmark by
# benchmark (so the two runs of a benchmark are seconds apart, not a whole table apart), then
# prints both factors and their ratio per benchmark: the median of the runs, and the best run.
# On a shared machine other load only ever slows a run down, so the best runs are the closest
# to the machine's own speed and their ratio the steadiest. Ratios taken in one run are what
# to compare: factors from different machines or different loads are not.
#
#   scripts/bench.sh [--against REV] [--runs N] [--min-time SECONDS] [FILTER]
#
#   --against REV   a commit, branch or tag to compare with; its tree is checked out under
#                   build/bench-against/ and built there (with CMAKE_CXX_COMPILER_LAUNCHER set
#                   to a compiler cache, the framework need not compile again)
#   --runs N        turns of each binary, default 3; the table shows the median and the best
#   --min-time S    Google Benchmark's minimum time per benchmark, default 1 (seconds)
#   FILTER          a Google Benchmark filter (regular expression), default the whole-chain
#                   table 'processBlock/' (every factory preset at blocks 64, 256 and 1024);
#                   'blockTime/' gives single-block times while the EQ trims and Smack are
#                   automated (median, 99th percentile and worst block in microseconds),
#                   '.' every benchmark
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
export LC_ALL=C

against=""
runs=3
min_time=1
filter="processBlock/"
while [ $# -gt 0 ]; do
    case "$1" in
        --against) against="$2"; shift ;;
        --runs) runs="$2"; shift ;;
        --min-time) min_time="$2"; shift ;;
        -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "bench.sh: unknown option $1" >&2; exit 2 ;;
        *) filter="$1" ;;
    esac
    shift
done

orvane_install_build_deps

current="$ORVANE_ROOT/build/bench/orvane_bench"
orvane_build_targets "$ORVANE_ROOT" "$ORVANE_ROOT/build" orvane_bench

other=""
if [ -n "$against" ]; then
    tree="$(orvane_revision_tree "$against")"
    orvane_build_targets "$tree/src" "$tree/build" orvane_bench
    other="$tree/build/bench/orvane_bench"
fi

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# One turn of a binary on one benchmark: its usual console output (block times included) goes
# to stderr, its CSV to a file for the table.
run_once() {
    local binary="$1" label="$2" turn="$3" index="$4" pattern="$5"
    "$binary" --benchmark_filter="$pattern" --benchmark_min_time="$min_time" \
        --benchmark_out="$results/$label-$turn-$index.csv" --benchmark_out_format=csv >&2
}

# The benchmarks the filter selects, each as a filter that matches it alone.
mapfile -t names < <("$current" --benchmark_list_tests --benchmark_filter="$filter" 2> /dev/null)
[ "${#names[@]}" -gt 0 ] || { echo "bench.sh: no benchmark matches '$filter'" >&2; exit 2; }

for turn in $(seq 1 "$runs"); do
    echo "== run $turn of $runs" >&2
    for index in "${!names[@]}"; do
        pattern="^$(printf '%s' "${names[$index]}" | sed 's/[][\\.^$*+?(){}|]/\\&/g')\$"
        [ -n "$other" ] && run_once "$other" against "$turn" "$index" "$pattern"
        run_once "$current" current "$turn" "$index" "$pattern"
    done
done

# name <tab> value of the "realtime" column, for every run of one binary, sorted by name and value.
factors() {
    local label="$1"
    for file in "$results/$label"-*.csv; do
        awk -F, '
            /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); if ($i == "realtime") col = i }; next }
            col && NF >= col && $1 != "" { name = $1; gsub(/"/, "", name); print name "\t" $col }
        ' "$file"
    done | sort -t$'\t' -k1,1 -k2,2g
}

# The median and the best (largest) factor per name.
summary() {
    awk -F'\t' '
        $1 != name { if (n) print name "\t" v[int((n + 1) / 2)] "\t" v[n]; name = $1; n = 0 }
        { v[++n] = $2 }
        END { if (n) print name "\t" v[int((n + 1) / 2)] "\t" v[n] }
    '
}

factors current | summary > "$results/current.txt"
echo
if [ -z "$other" ]; then
    printf '%-46s %12s %12s\n' "benchmark ($runs runs)" "median" "best"
    awk -F'\t' '{ printf "%-46s %12.1f %12.1f\n", $1, $2, $3 }' "$results/current.txt"
    exit 0
fi

factors against | summary > "$results/against.txt"
printf '%-46s %21s %21s %15s\n' "" "${against:0:12}" "this tree" "ratio"
printf '%-46s %10s %10s %10s %10s %7s %7s\n' "benchmark ($runs runs)" "median" "best" "median" "best" "median" "best"
join -t$'\t' "$results/against.txt" "$results/current.txt" |
    awk -F'\t' '{ printf "%-46s %10.1f %10.1f %10.1f %10.1f %6.2fx %6.2fx\n", $1, $2, $3, $4, $5,
                   ($2 > 0 ? $4 / $2 : 0), ($3 > 0 ? $5 / $3 : 0) }'
