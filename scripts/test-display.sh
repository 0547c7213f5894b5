#!/usr/bin/env bash
# Runs a command (the editor tests) on a virtual 1920 x 1080 screen with a small window
# manager: JUCE windows on a bare X server fail for want of the manager's atoms, and a
# screen that size lets the editor open at its design size. The manager's rules keep
# every window at the size it asks for.
set -euo pipefail

if [ -z "${HALVYN_TEST_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" env HALVYN_TEST_DISPLAY=1 bash "$(realpath "$0")" "$@"
fi

openbox --sm-disable --config-file "$(dirname "$(realpath "$0")")/openbox-rc.xml" > /dev/null 2>&1 &
manager=$!
trap 'kill "$manager" 2> /dev/null || true' EXIT

# The manager announces itself on the root window once it runs.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
    sleep 0.05
done

"$@"
