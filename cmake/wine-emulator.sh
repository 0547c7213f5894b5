#!/bin/sh
# Runs a Windows program under Wine: CMake's cross-compiling emulator for the Windows
# build, so that ctest and test discovery run the test programs.
#
# Expects WINEPREFIX (a prefix of the build folder's own, created on first use) and
# HALVYN_WINE64 (Debian's wine64, which is not on PATH) in the environment.
#
# Wine's session (its server and background services) is started here, detached from
# this process's output: a background service started by a test program would inherit
# that test's output pipe and hold ctest until the session ends. The server stays a
# minute after the last program, so a test run shares one session.
set -eu

wine64="${HALVYN_WINE64:?names Debian's wine64}"
wineserver="$(dirname "$wine64")/wineserver"
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts to install Wine's .NET and HTML engines: nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

mkdir -p "$WINEPREFIX"
# The lock's descriptor is closed for the session's processes, which outlive this one.
(
    flock 9
    if "$wineserver" -p60 < /dev/null > /dev/null 2>&1 9>&-; then
        "$wine64" wineboot --init < /dev/null > /dev/null 2>&1 9>&-
    fi
) 9> "$WINEPREFIX.lock"

exec "$wine64" "$@"
