#!/usr/bin/env bash
# Fails when any of the project's C++ sources differs from what clang-format makes of it.
# To mend: clang-format -i on the files it names.
set -euo pipefail

cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
[ ${#sources[@]} -gt 0 ] || exit 0

if clang-format --dry-run --Werror "${sources[@]}"; then
    echo "Format check: ${#sources[@]} files as clang-format has them."
else
    echo "Format check failed: run clang-format -i on the files above." >&2
    exit 1
fi
