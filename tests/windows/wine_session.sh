# A Wine session of its own for a test or benchmark script (sourced, bash):
# a new Wine prefix in WORK, a Western locale and a virtual X display.
#
#   wine_session_start WORK WIDTHxHEIGHT   sets WINEPREFIX and DISPLAY
#   wine_session_stop                      ends Wine and the display
#
# The locale is a Western one on purpose: the system's ANSI code page is not
# the one of the programs' Russian texts, which must come out right anyway.

WINE_SESSION_XVFB_PID=

wine_session_start() {
    local work=$1 screen=$2
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    exec 5> "$work/display"
    Xvfb -displayfd 5 -screen 0 "${screen}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    WINE_SESSION_XVFB_PID=$!
    exec 5>&-
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -1 "$work/display")
    wineboot -i >"$work/wineboot.log" 2>&1
}

wine_session_stop() {
    wineserver -k >/dev/null 2>&1
    [ -n "$WINE_SESSION_XVFB_PID" ] && kill "$WINE_SESSION_XVFB_PID" 2>/dev/null
    WINE_SESSION_XVFB_PID=
}
