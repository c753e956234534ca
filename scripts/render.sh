#!/usr/bin/env bash
# Masters beatbox takes from a terminal: installs what is missing, builds the renderer when
# needed and runs it. Each master is brought to the output target of the settings (Mix Clean:
# YouTube, -14 LUFS, true peak under -1 dBTP; --no-target renders as a DAW bounces). With no
# INPUT it writes the built-in demo groove to build/demo/ and masters it there.
#
#   scripts/render.sh [INPUT...] [options]      (scripts/render.sh --help lists the options)
#
# The report goes to standard output; package installation, build messages, progress and
# errors go to standard error, so `scripts/render.sh --report json take.wav > report.jsonl`
# keeps the report clean. The exit status is the renderer's: 0 all rendered, 1 a file
# failed, 2 a usage error.
#
# Environment: ORVANE_BUILD_DIR (default: build), shared with scripts/test.sh.
set -euo pipefail

# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

build_dir="${ORVANE_BUILD_DIR:-$ORVANE_ROOT/build}"
renderer="$build_dir/bin/orvane-render"

orvane_install_build_deps

# Configure once; after that the build tool knows by itself whether anything changed.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    echo "Configuring the build in $build_dir ..." >&2
    cmake -S "$ORVANE_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi

echo "Building the renderer (the first build takes a few minutes) ..." >&2
cmake --build "$build_dir" --target orvane-render -j "$(nproc 2>/dev/null || echo 2)" >&2

exec "$renderer" --demo-dir "$build_dir/demo" "$@"
