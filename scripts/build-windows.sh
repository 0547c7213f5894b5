#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3 module, the test host and the test programs on
# Debian with MinGW-w64, in build-windows/ (or the folder given as the first argument).
# Installs what it misses with apt-get; builds the third-party libraries that Debian has
# only for Linux (libpng and libjpeg from Debian's source packages, GoogleTest from
# Debian's /usr/src/googletest) once, into the build folder. The tests then run under
# Wine with `ctest` in that folder.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
build="${1:-build-windows}"
mkdir -p "$build"
build=$(cd "$build" && pwd)
third_party="$build/third-party"
prefix="$third_party/install"
toolchain="$root/cmake/MingwW64.cmake"

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev wine64
    # the tests under Wine: a display with a window manager for the editor tests, and
    # flock for Wine's session
    xvfb xauth openbox x11-utils util-linux
    cmake ninja-build ccache juce-modules-source googletest
    # apt-get source unpacks with dpkg-source
    dpkg-dev
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

# Waits for a package run already under way (a new machine's own) to finish.
source scripts/apt-lock.sh

apt_updated=0
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_update
    apt_updated=1
    apt_install "${missing[@]}"
fi

# apt-get source needs a deb-src line beside each deb line.
ensure_source_lines() {
    if grep -rqs '^[[:space:]]*\(deb-src\|Types:.*deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    echo "Adding deb-src lines to apt's sources" >&2
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $sudo_cmd tee /etc/apt/sources.list.d/debian-src.sources > /dev/null
    else
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list |
            $sudo_cmd tee /etc/apt/sources.list.d/debian-src.list > /dev/null
    fi
    apt_updated=0
}

# Unpacks a Debian source package into the third-party folder once; prints its folder.
fetch_source() {
    local package="$1" into="$third_party/src/$1" folder version
    mkdir -p "$into"
    folder=$(find "$into" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
    if [ -z "$folder" ]; then
        ensure_source_lines
        if [ "$apt_updated" -eq 0 ]; then
            apt_update
            apt_updated=1
        fi
        # The newest version first; a mirror that lacks it (security updates come and
        # go) leaves an older one of the same release.
        for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V); do
            (cd "$into" && apt-get source -qq "$package=$version" >&2) && break
            rm -rf "${into:?}"/*
        done
        folder=$(find "$into" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
    fi
    [ -n "$folder" ] || { echo "could not fetch the source package $package" >&2; return 1; }
    echo "$folder"
}

jobs="${HALVYN_WINDOWS_JOBS:-3}"

# Configures, builds and installs one CMake project into the prefix, once.
build_library() {
    local name="$1" source="$2"; shift 2
    local stamp="$prefix/.$name-installed"
    [ -f "$stamp" ] && return
    echo "Building $name for Windows"
    cmake -S "$source" -B "$third_party/build-$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DHALVYN_WINDOWS_PREFIX="$prefix" "$@" \
        > "$third_party/$name-configure.log" 2>&1 || { cat "$third_party/$name-configure.log"; return 1; }
    cmake --build "$third_party/build-$name" -j "$jobs" --target install > "$third_party/$name-build.log" 2>&1 ||
        { tail -n 50 "$third_party/$name-build.log"; return 1; }
    touch "$stamp"
}

# ccache shares hits between folders when paths are taken relative to the repository.
export CCACHE_BASEDIR="$root"

mkdir -p "$prefix"

png_source=$(fetch_source libpng1.6)
build_library libpng "$png_source" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

jpeg_source=$(fetch_source libjpeg-turbo)
build_library libjpeg "$jpeg_source" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# JUCE reads libjpeg with its internal declarations, which the install leaves out.
cp -u "$jpeg_source/jpegint.h" "$prefix/include/"

build_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON

echo "Configuring $build"
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHALVYN_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DHALVYN_SANITIZE=OFF \
    -DHALVYN_BUILD_PLUGIN=ON -DHALVYN_BUILD_TESTS=ON -DHALVYN_BUILD_BENCHMARKS=OFF \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }

# Only what ships and what is tested: the module, the test host and the test programs.
cmake --build "$build" -j "$jobs" --target \
    Halvyn_VST3 halvyn-host halvyn_engine_tests halvyn_plugin_tests halvyn_gui_tests halvyn_integration_tests \
    halvyn_hosted_editor_tests halvyn_module_unload_tests

echo "The Windows VST3 bundle is $build/plugin/Halvyn_artefacts/Release/VST3/VARNOK Halvyn.vst3"
