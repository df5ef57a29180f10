#!/bin/sh
# Runs every benchmark of a benchmark build; each prints its own ratios.
set -e
build=$1
for bench in "$build"/bench/*_bench; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" --benchmark_counters_tabular=true
done
