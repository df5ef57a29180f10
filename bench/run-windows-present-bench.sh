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
. "$(dirname "$(realpath "$0")")/../tests/windows/wine_session.sh"
cleanup() {
    wine_session_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
wine_session_start "$WORK" 1600x1200
wine "$BENCH" "${2:-7}" 2>"$WORK/bench.log" | tr -d '\r'
status=$?
[ $status = 0 ] || cat "$WORK/bench.log" >&2
exit $status
