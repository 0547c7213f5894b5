#!/usr/bin/env bash
# Sets up and builds if needed (everything in build/: the module and the test host, which
# scripts/build-and-run.sh may have built already, and every test and benchmark program),
# then runs every test: the format check; unit, integration
# (the built VST3 module loaded through JUCE's hosting) and editor tests on a virtual
# screen with a window manager (scripts/test-display.sh); the
# plug-in validators when HALVYN_VALIDATORS names their folder; then the engine's tests
# again in an AddressSanitizer + UndefinedBehaviorSanitizer build with assertions on;
# last the three fuzz targets (preset reader, settings file, state block) for a minute each.
set -euo pipefail

cd "$(dirname "$0")/.."
# Every module loaded here (tests, validators) skips the online update check.
export HALVYN_DISABLE_UPDATE_CHECK=1
source scripts/setup.sh

bash scripts/check-format.sh

cmake --build build -j "$HALVYN_JOBS"
(cd build && ctest -LE gui --output-on-failure -j "$HALVYN_JOBS")
(cd build && bash ../scripts/test-display.sh ctest -L gui --output-on-failure --no-tests=ignore)

bash scripts/run-validators.sh

# Only the headless engine and its tests: no GUI or plug-in module is compiled here.
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVYN_SANITIZE=ON \
    -DHALVYN_BUILD_PLUGIN=OFF -DHALVYN_BUILD_TESTS=ON -DHALVYN_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$HALVYN_JOBS"
(cd build-asan && ctest -L engine --output-on-failure -j "$HALVYN_JOBS")

# The preset reader and the settings file's reader under libFuzzer, a minute each.
bash scripts/run-fuzzers.sh
