#!/usr/bin/env bash
# Builds every target (plug-ins, tools, tests, benchmarks) and runs the whole test suite, then
# the conformance step (the built VST3 and LV2 through pluginval and Steinberg's VST3
# validator) when the validators are given, the fuzzers for a bounded time and the format
# check. On a fresh Debian 12 machine it first installs, with apt-get, whatever is missing.
#
# Environment: ORVANE_BUILD_DIR (default: build), ORVANE_FUZZ_SECONDS (default: 60; 0 skips
# the fuzzing run), ORVANE_PLUGINVAL and ORVANE_VST3_VALIDATOR (the validators' executables;
# without them the conformance step is skipped).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

build_dir="${ORVANE_BUILD_DIR:-$ORVANE_ROOT/build}"

orvane_install_build_deps

start=$(date +%s)
orvane_configure_and_build "$build_dir"
echo "Build finished in $(( $(date +%s) - start )) s" >&2

ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$(nproc 2>/dev/null || echo 2)"

orvane_run_conformance "$build_dir"

# The state parser and the renderer's input readers under coverage-guided fuzzers, each for a bounded time.
if [ -x "$ORVANE_ROOT/scripts/fuzz.sh" ] && [ "${ORVANE_FUZZ_SECONDS:-60}" != "0" ]; then
    "$ORVANE_ROOT/scripts/fuzz.sh" "${ORVANE_FUZZ_SECONDS:-60}"
fi

# The sources laid out as .clang-format says (scripts/format-check.sh --fix does it).
"$ORVANE_ROOT/scripts/format-check.sh"

echo "All tests passed in $(( $(date +%s) - start )) s" >&2
