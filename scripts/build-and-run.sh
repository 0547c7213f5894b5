#!/usr/bin/env bash
# Sets up and builds everything (VST3 module, test host, tests), then renders the
# built-in sung line through the module and writes every output bus to render-output/.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/setup.sh

cmake --build build -j "$HALVYN_JOBS"

bundle="build/plugin/Halvyn_artefacts/Release/VST3/VARNOK Halvyn.vst3"
./build/tools/halvyn-host info "$bundle"
./build/tools/halvyn-host render "$bundle" --signal sung --out render-output
echo "The output buses are in $(pwd)/render-output; the VST3 bundle is $(pwd)/$bundle"
