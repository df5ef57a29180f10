#!/bin/bash
# Runs the 64-bit Windows build's presentation benchmark under Wine on a
# virtual display of its own (a Wine prefix of its own too, removed after).
#
# usage: run-windows-present-bench.sh WIN64_BUILD [ROUNDS]
set -u -o pipefail
if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
    echo "usage: $0 WIN64_BUILD [ROUNDS]" >&2
    exit 2
fi
BENCH=$(realpath "$1")/bench/windows_present_bench.exe
[ -f "$BENCH" ] || { echo "run-windows-present-bench: $BENCH is missing (make windows)" >&2; exit 1; }
for tool in wine Xvfb; do
    command -v "$tool" >/dev/null || { echo "run-windows-present-bench: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/molvo-bench-wine.XXXXXX")
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
XVFB_PID=
cleanup() {
    wineserver -k >/dev/null 2>&1
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

exec 5> "$WORK/display"
Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 5>&-
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$WORK/display")

wineboot -i >"$WORK/wineboot.log" 2>&1
wine "$BENCH" "${2:-7}" 2>"$WORK/bench.log" | tr -d '\r'
status=$?
[ $status = 0 ] || cat "$WORK/bench.log" >&2
exit $status
