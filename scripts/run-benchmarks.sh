#!/bin/sh
# Runs every benchmark of a benchmark build; each prints its own ratios.
set -e
build=$1
for bench in "$build"/bench/*_bench; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" --benchmark_counters_tabular=true
done
# The SDL host on a still screen under Xvfb, against presenting every frame.
if [ -x "$build/molvo" ] && [ -x "$build/bench/present_peer" ] && command -v Xvfb >/dev/null; then
    echo "== sdl idle screen"
    python3 "$(dirname "$0")/bench-sdl-idle.py" "$build"
fi
