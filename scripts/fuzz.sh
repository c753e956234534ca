#!/usr/bin/env bash
# Fuzzes the plug-in's state loader (KavriProcessor::setStateInformation) for a bounded time.
#
#   scripts/fuzz.sh [SECONDS]      default 60
#
# Builds tests/fuzz with clang, libFuzzer and the address and undefined-behaviour sanitizers
# in a build directory of its own (ORVANE_FUZZ_BUILD_DIR, default build-fuzz), starting from
# the checked-in seed corpus. Exits non-zero when the fuzzer finds a crash, a sanitizer report,
# a hang or a broken recall; the input that did it is left in <build>/fuzz-artifacts.

set -euo pipefail

# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [SECONDS]" >&2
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
cmake --build "$build_dir" --target orvane_state_fuzzer -j "$(nproc 2>/dev/null || echo 2)"

# New inputs go to a scratch corpus; the checked-in seeds are only read.
corpus="$build_dir/fuzz-corpus"
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

echo "Fuzzing the state loader for ${seconds} s" >&2
"$build_dir/tests/fuzz/orvane_state_fuzzer" \
    -max_total_time="$seconds" \
    -timeout=10 \
    -rss_limit_mb=4096 \
    -max_len=65536 \
    -dict="$fuzz_dir/state.dict" \
    -artifact_prefix="$artifacts/" \
    -print_final_stats=1 \
    "$corpus" "$fuzz_dir/corpus"
