#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (only what is missing), waiting
# for apt's lock while another package run holds it, then configures the release build in
# build/. Safe to run again.
set -euo pipefail

cd "$(dirname "$0")/.."

packages=(
    # toolchain
    g++ cmake ninja-build ccache pkg-config
    # JUCE 7 modules with the VST3 SDK inside
    juce-modules-source
    # system libraries Debian's JUCE links instead of bundling them
    libcurl4-openssl-dev zlib1g-dev libfreetype-dev libfontconfig1-dev libasound2-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
    # tests, benchmarks and the format check
    libgtest-dev libbenchmark-dev libfftw3-dev xvfb xauth clang-format
    # the editor tests' window manager, and the tool that tells when it runs
    openbox x11-utils
    # the GTK host the editor is embedded in by XEmbed, and the XTest input that drives it
    libgtk-3-dev libxtst-dev
    # the fuzz targets (libFuzzer comes with clang's runtime libraries)
    clang-14 libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    # Waits for a package run already under way (a new machine's own) to finish.
    source scripts/apt-lock.sh
    echo "Installing: ${missing[*]}"
    apt_update
    apt_install "${missing[@]}"
fi

# Parallel jobs: one a core, but no more than memory allows, since one compiler process
# on a JUCE module can take 3 GB.
default_jobs() {
    local cores memory_kb by_memory
    cores=$(nproc)
    memory_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
    by_memory=$(( memory_kb / (3 * 1024 * 1024) ))
    [ "$by_memory" -ge 1 ] || by_memory=1
    echo $(( cores < by_memory ? cores : by_memory ))
}
export HALVYN_JOBS="${HALVYN_JOBS:-$(default_jobs)}"

# Configures a build folder with the given options, every time: a folder configured
# earlier with other options is brought to these (CMake rebuilds only what they touch).
configure() {
    local dir="$1"; shift
    mkdir -p "$dir"
    cmake -S . -B "$dir" -G Ninja "$@" > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
}

configure build -DCMAKE_BUILD_TYPE=Release -DHALVYN_SANITIZE=OFF \
    -DHALVYN_BUILD_PLUGIN=ON -DHALVYN_BUILD_TESTS=ON -DHALVYN_BUILD_BENCHMARKS=ON
