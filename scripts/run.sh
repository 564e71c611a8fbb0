#!/usr/bin/env bash
# Installs what is missing, builds the standalone program (incrementally, in parallel) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir="${VELK_BUILD_DIR:-build-run}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$(nproc)" --target VELK_Standalone

program=$(find "$build_dir" -type f -name VELK -path '*Standalone*' | head -n 1)
if [ -z "$program" ]; then
    echo "The standalone program was not built." >&2
    exit 1
fi
exec "$program" "$@"
