#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, then checks the Windows module against the
# Linux one: the same render within a small tolerance, and a state saved by either module
# restored by the other. Expects the Linux build in build/ (scripts/run-tests.sh) and
# the Windows build in build-windows/ (scripts/build-windows.sh); other folders can be
# given as the first and second arguments.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=$(cd "${1:-build}" && pwd)
windows_build=$(cd "${2:-build-windows}" && pwd)
jobs="${HALVYN_WINDOWS_JOBS:-3}"

wine64=""
for candidate in /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64; do
    [ -x "$candidate" ] && wine64="$candidate" && break
done
[ -n "$wine64" ] || { echo "wine64 is missing: run scripts/build-windows.sh" >&2; exit 1; }

export WINEPREFIX="$windows_build/wine"
export HALVYN_WINE64="$wine64"
export WINEDEBUG=-all
wineserver="$(dirname "$wine64")/wineserver"

# A fresh prefix every run, so no state of an earlier run is read back; the session
# ends with the script.
"$wineserver" -k 2> /dev/null || true
rm -rf "$WINEPREFIX"
trap '"$wineserver" -k 2> /dev/null || true' EXIT

# One display for the whole run: Wine's session (made here, with the prefix) starts its
# desktop on it, and the editor tests open windows there. On a busy machine Wine now and
# then fails to start a program at all (it ends at once with no output), so the session's
# start is tried twice, and a test that fails runs once more; one that fails twice fails
# the run.
bash "$root/scripts/test-display.sh" bash -c '{ "$0" wineboot || "$0" wineboot; } && cd "$1" && ctest --output-on-failure --repeat until-pass:2 -j "$2"' \
    "$root/cmake/wine-emulator.sh" "$windows_build" "$jobs"

bash "$root/scripts/cross-check-windows.sh" "$linux_build" "$windows_build"
