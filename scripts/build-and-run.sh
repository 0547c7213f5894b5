#!/usr/bin/env bash
# Sets up and builds only what the main job runs (the VST3 module and the test host
# halvyn-host), then renders the built-in sung line through the module with the demo
# settings (the line corrected onto C major, with a third and a fifth above it) and writes
# every output bus to render-output/. The tests are built in the same folder, configured
# the same way, by scripts/run-tests.sh, which so compiles nothing of this again.
set -euo pipefail

cd "$(dirname "$0")/.."
# The render needs no network: the module skips its online update check.
export HALVYN_DISABLE_UPDATE_CHECK=1
source scripts/setup.sh

cmake --build build -j "$HALVYN_JOBS" --target Halvyn_VST3 halvyn-host

bundle="build/plugin/Halvyn_artefacts/Release/VST3/VARNOK Halvyn.vst3"
./build/tools/halvyn-host info "$bundle" --settings tools/demo-settings.txt
./build/tools/halvyn-host render "$bundle" --signal sung --settings tools/demo-settings.txt --out render-output
echo "The output buses are in $(pwd)/render-output; the VST3 bundle is $(pwd)/$bundle"
