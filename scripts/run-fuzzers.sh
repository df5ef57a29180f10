#!/bin/sh
# Runs every fuzz target of a fuzz build for a few seconds each, starting
# from its corpus in fuzz/corpus/<name>/ (new finds go to a scratch folder).
set -e
build=$1
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
found=0
for target in "$build"/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target" _fuzz)
    scratch="$build/fuzz-scratch/$name"
    mkdir -p "$scratch" "$root/fuzz/corpus/$name"
    echo "fuzz: $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$scratch" "$root/fuzz/corpus/$name" 2>"$build/fuzz-$name.log" \
        || { tail -50 "$build/fuzz-$name.log"; echo "fuzz: $name failed"; exit 1; }
done
[ $found -eq 1 ] || echo "fuzz: no targets built"
