#!/usr/bin/env bash
# Runs pluginval (strictness 10, editor tests included) and Steinberg's VST3 validator on
# the built module when HALVYN_VALIDATORS names their folder; without it, says they were
# skipped. Exits non-zero when either fails, or when the folder named lacks one of them.
set -euo pipefail

cd "$(dirname "$0")/.."

bundle="${1:-build/plugin/Halvyn_artefacts/Release/VST3/VARNOK Halvyn.vst3}"
validators="${HALVYN_VALIDATORS:-}"

if [ -z "$validators" ]; then
    echo "Validators skipped: set HALVYN_VALIDATORS to a folder holding pluginval and vst3-validator."
    exit 0
fi
for tool in pluginval vst3-validator; do
    if [ ! -x "$validators/$tool" ]; then
        echo "Validators: $validators/$tool is missing or not executable." >&2
        exit 1
    fi
done

log_dir="build/validators"
mkdir -p "$log_dir"

run() {
    local name="$1"; shift
    if "$@" > "$log_dir/$name.log" 2>&1; then
        echo "$name: passed ($(tail -n 3 "$log_dir/$name.log" | grep -E 'SUCCESS|Result' | head -n 1))"
    else
        cat "$log_dir/$name.log"
        echo "$name: FAILED" >&2
        return 1
    fi
}

# The editor tests open windows: they get the same virtual screen and window manager
# as the project's own editor tests.
run pluginval bash scripts/test-display.sh "$validators/pluginval" --strictness-level 10 --validate-in-process \
    --validate "$bundle"
run vst3-validator "$validators/vst3-validator" -e "$bundle"
