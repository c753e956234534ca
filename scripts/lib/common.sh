# Shared by the project's scripts: installs what a fresh Debian 12 machine lacks, and
# configures and builds the project. Source it; do not run it.

ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Everything the build, the tests, the renderer and the host checks need.
ORVANE_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev googletest libbenchmark-dev
    libebur128-dev
    liblilv-dev lv2-dev lv2file
    sox xvfb xauth
)

orvane_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs, with apt-get only, the packages of the list that are not installed yet.
orvane_install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing missing packages: ${missing[*]}" >&2
        orvane_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        orvane_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
    fi
}

orvane_install_build_deps() {
    orvane_install_missing "${ORVANE_PACKAGES[@]}"
}

# orvane_configure_and_build BUILD_DIR [cmake args...] -- configures (once) and builds everything.
orvane_configure_and_build() {
    local build_dir="$1"
    shift
    local jobs
    jobs="$(nproc 2>/dev/null || echo 2)"
    cmake -S "$ORVANE_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$build_dir" -j "$jobs"
}

# Test orders for pluginval besides its default one: fixed seeds, so a failure can be repeated
# with `pluginval --randomise --random-seed SEED`. The default order alone cannot catch a restore
# regression at all: there "Plugin state" runs just before "Plugin state restoration" and sets
# the very same random values, so the values read back match whatever the restore did. All three
# seeds below put "Plugin state restoration" before "Plugin state".
#
# VST3: not every seed passes, and the plug-in is not at fault. "Plugin state restoration" reads
# each parameter's original value from the framework's host-side cache of the values, and the
# test's first restore refreshes that cache; only parameter 0 is read before the refresh. So
# when an earlier test ("Fuzz parameters", "Automation" or "Editor Automation") has left
# parameter 0 off-step in the cache (Chain Mode, a two-entry choice: the cache holds, say,
# 0.29 where the plug-in holds and saves choice 0), the saved 0 comes back and the test reports
# "Chain Mode not restored". Seeds 0x5eed0042, 0x2b7e1516, 0x1d, 0x5 and 0x6 do this. A minimal
# plug-in on the same framework fails them identically with a two-entry choice first, and
# passes with a float first.
#
# LV2: "Plugin state restoration" is left out of the shuffled orders (see
# orvane_run_conformance) because no plug-in on this framework can pass it there. The
# framework's LV2 hosting refreshes its copy of a parameter only from control ports or from the
# values the plug-in sends while processing, and the test sets values, restores the state and
# reads the values back without processing in between: it reads back what it set itself (a
# minimal plug-in fails the same seeds with the same first values). The recall through the LV2
# binary is proven by the suite instead: tests/hosting's lv2_state_round_trip sets every value
# through the LV2 interface, saves and restores the state with the LV2 state extension,
# processes a block and compares all the values and a render with the original's.
ORVANE_CONFORMANCE_SEEDS=(0x71ac749 0x47801c1 0x3)

# orvane_run_conformance BUILD_DIR -- the built VST3 and LV2 through the public validators:
# pluginval at strictness 10 with its editor tests (on a virtual display), in its default
# order and in the shuffled orders above, and Steinberg's VST3 validator with its extensive
# tests. The validators come from ORVANE_PLUGINVAL and ORVANE_VST3_VALIDATOR; without them
# the step is skipped and says why. Logs go to BUILD_DIR/conformance. Returns non-zero when a
# validator fails.
orvane_run_conformance() {
    local build_dir="$1"
    local pluginval="${ORVANE_PLUGINVAL:-}" vst3_validator="${ORVANE_VST3_VALIDATOR:-}"

    if [ -z "$pluginval" ] || [ -z "$vst3_validator" ]; then
        echo "Conformance step skipped: set ORVANE_PLUGINVAL (pluginval) and ORVANE_VST3_VALIDATOR" \
             "(Steinberg's validator) to the validators' paths to run it." >&2
        return 0
    fi

    local tool
    for tool in "$pluginval" "$vst3_validator"; do
        if [ ! -x "$tool" ]; then
            echo "Conformance step: validator not found or not executable: $tool" >&2
            return 1
        fi
    done
    if ! command -v xvfb-run > /dev/null; then
        echo "Conformance step: xvfb-run is missing (package xvfb); pluginval's editor tests need it" >&2
        return 1
    fi

    local vst3="$build_dir/plugins/VST3/Orvane v3.vst3"
    local lv2="$build_dir/plugins/LV2/Orvane v3.lv2"
    local lv2_uri
    lv2_uri="$(sed -n 's/^<\(https\{0,1\}:[^>]*\)>$/\1/p' "$lv2/dsp.ttl" 2> /dev/null | head -n 1 || true)"
    if [ ! -d "$vst3" ] || [ ! -d "$lv2" ] || [ -z "$lv2_uri" ]; then
        echo "Conformance step: built plug-ins missing in $build_dir/plugins" >&2
        return 1
    fi

    local logs="$build_dir/conformance"
    rm -rf "$logs"
    mkdir -p "$logs"

    # pluginval runs with a home of its own: its settings land there, and the framework's LV2
    # hosting finds plug-ins only in ~/.lv2 and the system folders, so the bundle is copied
    # there instead of into the user's folder.
    local home
    home="$(mktemp -d "${TMPDIR:-/tmp}/orvane-conformance.XXXXXX")"
    mkdir -p "$home/.lv2"
    cp -r "$lv2" "$home/.lv2/"
    local dir
    for dir in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib64/lv2 /usr/local/lib64/lv2; do
        if [ -d "$dir" ] && grep -qsF "<$lv2_uri>" "$dir"/*/manifest.ttl; then
            echo "Conformance step: warning: $lv2_uri is also installed in $dir; pluginval may load that one" >&2
        fi
    done

    # Left out of the LV2 runs in the shuffled orders; why, beside ORVANE_CONFORMANCE_SEEDS.
    printf '%s\n' "Plugin state restoration" > "$home/lv2-shuffled-disabled.txt"

    local failures=0 start=$SECONDS
    local format order target name log
    local -a extra

    for format in VST3 LV2; do
        if [ "$format" = VST3 ]; then target="$vst3"; else target="$lv2_uri"; fi

        for order in default "${ORVANE_CONFORMANCE_SEEDS[@]}"; do
            extra=()
            if [ "$order" != default ]; then
                extra=(--randomise --random-seed "$order")
                if [ "$format" = LV2 ]; then
                    extra+=(--disabled-tests "$home/lv2-shuffled-disabled.txt")
                fi
            fi

            name="pluginval-$format-$order"
            log="$logs/$name.log"
            local t0=$SECONDS
            if HOME="$home" nice xvfb-run -a "$pluginval" --strictness-level 10 --validate-in-process \
                    --timeout-ms 120000 "${extra[@]}" "$target" > "$log" 2>&1; then
                echo "pluginval $format, order $order: $(tail -n 1 "$log") ($((SECONDS - t0)) s)" >&2
            else
                failures=$((failures + 1))
                echo "pluginval $format, order $order: FAILED ($((SECONDS - t0)) s), log $log:" >&2
                grep -E '^!!!|FAILED' "$log" | head -n 20 >&2 || true
            fi
        done
    done

    log="$logs/vst3-validator.log"
    local t0=$SECONDS
    if HOME="$home" nice "$vst3_validator" -e "$vst3" > "$log" 2>&1; then
        echo "VST3 validator: $(grep -E '^Result:' "$log" | tail -n 1) ($((SECONDS - t0)) s)" >&2
    else
        failures=$((failures + 1))
        echo "VST3 validator: FAILED ($((SECONDS - t0)) s), log $log:" >&2
        grep -E 'ERROR|Result:' "$log" | head -n 20 >&2 || true
    fi

    rm -rf "$home"
    echo "Conformance step: $failures failed run(s), $((SECONDS - start)) s" >&2
    [ "$failures" -eq 0 ]
}

# Configures a Release build of a source tree (without reconfiguring more than needed) and
# builds the given targets in it.
orvane_build_targets() {
    local source_dir="$1" build_dir="$2"
    shift 2
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$build_dir" --target "$@" -j "$(nproc 2>/dev/null || echo 2)"
}

# Prints the folder that holds a plain copy of a revision's files (under the build folder,
# in src/ beside its own build/), extracting it the first time. A copy, not a worktree, so git
# has nothing to keep track of.
orvane_revision_tree() {
    local sha tree
    sha="$(git -C "$ORVANE_ROOT" rev-parse --verify "$1^{commit}")"
    tree="$ORVANE_ROOT/build/bench-against/${sha:0:12}"
    if [ ! -d "$tree/src" ]; then
        mkdir -p "$tree/src"
        git -C "$ORVANE_ROOT" archive "$sha" | tar -x -C "$tree/src"
    fi
    echo "$tree"
}
