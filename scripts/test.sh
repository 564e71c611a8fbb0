#!/usr/bin/env bash
# Installs what is missing, builds everything (incrementally, in parallel) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests

build_dir="${VELK_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)"

# GUI tests need a display; start a private X server when there is none.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    display_number=$(( 90 + RANDOM % 100 ))
    Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY=":$display_number"
fi

# No test may touch a real user's files: every file the product writes goes below this root.
test_root="$(mktemp -d)"
trap 'rm -rf "$test_root"; kill ${xvfb_pid:-0} 2>/dev/null || true' EXIT
export VELK_DATA_ROOT="$test_root/data"
export HOME="$test_root/home"
mkdir -p "$VELK_DATA_ROOT/Corvessa/Settings" "$HOME"
# Processors made by tests (plug-in scans included) must never contact the maker's server.
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<CORVESSA_GLOBAL_SETTINGS CV-NewsFeed="http://127.0.0.1:9/" CV-pn1="0"/>\r\n' \
    > "$VELK_DATA_ROOT/Corvessa/Settings/Corvessa.cvs"

ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 900
