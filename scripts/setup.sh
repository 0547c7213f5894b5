#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (only what is missing), then
# configures the release build in build/. Safe to run again.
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
    # tests and benchmarks
    libgtest-dev libbenchmark-dev libfftw3-dev xvfb xauth
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    echo "Installing: ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs="${HALVYN_JOBS:-$(nproc)}"
export HALVYN_JOBS="$jobs"

configure() {
    local dir="$1"; shift
    [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "$@"
}

configure build -DCMAKE_BUILD_TYPE=Release
