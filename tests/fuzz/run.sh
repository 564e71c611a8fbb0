#!/usr/bin/env bash
# Runs every fuzz target for a while, a few at a time, each on one core, starting from its seeds.
#   tests/fuzz/run.sh [build folder] [seconds per target] [targets at a time] [work folder]
# Found inputs go to <work folder>/<target>/, crashes and hangs to <work folder>/<target>-found/;
# each target's log (executions and findings at the end) to <work folder>/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir="${1:-build-fuzz}"
seconds="${2:-600}"
parallel="${3:-4}"
work="${4:-fuzz-work}"
mkdir -p "$work"

run_one() {
    local target="$1"
    mkdir -p "$work/$target" "$work/$target-found"
    "$build_dir/tests/fuzz/velk_fuzz_$target" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/$target-found/" \
        "$work/$target" "tests/fuzz/corpus/$target" > "$work/$target.log" 2>&1 || true
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}') executions," \
         "$(find "$work/$target-found" -type f | wc -l) findings"
}

targets=()
for source in tests/fuzz/targets/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
done

running=0
for target in "${targets[@]}"; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
