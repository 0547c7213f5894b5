#!/usr/bin/env bash
# Builds the three libFuzzer targets (preset reader, settings file, state block) with
# clang-14 and AddressSanitizer + UndefinedBehaviorSanitizer, then runs each for
# HALVYN_FUZZ_SECONDS (60 by default) from a seed corpus: the factory presets for the
# reader, a few settings files for the second, a few real state blocks for the third, with
# a dictionary of XML tokens. Fails on any crash, leak or sanitizer report, and on any
# input that takes longer than HALVYN_FUZZ_TIMEOUT seconds (2 by default): a hang.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/setup.sh

seconds="${HALVYN_FUZZ_SECONDS:-60}"
timeout="${HALVYN_FUZZ_TIMEOUT:-2}"
# A fixed seed makes a CI run repeat a search; set HALVYN_FUZZ_SEED to another number to
# search further.
seed="${HALVYN_FUZZ_SEED:-1}"

# The engine, the parser and three JUCE modules are compiled here.
configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DHALVYN_FUZZ=ON \
    -DHALVYN_BUILD_PLUGIN=OFF -DHALVYN_BUILD_TESTS=OFF -DHALVYN_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz -j "$HALVYN_JOBS" --target halvyn_fuzz_preset_reader halvyn_fuzz_settings_file halvyn_fuzz_state_block

# The corpora grow while fuzzing, so they live in the build folder, seeded afresh.
work="build-fuzz/corpus"
rm -rf "$work"
mkdir -p "$work/preset_reader" "$work/settings_file" "$work/state_block" "$work/artifacts"
cp resources/presets/*.ptprs "$work/preset_reader/"
cp fuzz/seeds/settings/* "$work/settings_file/"
cp fuzz/seeds/state/* "$work/state_block/"

run() {
    local target="$1"; shift
    echo "Fuzzing $target for ${seconds}s, ${timeout}s at most an input"
    "build-fuzz/fuzz/halvyn_fuzz_$target" "$work/$target" \
        -seed="$seed" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
        -dict=fuzz/xml.dict -artifact_prefix="$work/artifacts/$target-" -print_final_stats=1 "$@" \
        > "$work/$target.log" 2>&1 || { tail -n 60 "$work/$target.log"; echo "Fuzzing $target failed" >&2; return 1; }
    grep -E "^stat::number_of_executed_units|^Done" "$work/$target.log" || true
}

run preset_reader -max_len=65536
run settings_file -max_len=8192
run state_block -max_len=262144
