#!/usr/bin/env bash
# Fuzzes the plug-in's state loader (KavriProcessor::setStateInformation) and the renderer's
# input readers (WAV, RF64, AIFF, FLAC and Ogg files opened and read as a render reads them),
# each for a bounded time.
#
#   scripts/fuzz.sh [SECONDS] [state|input|all]      default 60 seconds each, all
#
# Builds tests/fuzz with clang, libFuzzer and the address and undefined-behaviour sanitizers
# in a build directory of its own (ORVANE_FUZZ_BUILD_DIR, default build-fuzz), starting from
# the checked-in seed corpora (tests/fuzz/corpus, tests/fuzz/input-corpus). Exits non-zero when
# a fuzzer finds a crash, a sanitizer report, a hang, a broken recall or an input read two ways;
# the input that did it is left in <build>/fuzz-artifacts.

set -euo pipefail

# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

seconds="${1:-60}"
which="${2:-all}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || ! [[ "$which" =~ ^(state|input|all)$ ]]; then
    echo "usage: $0 [SECONDS] [state|input|all]" >&2
    exit 2
fi

orvane_install_build_deps
orvane_install_missing clang libclang-rt-14-dev

build_dir="${ORVANE_FUZZ_BUILD_DIR:-$ORVANE_ROOT/build-fuzz}"
fuzz_dir="$ORVANE_ROOT/tests/fuzz"

cmake -S "$ORVANE_ROOT" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORVANE_BUILD_FUZZERS=ON \
    -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCHMARKS=OFF -DORVANE_BUILD_TOOLS=OFF
targets=()
[ "$which" != input ] && targets+=(orvane_state_fuzzer)
[ "$which" != state ] && targets+=(orvane_input_fuzzer)
cmake --build "$build_dir" --target "${targets[@]}" -j "$(nproc 2>/dev/null || echo 2)"

artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# New inputs go to a scratch corpus per target; the checked-in seeds are only read.
run_fuzzer() {
    local name="$1" what="$2" seeds="$3" dict="$4" corpus="$build_dir/$5"
    mkdir -p "$corpus"
    echo "Fuzzing $what for ${seconds} s" >&2
    "$build_dir/tests/fuzz/$name" \
        -max_total_time="$seconds" \
        -timeout=10 \
        -rss_limit_mb=4096 \
        -max_len=65536 \
        -dict="$dict" \
        -artifact_prefix="$artifacts/" \
        -print_final_stats=1 \
        "$corpus" "$seeds"
}

if [ "$which" != input ]; then
    run_fuzzer orvane_state_fuzzer "the state loader" "$fuzz_dir/corpus" "$fuzz_dir/state.dict" fuzz-corpus
fi
if [ "$which" != state ]; then
    run_fuzzer orvane_input_fuzzer "the renderer's input readers" "$fuzz_dir/input-corpus" "$fuzz_dir/input.dict" \
        input-corpus
fi
