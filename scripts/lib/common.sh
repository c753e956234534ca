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
