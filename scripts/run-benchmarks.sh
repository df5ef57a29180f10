#!/bin/sh
# Runs every benchmark of a benchmark build; each prints its own ratios.
# The Cinepak benchmark also decodes the demo's videos when the build has
# made them (make bench builds the demo first).
set -e
build=$1
for bench in "$build"/bench/*_bench; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    if [ "$(basename "$bench")" = cinepak_bench ]; then
        set -- "$build"/demo-work/layout/FMV/*.AVI
        [ -e "$1" ] || set --
        # Each decoder and ffmpeg in five runs, interleaved at random, the
        # median of each kept: a shared machine's slow spells then reach
        # all of them alike.
        "$bench" --benchmark_counters_tabular=true --benchmark_repetitions=5 \
            --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
    else
        "$bench" --benchmark_counters_tabular=true
    fi
done
# molvo-tool decode on a ten-minute sound, against ffmpeg decoding it.
if [ -x "$build/molvo-tool" ] && command -v ffmpeg >/dev/null; then
    echo "== tool decode"
    python3 "$(dirname "$0")/bench-tool-decode.py" "$build"
fi
# The SDL host on a still screen under Xvfb, against presenting every frame.
if [ -x "$build/molvo" ] && [ -x "$build/bench/present_peer" ] && command -v Xvfb >/dev/null; then
    echo "== sdl idle screen"
    python3 "$(dirname "$0")/bench-sdl-idle.py" "$build"
fi
# The SDL host playing the intro fullscreen at 1920x1080, against ffplay
# showing the same video in a window of that size.
if [ -x "$build/molvo" ] && command -v ffplay >/dev/null && command -v Xvfb >/dev/null; then
    echo "== sdl video fullscreen"
    python3 "$(dirname "$0")/bench-sdl-video.py" "$build"
fi
