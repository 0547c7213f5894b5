#!/usr/bin/env bash
# Checks the Windows module against the Linux one with each platform's test host (the
# Windows one under Wine):
#   1. both render the built-in sung line with the demo settings, and every output bus
#      matches within the comparison tool's limits (same engine, another compiler and
#      maths library);
#   2. a state saved by each module, restored in the other, renders as it does in the
#      module that saved it.
# Arguments: the Linux build folder and the Windows build folder.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=$(cd "${1:-build}" && pwd)
windows_build=$(cd "${2:-build-windows}" && pwd)

bundle="plugin/Halvyn_artefacts/Release/VST3/VARNOK Halvyn.vst3"
compare="$linux_build/tools/halvyn-render-compare"

if [ -z "${HALVYN_WINE64:-}" ]; then
    for candidate in /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64; do
        [ -x "$candidate" ] && export HALVYN_WINE64="$candidate" && break
    done
fi
export WINEPREFIX="${WINEPREFIX:-$windows_build/wine}"

linux_host() {
    local command="$1"; shift
    "$linux_build/tools/halvyn-host" "$command" "$linux_build/$bundle" "$@"
}

windows_host() {
    local command="$1"; shift
    "$root/cmake/wine-emulator.sh" "$windows_build/tools/halvyn-host.exe" "$command" "$windows_build/$bundle" "$@"
}

# The README's demo: the sung line corrected onto C major, with a third and a fifth.
demo_settings=(--settings "$root/tools/demo-settings.txt")
# For the state check: values away from their defaults on several pages.
state_settings=(--set DryWet=70% --set Voice2State=On --set Voice2Pitch=-5 --set Key=D)

work="$windows_build/cross-check"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

echo "== The sung line through both modules with the demo settings"
linux_host render --signal sung "${demo_settings[@]}" --out linux
windows_host render --signal sung "${demo_settings[@]}" --out windows
# The corrected part at the sung pitch is levelled against its voice's power, and a hold
# keeps it under the voice at note changes; where the two maths libraries round a last bit
# apart, a decision of that levelling can fall a grain apart, and the part's gain then
# stays some 0.05 dB apart for a while: up to 1.9e-3 at a sample and 7.2e-4 RMS on this
# line (the other buses stay within the tool's own limits). These limits leave a margin
# of two over that; a gain change of 0.1 dB or a shift by one sample still fails.
"$compare" linux windows --max-abs 4e-3 --max-rms 1.5e-3

echo "== A state saved by one module restores in the other"
linux_host state --save linux.state "${state_settings[@]}"
windows_host state --save windows.state "${state_settings[@]}"
if cmp -s linux.state windows.state; then
    echo "the two modules save the same state block byte for byte"
else
    echo "the two modules' state blocks differ in their bytes; comparing what they restore"
fi

linux_host render --signal sung --state linux.state --out linux-own-state
linux_host render --signal sung --state windows.state --out linux-windows-state
windows_host render --signal sung --state windows.state --out windows-own-state
windows_host render --signal sung --state linux.state --out windows-linux-state

echo "-- the Windows state in the Linux module"
"$compare" linux-own-state linux-windows-state
echo "-- the Linux state in the Windows module"
"$compare" windows-own-state windows-linux-state
echo "-- the two modules under the same state"
"$compare" linux-own-state windows-own-state
echo "The cross-checks hold."
