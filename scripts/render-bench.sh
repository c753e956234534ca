#!/usr/bin/env bash
# The renderer's benchmark: wall time of the default render (mastered to the target) against
# --no-target and against the chain's own time, over a generated corpus of eleven takes (the
# demo groove at several lengths, levels and shapes: as recorded, quiet, far too quiet, hot
# and clipped, hot in a float file, mono, noisy, 44.1 kHz, long, short, DC offset; about five
# and a half minutes of audio), one take at a time and one render at a time, in turns (with
# --against, the other revision's renderer right before this tree's on each take, so both
# meet the same load). Then where the time goes (metering, decoding, the chain, writing: the
# share of the CPU samples perf takes of each, over the whole corpus) and the peak resident
# memory of a long take.
#
#   scripts/render-bench.sh [--against REV | --against-binary PATH] [--runs N] [--hours H]
#                           [--no-perf] [--no-memory]
#
#   --against REV   a commit, branch or tag whose renderer to compare with (built under
#                   build/bench-against/, as scripts/bench.sh does)
#   --against-binary PATH   an orvane-render built elsewhere to compare with
#   --runs N        turns over the corpus, default 3; the table shows the median of each take
#   --hours H       the length of the long take for the memory figure, default 1 (3 for the
#                   three-hour figure; it needs about 2 GB of disk per hour)
#   --no-perf       leave out the shares (they need perf)
#   --no-memory     leave out the long take
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
export LC_ALL=C

against=""
against_binary=""
runs=3
hours=1
with_perf=1
with_memory=1
while [ $# -gt 0 ]; do
    case "$1" in
        --against) against="$2"; shift ;;
        --against-binary) against_binary="$2"; shift ;;
        --runs) runs="$2"; shift ;;
        --hours) hours="$2"; shift ;;
        --no-perf) with_perf=0 ;;
        --no-memory) with_memory=0 ;;
        -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "render-bench.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

orvane_install_build_deps

build_renderer() {
    local source_dir="$1" build_dir="$2"
    shift 2
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$build_dir" --target "$@" -j "$(nproc 2>/dev/null || echo 2)"
}

build_renderer "$ORVANE_ROOT" "$ORVANE_ROOT/build" orvane-render orvane-render-bench
current="$ORVANE_ROOT/build/bin/orvane-render"
helper="$ORVANE_ROOT/build/bin/orvane-render-bench"

other=""
if [ -n "$against" ]; then
    sha="$(git -C "$ORVANE_ROOT" rev-parse --verify "$against^{commit}")"
    tree="$ORVANE_ROOT/build/bench-against/${sha:0:12}"
    if [ ! -d "$tree/src" ]; then
        mkdir -p "$tree/src"
        git -C "$ORVANE_ROOT" archive "$sha" | tar -x -C "$tree/src"
    fi
    build_renderer "$tree/src" "$tree/build" orvane-render
    other="$tree/build/bin/orvane-render"
elif [ -n "$against_binary" ]; then
    other="$(realpath "$against_binary")"
    against="$(basename "$other")"
fi

work="$ORVANE_ROOT/build/render-bench"
takes="$work/takes"
mkdir -p "$work"
[ -f "$takes/short.wav" ] || "$helper" takes "$takes" > /dev/null
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

now() { date +%s.%N; }

# One render of one take: its wall time and its passes, appended to the label's file.
render_once() {
    local binary="$1" label="$2" take="$3"
    shift 3
    local start end report passes
    start="$(now)"
    report="$("$binary" --quiet --jobs 1 --report json -o "$results/master.wav" "$@" "$take")"
    end="$(now)"
    passes="$(printf '%s' "$report" | grep -o '"passes": [0-9]*' | grep -o '[0-9]*$' || true)"
    printf '%s\t%s\t%s\n' "$(basename "$take" .wav)" "$(echo "$end - $start" | bc)" "${passes:-1}" >> "$results/$label"
}

for turn in $(seq 1 "$runs"); do
    echo "== turn $turn of $runs" >&2
    for take in "$takes"/*.wav; do
        for pair in ${other:+"$other:before"} "$current:after"; do
            binary="${pair%:*}"
            label="${pair##*:}"
            render_once "$binary" "$label-target" "$take"
            render_once "$binary" "$label-plain" "$take" --no-target
        done
        "$helper" chain "$take" | awk -v name="$(basename "$take" .wav)" '{ print name "\t" $2 "\t1" }' >> "$results/chain"
    done
done

# take <tab> median seconds <tab> passes, per take, for one label.
medians() {
    sort -t$'\t' -k1,1 -k2,2g "$results/$1" | awk -F'\t' '
        $1 != name { if (n) print name "\t" v[int((n + 1) / 2)] "\t" p; name = $1; n = 0 }
        { v[++n] = $2; p = $3 }
        END { if (n) print name "\t" v[int((n + 1) / 2)] "\t" p }'
}

seconds_of() {
    "$helper" length "$takes/$1.wav" 2> /dev/null || echo 0
}

table() {
    local label="$1" title="$2"
    echo
    echo "$title (median of $runs runs, seconds of wall time, one render at a time)"
    printf '%-16s %8s %7s %9s %9s %9s %10s %10s\n' take audio passes target no-target chain "tgt/plain" "plain/chn"
    join -t$'\t' <(medians "$label-target") <(medians "$label-plain") | join -t$'\t' - <(medians chain) |
        while IFS=$'\t' read -r name target passes plain _ chain _; do
            printf '%-16s %8.1f %7s %9.2f %9.2f %9.2f %9.2fx %9.2fx\n' "$name" "$(seconds_of "$name")" "$passes" \
                "$target" "$plain" "$chain" "$(echo "$target / $plain" | bc -l)" "$(echo "$plain / $chain" | bc -l)"
        done | tee "$results/$label.table"
    awk '{ a += $2; p += $3; t += $4; n += $5; c += $6; k++ }
         END { printf "%-16s %8.1f %7.2f %9.2f %9.2f %9.2f %9.2fx %9.2fx\n", "all", a, p / k, t, n, c, t / n, n / c;
               printf "realtime factors: default %.1fx, --no-target %.1fx, the chain alone %.1fx\n", a / t, a / n, a / c }' \
        "$results/$label.table"
}

[ -n "$other" ] && table before "${against:0:12}"
table after "this tree"

# Where the CPU time of a render over the whole corpus goes, by the functions perf samples.
shares() {
    local binary="$1" title="$2"
    shift 2
    perf record -q -F 2000 -o "$results/perf.data" -- "$binary" --quiet --jobs 1 -o "$results/masters/" "$@" \
        "$takes" > /dev/null 2>&1 || { echo "perf failed" >&2; return; }
    perf report -i "$results/perf.data" --no-children --sort dso,sym --stdio 2> /dev/null | awk -v title="$title" '
        /^ +[0-9.]+%/ {
            share = $1; sub(/%/, "", share); line = $0
            if (line ~ /ebur128|render::ProgrammeMeter|render::LoudnessMeter|TruePeakDetector/) part = "metering"
            else if (line ~ /Reader|FLAC__stream_decoder|FLAC__bitreader|vorbis|ogg_|render::AudioFileSource|SampleStore::read/) part = "decoding"
            else if (line ~ /Writer|AudioFileSink|FileOutputStream|FLAC__stream_encoder|FLAC__bitwriter|SampleStore::append/) part = "writing"
            else if (line ~ /orvane::render::/) part = "renderer"
            else if (line ~ /orvane::|KavriProcessor|juce::dsp|libm\.so|FloatVectorOperations/) part = "chain"
            else part = "other"
            total[part] += share
        }
        END { printf "%-28s", title
              n = split("chain metering decoding writing renderer other", order, " ")
              for (i = 1; i <= n; i++) printf " %s %5.1f%%", order[i], total[order[i]]
              printf "\n" }'
}

if [ "$with_perf" = 1 ] && command -v perf > /dev/null; then
    mkdir -p "$results/masters"
    echo
    echo "Where the CPU time goes (share of perf samples over the whole corpus)"
    if [ -n "$other" ]; then
        shares "$other" "${against:0:12} default"
        shares "$other" "${against:0:12} --no-target" --no-target
    fi
    shares "$current" "this tree default"
    shares "$current" "this tree --no-target" --no-target
fi

if [ "$with_memory" = 1 ]; then
    long="$work/long-${hours}h.wav"
    [ -f "$long" ] || "$helper" long "$long" "$(echo "$hours * 3600" | bc)"
    echo
    echo "Peak resident memory of the default render of a $hours-hour take"
    for pair in ${other:+"$other:${against:0:12}"} "$current:this tree"; do
        binary="${pair%%:*}"
        label="${pair#*:}"
        start="$(now)"
        /usr/bin/time -v "$binary" --quiet --jobs 1 -o "$results/long-master.wav" "$long" \
            2> "$results/time.txt" > /dev/null
        end="$(now)"
        printf '%-12s %8.0f MB, %7.1f s\n' "$label" \
            "$(awk '/Maximum resident/ { print $NF / 1024 }' "$results/time.txt")" "$(echo "$end - $start" | bc)"
        rm -f "$results/long-master.wav"
    done
fi
