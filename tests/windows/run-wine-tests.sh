#!/bin/bash
# Tests of the two Windows programs under Wine on a virtual X display.
#
# usage: run-wine-tests.sh WIN64_BUILD WIN32_BUILD NATIVE_BUILD
#
# One Wine prefix is created per run and shared by every case. Each case
# starts a program in a game folder written by the native wine_fixture,
# drives it with xdotool and the test driver (which posts window messages),
# looks at screenshots, the per-user files, the registry and the sound that
# Wine's ALSA driver wrote to a file, and expects a clean exit with code 0.
set -u -o pipefail

if [ $# -ne 3 ] || [ "$1" = "--help" ]; then
    echo "usage: $0 WIN64_BUILD WIN32_BUILD NATIVE_BUILD" >&2
    exit 2
fi
WIN64=$(realpath "$1")
WIN32=$(realpath "$2")
NATIVE=$(realpath "$3")
HERE=$(dirname "$(realpath "$0")")

for tool in wine Xvfb xdotool import convert python3; do
    command -v "$tool" >/dev/null || { echo "run-wine-tests: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/molvo-wine.XXXXXX")
export HOME=$WORK/home
mkdir -p "$HOME"
SOUND=$WORK/sound.wav
cat > "$HOME/.asoundrc" <<ALSA
pcm.!default {
    type file
    slave.pcm "null"
    file "$SOUND"
    format "wav"
}
ALSA

. "$HERE/wine_session.sh"
cleanup() {
    wine_session_stop
    if [ "${KEEP_WINE_WORK:-0}" = 1 ]; then echo "run-wine-tests: kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

echo "run-wine-tests: creating the Wine prefix"
SCREEN_W=1024
SCREEN_H=768
wine_session_start "$WORK" ${SCREEN_W}x$SCREEN_H
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1
USERS_DIR=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData 2>/dev/null | grep -v /Public/ | head -1)
USER_DIR=$(dirname "$USERS_DIR")
APPDATA_DIR=$USER_DIR/AppData/Roaming
DOCUMENTS_DIR=$USER_DIR/Documents
DRIVER="$WIN64/stand_in/test_driver.exe"
REG32='C:\windows\syswow64\reg.exe'
UNINSTALL_KEY='Software\Microsoft\Windows\CurrentVersion\Uninstall\Molvo'

GAME=$WORK/game
"$NATIVE/tests/windows/wine_fixture" "$GAME" || { echo "run-wine-tests: no fixture" >&2; exit 1; }
# shellcheck disable=SC1091
. "$GAME/expect.env"
cp "$WIN64/MOLVO_x64.exe" "$WIN32/MOLVO_W95.exe" "$GAME/"

FAILURES=0
CASE=
ACP=$(wine "$DRIVER" acp - 2>/dev/null | tr -d '\r')
if [ "$ACP" = 1251 ] || [ -z "$ACP" ]; then
    echo "run-wine-tests: the ANSI code page is '$ACP', wanted a Western one" >&2
    exit 1
fi
fail() {
    echo "FAIL [$CASE]: $*"
    FAILURES=$((FAILURES + 1))
    import -window root "$WORK/failure-$FAILURES.png" 2>/dev/null
}
begin() {
    CASE=$1
    echo "--- $CASE"
}

# The colour "RRGGBB" of the screen pixel at x y.
pixel() {
    import -window root "$WORK/shot.png" 2>/dev/null
    convert "$WORK/shot.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | cut -c1-6
}

# Waits up to $4 seconds for the pixel at $1 $2 to show one of the colours in $3.
expect_pixel() {
    local x=$1 y=$2 wanted=$3 seconds=$4 seen=
    for _ in $(seq $((seconds * 4))); do
        seen=$(pixel "$x" "$y")
        for colour in $wanted; do [ "$seen" = "$colour" ] && return 0; done
        sleep 0.25
    done
    fail "pixel $x,$y is $seen, wanted one of: $wanted"
    return 1
}

drive() { wine "$DRIVER" "$@" 2>/dev/null | tr -d '\r'; }

# The pixels of the screen's rectangle $2 $3 $4 $5 (x y width height) whose
# grey is above $1 percent, or below it when $1 starts with "-".
pixels_past() {
    local level=${1#-} negate=
    [ "$1" != "$level" ] && negate=-negate level=$((100 - level))
    import -window root "$WORK/shot.png" 2>/dev/null
    convert "$WORK/shot.png" -crop "$4x$5+$2+$3" +repage -colorspace gray $negate -threshold "$level%" \
        -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}

# Waits up to $2 seconds for a notice at the top of the view: white text with
# a black outline where its first line lies (frame rows 44 to 61, x 250 to
# 390), on the screen at the scale $1 ("1.6" for the 64-bit build, "1" for
# the 32-bit one). $3 says what it should tell.
expect_notice() {
    local box
    box=$(python3 -c "s = $1; print(*(round(v * s) for v in (250, 44, 140, 18)))")
    for _ in $(seq $(($2 * 4))); do
        # shellcheck disable=SC2086
        [ "$(pixels_past 85 $box)" -ge 30 ] && [ "$(pixels_past -10 $box)" -ge 30 ] && return 0
        sleep 0.25
    done
    fail "no notice at the top of the view: $3"
}

# Starts a program in the game folder: start_program EXE [ARGS...]
PROGRAM_PID=
start_program() {
    local exe=$1
    shift
    rm -f "$SOUND"
    (cd "$GAME" && exec wine "./$exe" "$@" >"$WORK/program.log" 2>&1) &
    PROGRAM_PID=$!
    xdotool mousemove 40 40   # keys go to the window under the pointer: no window manager
    wait_window MOLVO_WND 20 || fail "no game window; the program said: $(tail -c 400 "$WORK/program.log" | tr '\n' ' ')"
    sleep 0.5
}

wait_window() {
    for _ in $(seq $(($2 * 4))); do
        wine "$DRIVER" find "$1" >/dev/null 2>&1 && return 0
        sleep 0.25
    done
    return 1
}

# Closes the game window and expects the program to end with exit code 0.
close_program() {
    wine "$DRIVER" close MOLVO_WND >/dev/null 2>&1 || fail "no window to close"
    local status=
    for _ in $(seq 60); do
        if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
            wait "$PROGRAM_PID"
            status=$?
            break
        fi
        sleep 0.25
    done
    if [ -z "$status" ]; then
        fail "the program did not end after its window was closed"
        kill "$PROGRAM_PID" 2>/dev/null
        wineserver -k
        return
    fi
    [ "$status" = 0 ] || fail "exit code $status"
}

click() { xdotool mousemove "$1" "$2" click 1; }
key() { xdotool key "$@"; }

same_file() {
    if [ ! -f "$1" ]; then fail "$1 was not written"; return 1; fi
    cmp -s "$1" "$2" || { fail "$1 differs from $2"; return 1; }
}

# A save is written by the game's writer thread: waits up to 5 seconds for
# file $1 to equal $2.
saved_file() {
    for _ in $(seq 20); do cmp -s "$1" "$2" && return 0; sleep 0.25; done
    same_file "$1" "$2"
}

# Byte $2 of file $1 in decimal.
file_byte() { od -An -tu1 -j "$2" -N1 "$1" 2>/dev/null | tr -d ' '; }

# Waits up to 5 s for byte $2 of file $1 to be $3 (settings reach the disk
# through the game's writer thread, later on a busy machine).
file_byte_becomes() {
    for _ in $(seq 20); do [ "$(file_byte "$1" "$2")" = "$3" ] && return 0; sleep 0.25; done
    return 1
}

# "X,Y WxH" of the program's visible window of that class name.
window_geometry() {
    local id
    id=$(xdotool search --onlyvisible --classname "$1" 2>/dev/null | tail -1)
    xdotool getwindowgeometry "$id" 2>/dev/null |
        sed -n -e 's/.*Position: \([-0-9]*,[-0-9]*\).*/\1/p' -e 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p' |
        paste -sd' '
}

expect_sound() {
    if [ ! -s "$SOUND" ]; then
        fail "no sound reached $SOUND"
        return
    fi
    python3 "$HERE/check_sound.py" "$SOUND" "$@" || fail "tones $* not all in the sound"
}

# View centre and title point in screen coordinates: the 64-bit build fills
# the screen height at 4:3 (1024x768 here: scale 1.6), the 32-bit build is 1:1.
VIEW64="514 310"
VIEW32="321 194"
# The room's left hotspot (to the scene SPOT) and right one (two sounds,
# then the scene BOAT).
SPOT64="192 304"
BOAT64="816 304"
SPOT32="120 190"
BOAT32="510 190"

# A click at $1 $2 and at once a move to $3 $4, all within one frame: the
# click must act where it was made. The driver puts all of it in the
# program's queue at once (through X the move may come a frame later).
click_then_move() {
    drive clickmove MOLVO_WND "$1" "$2" "$3" "$4" >/dev/null || fail "cannot click at $1 $2 and move to $3 $4"
}

# ---------------------------------------------------------------------------
begin "x64: title, intro video, room, F5 save (replacing the old file, not writing into it) and its notice, Tab, sound, close"
# The old GAME.SAV is a second name of another file, a save killed an hour
# ago left a temporary file behind, and another game is writing one now.
mkdir -p "$APPDATA_DIR/MOLVO"
echo keep >"$WORK/victim"
ln "$WORK/victim" "$APPDATA_DIR/MOLVO/GAME.SAV"
echo stale >"$APPDATA_DIR/MOLVO/GAME.SAV.~0000BEEF.tmp"
touch -d '1 hour ago' "$APPDATA_DIR/MOLVO/GAME.SAV.~0000BEEF.tmp"
echo live >"$APPDATA_DIR/MOLVO/GAME.SAV.~0000CAFE.tmp"
start_program MOLVO_x64.exe
expect_pixel 700 500 "$TITLE_ENGLISH" 10
click 40 40
expect_pixel $VIEW64 "$INTRO_COLOURS" 5
expect_pixel $VIEW64 "$ROOM" 8   # the intro ends by itself and the game starts
sleep 1
key F5
saved_file "$APPDATA_DIR/MOLVO/GAME.SAV" "$GAME/expected-GAME.SAV"
[ "$(cat "$WORK/victim")" = keep ] || fail "the save wrote into the file behind the old GAME.SAV"
[ "$(ls "$APPDATA_DIR"/MOLVO/*.tmp 2>/dev/null)" = "$APPDATA_DIR/MOLVO/GAME.SAV.~0000CAFE.tmp" ] ||
    fail "not only the other game's live temporary is left: $(ls "$APPDATA_DIR"/MOLVO/)"
rm -f "$APPDATA_DIR/MOLVO/GAME.SAV.~0000CAFE.tmp"
expect_notice 1.6 5 "the game saved"
# The left hotspot (40, 40)-(200, 340) is outlined in yellow while Tab is held:
# its left edge, one frame pixel wide, at screen x 64, softened by the scaling.
outline_shows() {
    import -window root "$WORK/shot.png" 2>/dev/null
    [ "$(convert "$WORK/shot.png" -crop 9x1+60+320 +repage -fx "r>0.63&&g>0.63&&b<0.43" \
        -format "%[fx:round(mean*w*h)]" info: 2>/dev/null)" -ge 1 ]
}
xdotool keydown Tab
for _ in $(seq 12); do outline_shows && break; sleep 0.25; done
outline_shows || fail "Tab held shows no outline of the hotspot"
xdotool keyup Tab
for _ in $(seq 12); do outline_shows || break; sleep 0.25; done
outline_shows && fail "the outline stays after Tab is let go"
click_then_move $SPOT64 $BOAT64
expect_pixel $VIEW64 "$SPOT" 3
close_program
expect_sound "$MUSIC_HZ" "$SOUNDTRACK_HZ"
[ -e "$APPDATA_DIR/MOLVO/GAME.CFG" ] && fail "GAME.CFG written though nothing changed"

begin "x64: a save held in the middle of its write: the game goes on, the later of two saves is kept"
# The preloaded library holds every write into GAME.SAV or its temporaries
# while the gate file is there.
rm -f "$APPDATA_DIR/MOLVO/GAME.SAV"
touch "$WORK/hold"
LD_PRELOAD="$NATIVE/tests/windows/libheld_writes.so" MOLVO_HOLD_GATE="$WORK/hold" MOLVO_HOLD_MATCH=GAME.SAV \
    start_program MOLVO_x64.exe
expect_pixel 700 500 "$TITLE_ENGLISH" 10
click 40 40
expect_pixel $VIEW64 "$INTRO_COLOURS" 5
key Escape
expect_pixel $VIEW64 "$ROOM" 3
key F5
sleep 1
click_then_move $SPOT64 $SPOT64
expect_pixel $VIEW64 "$SPOT" 3   # the frames go on while the save is being written
key F5                           # a second save while the first one is held
sleep 1
[ -e "$APPDATA_DIR/MOLVO/GAME.SAV" ] && fail "GAME.SAV was written though its write was held"
rm -f "$WORK/hold"
for _ in $(seq 20); do
    [ "$(stat -c %s "$APPDATA_DIR/MOLVO/GAME.SAV" 2>/dev/null)" = 288 ] &&
        ! cmp -s "$APPDATA_DIR/MOLVO/GAME.SAV" "$GAME/expected-GAME.SAV" && break
    sleep 0.25
done
[ "$(stat -c %s "$APPDATA_DIR/MOLVO/GAME.SAV" 2>/dev/null)" = 288 ] || fail "no whole GAME.SAV after the held writes"
cmp -s "$APPDATA_DIR/MOLVO/GAME.SAV" "$GAME/expected-GAME.SAV" && fail "the first save was kept, not the later one"
close_program
[ -n "$(ls "$APPDATA_DIR"/MOLVO/*.tmp 2>/dev/null)" ] && fail "temporary files left: $(ls "$APPDATA_DIR"/MOLVO/)"
rm -f "$APPDATA_DIR/MOLVO/GAME.SAV"

begin "x64: a save that fails on the writer thread is told by a notice at the next frame, and the game goes on"
mkdir -p "$APPDATA_DIR/MOLVO/GAME.SAV"   # a folder: the temporary cannot replace it
start_program MOLVO_x64.exe
expect_pixel 700 500 "$TITLE_ENGLISH" 10
key F5
expect_notice 1.6 5 "a save that failed on the writer thread"
drive find '#32770=Pellwick' >/dev/null && fail "a message box stopped the game"
click 40 40
expect_pixel $VIEW64 "$INTRO_COLOURS" 5
close_program
rmdir "$APPDATA_DIR/MOLVO/GAME.SAV"

begin "x64: a damaged archive is told in a box naming it, and the game ends with exit code 1"
DAMAGED=$WORK/damaged
mkdir -p "$DAMAGED"
cp "$WIN64/MOLVO_x64.exe" "$DAMAGED/"
head -c 20000 "$GAME/GAME1.WAD" >"$DAMAGED/GAME1.WAD"   # cut short
(cd "$DAMAGED" && exec wine ./MOLVO_x64.exe >"$WORK/program.log" 2>&1) &
PROGRAM_PID=$!
if drive wait '#32770=Pellwick' 20 >/dev/null; then
    case "$(drive texts '#32770=Pellwick' | tr -d '\r' | tr '\n' ' ')" in
        *"damaged or incomplete"*GAME1.WAD*) ;;
        *) fail "the box does not name the damaged GAME1.WAD: $(drive texts '#32770=Pellwick' | tr '\n' ' ')" ;;
    esac
    drive command '#32770=Pellwick' 1 >/dev/null
else
    fail "no box for the damaged archive"
fi
status=
for _ in $(seq 40); do
    if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then wait "$PROGRAM_PID"; status=$?; break; fi
    sleep 0.25
done
[ "$status" = 1 ] || fail "the game ended with exit code ${status:-none}, not 1"
rm -rf "$DAMAGED"

begin "x64: Alt+Enter leaves and re-enters borderless, remembered in GAME.CFG"
start_program MOLVO_x64.exe
BORDERLESS="0,0 ${SCREEN_W}x$SCREEN_H"
shape=$(window_geometry molvo_x64.exe)
[ "$shape" = "$BORDERLESS" ] || fail "first start is not borderless over the screen ($shape)"
key alt+Return
sleep 1
file_byte_becomes "$APPDATA_DIR/MOLVO/GAME.CFG" 2 0 || fail "GAME.CFG fullscreen flag not cleared"
shape=$(window_geometry molvo_x64.exe)
[ -n "$shape" ] && [ "$shape" != "$BORDERLESS" ] || fail "Alt+Enter did not leave borderless ($shape)"
# The framed window fits the screen (its 1280x960 default would not) and
# its client area keeps 4:3.
read -r fx fy fw fh <<<"$(echo "$shape" | tr ',x' '  ')"
[ "${fx:-0}" -ge 0 ] && [ "${fy:--1}" -ge 0 ] && [ $((fx + fw)) -le "$SCREEN_W" ] && [ $((fy + fh)) -le "$SCREEN_H" ] ||
    fail "the framed window $shape does not fit the ${SCREEN_W}x$SCREEN_H screen"
read -r cl ct cr cb _ <<<"$(drive client MOLVO_WND)"
[ -n "${cb:-}" ] && [ $(((cr - cl) * 3)) -ge $(((cb - ct) * 4 - 3)) ] && [ $(((cr - cl) * 3)) -le $(((cb - ct) * 4)) ] ||
    fail "the framed client area ${cl:-?} ${ct:-?} ${cr:-?} ${cb:-?} is not 4:3"
key alt+F4   # does nothing
sleep 0.5
wait_window MOLVO_WND 1 || fail "Alt+F4 closed the window"
close_program
start_program MOLVO_x64.exe
shape=$(window_geometry molvo_x64.exe)
[ -n "$shape" ] && [ "$shape" != "$BORDERLESS" ] || fail "framed state not remembered ($shape)"
key alt+Return
sleep 1
file_byte_becomes "$APPDATA_DIR/MOLVO/GAME.CFG" 2 1 || fail "GAME.CFG fullscreen flag not set again"
[ "$(window_geometry molvo_x64.exe)" = "$BORDERLESS" ] || fail "Alt+Enter did not go borderless again"
close_program

begin "x64: closed while minimised, and without APPDATA"
start_program MOLVO_x64.exe
wine "$DRIVER" minimize MOLVO_WND >/dev/null 2>&1 || fail "cannot minimise"
sleep 1
close_program   # host_poll sleeps while minimised but still sees the window go
rm -f "$SOUND"
(cd "$GAME" && exec wine cmd /c "set APPDATA=&& MOLVO_x64.exe" >"$WORK/program.log" 2>&1) &
PROGRAM_PID=$!
wait_window MOLVO_WND 20 || fail "no game window"
expect_pixel 700 500 "$TITLE_ENGLISH" 10
key F5
# the current folder takes the files
for _ in $(seq 20); do [ "$(stat -c %s "$GAME/GAME.SAV" 2>/dev/null)" = 288 ] && break; sleep 0.25; done
[ "$(stat -c %s "$GAME/GAME.SAV" 2>/dev/null)" = 288 ] || fail "GAME.SAV not written in the current folder"
close_program
rm -f "$GAME/GAME.SAV" "$GAME/GAME.CFG"

begin "x64 and W95: one game at a time: a second start brings the running game back and ends"
start_program MOLVO_x64.exe
expect_pixel 700 500 "$TITLE_ENGLISH" 10
drive minimize MOLVO_WND >/dev/null || fail "cannot minimise"
sleep 1
for exe in MOLVO_x64.exe MOLVO_W95.exe; do
    (cd "$GAME" && exec timeout 30 wine "./$exe" >"$WORK/second.log" 2>&1)
    status=$?
    [ "$status" = 0 ] || fail "a second start of $exe ended with $status"
done
[ "$(drive list - | grep -c '^MOLVO_WND')" = 1 ] || fail "not one game window: $(drive list - | tr '\n' ' ')"
[ "$(drive iconic MOLVO_WND)" = 0 ] || fail "the running game was not restored"
drive foreground MOLVO_WND || fail "the running game was not brought to the front"
expect_pixel 700 500 "$TITLE_ENGLISH" 10   # and it plays on
close_program

begin "x64 under openbox: a window made smaller than its minimum shows the picture it has room for; beside the picture only the system pointer shows"
openbox --sm-disable >/dev/null 2>&1 &
OPENBOX_PID=$!
for _ in $(seq 40); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.25
done
start_program MOLVO_x64.exe
key alt+Return   # framed
sleep 1
X_WINDOW=$(xdotool search --onlyvisible --classname molvo_x64.exe | tail -1)
# The client as the game has it, "WxH", and the picture's screen pixel at a
# point of the client given in thousandths of its width and height.
game_client() { read -r cl ct cr cb <<<"$(drive client MOLVO_WND)"; echo "$((cr - cl))x$((cb - ct))"; }
client_point() { read -r cl ct cr cb <<<"$(drive client MOLVO_WND)"; echo "$((cl + (cr - cl) * $1 / 1000)) $((ct + (cb - ct) * $2 / 1000))"; }
for size in "400 300" "300 400"; do
    read -r w h <<<"$size"
    xdotool windowsize "$X_WINDOW" "$w" "$h"
    sleep 1.5
    shown=$(window_geometry molvo_x64.exe)
    [ "$(game_client)" = "${shown#* }" ] || fail "the window shows ${shown#* } but the game draws for $(game_client)"
    # 4:3 inside the client, or over its height and cut only at the sides: the title everywhere.
    for corner in "5 5" "995 5" "5 995" "995 995"; do
        expect_pixel $(client_point $corner) "$TITLE_ENGLISH" 5 || break
    done
done
# A client wider than 4:3: black sides beside the picture.
xdotool windowsize "$X_WINDOW" 900 400
for _ in $(seq 20); do   # the window manager's answer comes later on a busy machine
    read -r cl ct cr cb <<<"$(drive client MOLVO_WND)"
    [ $(((${cr:-0} - ${cl:-0}) * 3)) -gt $(((${cb:-0} - ${ct:-0}) * 4)) ] && break
    sleep 0.25
done
[ $(((${cr:-0} - ${cl:-0}) * 3)) -gt $(((${cb:-0} - ${ct:-0}) * 4)) ] || fail "the client $cl $ct $cr $cb is not wider than 4:3 after a resize to 900x400"
pw=$(((cb - ct) * 4 / 3))
px=$((cl + (cr - cl - pw) / 2))
row=$((ct + (cb - ct) * 200 / 480))
xdotool mousemove $((px + 5 * pw / 640)) "$row"      # on the picture, at its left edge
expect_pixel $((px + 3 * pw / 640)) "$row" "$POINTER" 5
xdotool mousemove $((px - 8)) "$row"                   # over the black side beside it
expect_pixel $((px + 3 * pw / 640)) "$row" "$TITLE_ENGLISH" 5
# Framed again after borderless, the window still gets its clicks (Wine's
# hold on the pointer of a window that filled the screen is gone).
click $((px + pw / 2)) "$row"
expect_pixel $((px + pw * 450 / 640)) "$row" "$INTRO_COLOURS" 5
key alt+Return   # borderless again, as the other cases start
sleep 1
close_program
kill "$OPENBOX_PID" 2>/dev/null
wait "$OPENBOX_PID" 2>/dev/null

begin "x64 and W95: without a sound device the game runs silent and its sounds still end"
cp "$HOME/.asoundrc" "$WORK/asoundrc.saved"
printf 'pcm.!default { type hw card 99 }\n' >"$HOME/.asoundrc"
start_program MOLVO_x64.exe
expect_pixel 700 500 "$TITLE_ENGLISH" 10
click 40 40
expect_pixel $VIEW64 "$INTRO_COLOURS" 5   # the video plays without its soundtrack
key Escape
expect_pixel $VIEW64 "$ROOM" 3
click $BOAT64                            # two sounds in a row still end on time
expect_pixel $VIEW64 "$BOAT" 5
close_program
[ -s "$SOUND" ] && fail "sound was written though there is no device"
start_program MOLVO_W95.exe
expect_pixel 320 240 "$TITLE_ENGLISH" 10
click 40 40
expect_pixel $VIEW32 "$INTRO_COLOURS" 5
key Escape
expect_pixel $VIEW32 "$ROOM" 3
click $BOAT32
expect_pixel $VIEW32 "$BOAT" 5
close_program
cp "$WORK/asoundrc.saved" "$HOME/.asoundrc"

begin "x64: a sound device that stops taking buffers: the game drains the mixer itself"
# Wine's output to the sound file is held, so the device hands no buffer back.
touch "$WORK/hold"
LD_PRELOAD="$NATIVE/tests/windows/libheld_writes.so" MOLVO_HOLD_GATE="$WORK/hold" MOLVO_HOLD_MATCH="$SOUND" \
    start_program MOLVO_x64.exe
expect_pixel 700 500 "$TITLE_ENGLISH" 10
click 40 40
expect_pixel $VIEW64 "$INTRO_COLOURS" 5
key Escape
expect_pixel $VIEW64 "$ROOM" 5
click $BOAT64                            # two sounds in a row end on time once the device is given up
expect_pixel $VIEW64 "$BOAT" 10
rm -f "$WORK/hold"
close_program

begin "x64: the store client's user folder and language"
cp "$WIN64/stand_in/steam_api64.dll" "$GAME/"
wine reg add "HKCU\\$UNINSTALL_KEY" /v Language /t REG_DWORD /d 1 /f >/dev/null 2>&1
start_program MOLVO_x64.exe
expect_pixel 700 500 "$TITLE_RUSSIAN" 10   # the store's "russian" beats the registry's English
click 40 40
expect_pixel $VIEW64 "$INTRO_COLOURS" 5
key Escape                                  # skips the intro
expect_pixel $VIEW64 "$ROOM" 3
key F5
saved_file "$APPDATA_DIR/MOLVO/76561198000000042/GAME.SAV" "$GAME/expected-GAME.SAV"
close_program
start_program MOLVO_x64.exe -en
expect_pixel 700 500 "$TITLE_ENGLISH" 10   # a switch beats the store
close_program
rm -f "$GAME/steam_api64.dll"
wine reg delete "HKCU\\$UNINSTALL_KEY" /f >/dev/null 2>&1

# ---------------------------------------------------------------------------
begin "W95: registry language, title, intro, Escape, room, F5 save, sound, close"
wine "$REG32" add "HKLM\\$UNINSTALL_KEY" /v Language /t REG_DWORD /d 0 /f >/dev/null 2>&1
start_program MOLVO_W95.exe
expect_pixel 320 240 "$TITLE_RUSSIAN" 10
click 40 40
expect_pixel $VIEW32 "$INTRO_COLOURS" 5
sleep 1
key Escape
expect_pixel $VIEW32 "$ROOM" 3
key alt+Return   # does nothing in this build
sleep 0.5
[ "$(window_geometry molvo_w95.exe)" = "0,0 640x480" ] || fail "the popup is not 640x480 at 0,0"
sleep 1
key F5
saved_file "$DOCUMENTS_DIR/MOLVO/GAME.SAV" "$GAME/expected-GAME.SAV"
click_then_move $SPOT32 $BOAT32
expect_pixel $VIEW32 "$SPOT" 3
close_program
expect_sound "$MUSIC_HZ" "$SOUNDTRACK_HZ"

begin "W95: a registry language other than 0 or 1 gives the default"
wine "$REG32" add "HKLM\\$UNINSTALL_KEY" /v Language /t REG_DWORD /d 7 /f >/dev/null 2>&1
start_program MOLVO_W95.exe
expect_pixel 320 240 "$TITLE_ENGLISH" 10
close_program
start_program MOLVO_W95.exe -run
expect_pixel 320 240 "$TITLE_RUSSIAN" 10   # "-run" with nothing installed: the game, and it holds "-ru"
close_program
wine "$REG32" delete "HKLM\\$UNINSTALL_KEY" /f >/dev/null 2>&1

# ---------------------------------------------------------------------------
# The archive cut short under a running game: the intro's reads stop
# bringing bytes, the stream handle gives up after its bounded wait, the
# video counts as ended and the game goes on to the room.
intro_offset=$(python3 - "$GAME/GAME1.WAD" <<'PY'
import struct, sys
directory = open(sys.argv[1], "rb").read(16384)
for i in range(1024):
    name, key, s0, s1, s2, size = struct.unpack("<8sBBBBI", directory[i * 16:i * 16 + 16])
    if name.rstrip(b"\0") == b"INTRO" and key == 2 * 16:
        print((s0 | s1 << 8 | s2 << 16) * 2048)
PY
)
for exe in MOLVO_x64.exe MOLVO_W95.exe; do
    begin "$exe: an archive cut short during the intro ends the video at once and is told by a notice"
    cut=$WORK/cut
    rm -rf "$cut"
    mkdir -p "$cut"
    cp "$GAME/GAME1.WAD" "$GAME/$exe" "$cut/"
    (cd "$cut" && exec wine "./$exe" >"$WORK/program.log" 2>&1) &
    PROGRAM_PID=$!
    xdotool mousemove 40 40   # keys go to the window under the pointer: no window manager
    wait_window MOLVO_WND 20 || fail "no game window"
    view=$VIEW32; title_point="320 240"
    [ "$exe" = MOLVO_x64.exe ] && view=$VIEW64 && title_point="700 500"
    expect_pixel $title_point "$TITLE_ENGLISH" 10
    truncate -s $((intro_offset + 200000)) "$cut/GAME1.WAD"
    click 40 40
    expect_pixel $view "$INTRO_COLOURS" 5
    scale=1
    [ "$exe" = MOLVO_x64.exe ] && scale=1.6
    expect_notice $scale 15 "the data that could not be read"
    expect_pixel $view "$ROOM" 15
    drive find '#32770=Pellwick' >/dev/null && fail "a message box stopped the game"
    close_program
done

# ---------------------------------------------------------------------------
# Installer, launcher and uninstaller.

DESKTOP_DIR=$USER_DIR/Desktop
# The Unix path of a C: path.
unix_path() { printf '%s/drive_c/%s' "$WINEPREFIX" "$(printf '%s' "${1#C:\\}" | tr '\\' /)"; }

# reg_value ROOT_KEY NAME: the data of a value of the uninstall entry, text in UTF-8.
reg_value() {
    local root=HKCU
    [ "$BUILD" = W95 ] && root=HKLM32
    drive regvalue "$root" "$UNINSTALL_KEY" "$2"
}
entry_exists() {
    local reg=reg
    [ "$BUILD" = W95 ] && reg=$REG32
    wine "$reg" query "$UNINSTALL_ROOT\\$UNINSTALL_KEY" >/dev/null 2>&1
}
set_install_location() {
    local reg=reg
    [ "$BUILD" = W95 ] && reg=$REG32
    wine "$reg" add "$UNINSTALL_ROOT\\$UNINSTALL_KEY" /v InstallLocation /d "$1" /f >/dev/null 2>&1
}

use_build() {
    BUILD=$1
    if [ "$BUILD" = x64 ]; then
        SETUP=Setup_x64.exe; INSTALLED=MOLVO_x64.exe; UNINSTALL_ROOT=HKCU
    else
        SETUP=Setup_W95.exe; INSTALLED=MOLVO_W95.exe; UNINSTALL_ROOT=HKLM
    fi
}

# A folder to install from: the setup program, the archive and the background.
SOURCE=$WORK/source
mkdir -p "$SOURCE/IMG"
cp "$GAME/GAME1.WAD" "$SOURCE/"
cp "$GAME/IMG/WIN.BMP" "$SOURCE/IMG/"
cp "$WIN64/MOLVO_x64.exe" "$SOURCE/Setup_x64.exe"
cp "$WIN32/MOLVO_W95.exe" "$SOURCE/Setup_W95.exe"
SOURCE_WINDOWS=$(wine winepath -w "$SOURCE" 2>/dev/null | tr -d '\r')

# The pages by a control of their own: @30 language, @40 welcome, @56 setup
# type, @62 copying, @71 complete (their titles change with the language).
wait_page() { drive wait "#32770$1" "${2:-15}" >/dev/null || fail "no page $1"; }

# The setup programs' windows are placed by Wine itself: the virtual display
# has no window manager, which would otherwise be left to carry out the
# background window's maximising (and never does).
for exe in Setup_x64.exe Setup_W95.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
done

# The background window is maximised over the whole screen and IMG\WIN.BMP
# covers it: its yellow left half and cyan right half show at the screen's
# two sides.
check_background() {
    local r
    read -r -a r <<<"$(drive rect MOLVO_SETUP)"
    if [ "${#r[@]}" -ge 5 ]; then
        [ "${r[4]}" = 1 ] && [ "${r[0]}" -le 0 ] && [ "${r[1]}" -le 0 ] && [ "${r[2]}" -ge "$SCREEN_W" ] &&
            [ "${r[3]}" -ge "$SCREEN_H" ] || fail "the background window is not maximised over the screen (${r[*]})"
        expect_pixel 12 $((SCREEN_H / 2)) "$BACKGROUND_LEFT" 5
        expect_pixel $((SCREEN_W - 12)) $((SCREEN_H / 2)) "$BACKGROUND_RIGHT" 5
    else
        fail "no background window"
    fi
}

# Runs the wizard from folder $1 up to the last page: full or cd into $3
# ($4 = 1: check the background picture on the welcome page).
# Leaves the program on its last page (or at the copy error).
SETUP_PID=
LANGUAGE=1   # the language chosen on the first page: English, the default here
wizard_to_end() {
    local from=$1 kind=$2 destination=$3
    # Started from another folder by its full path, as a shortcut would: it
    # takes its files from its own folder.
    local setup_path
    setup_path=$(wine winepath -w "$from/$SETUP" 2>/dev/null | tr -d '\r')
    (cd "$WORK" && exec wine "$setup_path" >"$WORK/setup.log" 2>&1) &
    SETUP_PID=$!
    wait_page "@30"
    if [ "$LANGUAGE" = 0 ]; then
        drive select '#32770@30' 30 0 >/dev/null || fail "cannot choose Russian"
        [ "$(drive text '#32770@30' 30)" = "Russian (Русский)" ] || fail "language list: '$(drive text '#32770@30' 30)'"
    fi
    drive command '#32770@30' 10 >/dev/null
    wait_page "@40"
    if [ "$LANGUAGE" = 0 ]; then
        [ "$(drive text '#32770@40')" = "Добро пожаловать" ] || fail "welcome caption: '$(drive text '#32770@40')'"
        [ "$(drive text '#32770@40' 40)" = "Добро пожаловать в программу установки Пеллвик.  Эта программа установит Пеллвик на Ваш компьютер." ] ||
            fail "welcome text: '$(drive text '#32770@40' 40)'"
        case "$(drive text '#32770@40' 41)" in
            "Перед началом установки рекомендуется"*"выйти из программы установки, затем"*) ;;
            *) fail "welcome advice: '$(drive text '#32770@40' 41)'" ;;
        esac
    fi
    [ "${4:-0}" = 1 ] && check_background
    drive command '#32770@40' 11 >/dev/null
    wait_page "@56"
    [ "$(drive checked '#32770@56' 50)" = 1 ] || fail "\"CD install\" does not start selected"
    [ "$kind" = full ] && drive click '#32770@56' 51 >/dev/null
    drive settext '#32770@56' 56 "$destination" >/dev/null
    drive command '#32770@56' 11 >/dev/null
}

# Waits for the setup program to end with exit code 0.
setup_ends() {
    local status=
    for _ in $(seq 60); do
        if ! kill -0 "$SETUP_PID" 2>/dev/null; then wait "$SETUP_PID"; status=$?; break; fi
        sleep 0.25
    done
    [ "$status" = 0 ] || fail "setup ended with '${status:-still running}'"
}

finish_wizard() {  # $1: 1 to launch the game
    wait_page "@71" 30
    [ "$(drive checked '#32770@71' 71)" = 1 ] || fail "\"Launch now\" does not start ticked"
    [ "$1" = 1 ] || drive click '#32770@71' 71 >/dev/null
    drive command '#32770@71' 15 >/dev/null
    setup_ends
}

check_entry() {  # $1: install folder (C:\...\), $2: full or cd
    local folder=$1 exe="$1$INSTALLED"
    local title=Pellwick
    [ "$LANGUAGE" = 0 ] && title=Пеллвик
    [ "$(reg_value x DisplayName)" = "$title" ] || fail "DisplayName '$(reg_value x DisplayName)'"
    [ "$(reg_value x DisplayIcon)" = "$exe" ] || fail "DisplayIcon '$(reg_value x DisplayIcon)'"
    [ "$(reg_value x UninstallString)" = "\"$exe\" -uninst" ] || fail "UninstallString '$(reg_value x UninstallString)'"
    [ "$(reg_value x Publisher)" = "Orvelle Works" ] || fail "Publisher '$(reg_value x Publisher)'"
    [ "$(reg_value x DisplayVersion)" = 0.1 ] || fail "DisplayVersion '$(reg_value x DisplayVersion)'"
    [ "$(reg_value x InstallLocation)" = "$folder" ] || fail "InstallLocation '$(reg_value x InstallLocation)'"
    [ "$(reg_value x BaseLocation)" = "$SOURCE_WINDOWS" ] || fail "BaseLocation '$(reg_value x BaseLocation)'"
    [ "$(reg_value x Language)" = "0x$LANGUAGE" ] || fail "Language '$(reg_value x Language)'"
    local unix
    unix=$(unix_path "$folder")
    same_file "$unix/$INSTALLED" "$SOURCE/$SETUP"
    if [ "$2" = full ]; then
        same_file "$unix/GAME1.WAD" "$SOURCE/GAME1.WAD"
    else
        [ -e "$unix/GAME1.WAD" ] && fail "a CD install copied the archive"
    fi
    local links
    links=$(ls "$DESKTOP_DIR"/*.lnk 2>/dev/null | wc -l)
    [ "$links" = 2 ] || fail "$links shortcuts on the desktop, wanted 2"
    [ -f "$DESKTOP_DIR/Пеллвик.lnk" ] && [ -f "$DESKTOP_DIR/Pellwick.lnk" ] ||
        fail "shortcuts not named after the titles: $(ls "$DESKTOP_DIR")"
    for link in "$DESKTOP_DIR"/*.lnk; do
        [ -f "$link" ] || continue
        local arguments=-ru caption=Пеллвик
        [ "$(basename "$link")" = Pellwick.lnk ] && arguments=-en && caption=Pellwick
        python3 "$HERE/read_lnk.py" "$link" >"$WORK/link.txt" || { fail "cannot read $link"; continue; }
        for wanted in "working_dir=$folder" "arguments=$arguments" "icon_location=$exe" "icon_index=0"; do
            grep -qxF "$wanted" "$WORK/link.txt" || fail "$(basename "$link"): no $wanted in $(tr '\n' ' ' <"$WORK/link.txt")"
        done
        # The target is the installed program: its path, or (where the ANSI
        # code page cannot spell the folder, as here for a Cyrillic one) its
        # short name, which names the same file.
        local target
        target=$(sed -n 's/^target=//p' "$WORK/link.txt")
        if [ "$target" != "$exe" ] &&
            ! [ "$(wine winepath -u "$target" 2>/dev/null)" -ef "$(unix_path "$exe")" ]; then
            fail "$(basename "$link"): its target '$target' is not $exe"
        fi
        check_link_starts "$link" "$target" "$caption"
    done
}

# Starting a shortcut as the desktop does starts the installed program, in
# the link's language.
check_link_starts() {  # $1: the link file, $2: its target, $3: the window's caption
    local link_windows
    link_windows=$(wine winepath -w "$1" 2>/dev/null | tr -d '\r')
    (cd "$WORK" && exec wine start "$link_windows" >"$WORK/start.log" 2>&1)
    if ! wait_window MOLVO_WND 20; then
        fail "$(basename "$1") started no game: $(tr '\n' ' ' <"$WORK/start.log")"
        return
    fi
    process_runs "$2" || fail "$(basename "$1") started another program than $2"
    [ "$(drive text MOLVO_WND)" = "$3" ] || fail "$(basename "$1"): window caption '$(drive text MOLVO_WND)'"
    drive close MOLVO_WND >/dev/null
    process_ends "$2"
}

# Whether a process runs the executable at that Windows path (grep itself left out).
process_runs() { [ "$(ps -eo args= | grep -iF -- "$1" | grep -vc grep)" -gt 0 ]; }

# Waits until no process runs it.
process_ends() {
    for _ in $(seq 60); do
        process_runs "$1" || return 0
        sleep 0.25
    done
    fail "$1 still runs"
}

# "-run" from the game folder starts the installed copy, which shows the title.
check_launch() {  # $1: install folder
    (cd "$GAME" && exec wine "./$INSTALLED" -run >"$WORK/launcher.log" 2>&1)
    [ $? = 0 ] || fail "the launcher did not end with 0"
    wait_window MOLVO_WND 20 || { fail "-run started no game"; return; }
    local exe="$1$INSTALLED"
    process_runs "$exe" || fail "the running game is not $exe"
    local x=320 y=240 title=$TITLE_ENGLISH
    [ "$BUILD" = x64 ] && x=700 && y=500
    [ "$LANGUAGE" = 0 ] && title=$TITLE_RUSSIAN   # the game takes the language the installer wrote
    expect_pixel $x $y "$title" 10
    local caption=Pellwick
    [ "$LANGUAGE" = 0 ] && caption=Пеллвик
    [ "$(drive text MOLVO_WND)" = "$caption" ] || fail "window caption '$(drive text MOLVO_WND)'"
    drive close MOLVO_WND >/dev/null
    process_ends "$exe"
}

# Without the archive at BaseLocation the installed game asks for the disc,
# in Russian; Cancel ends it.
check_disc_prompt() {  # $1: install folder
    mv "$SOURCE/GAME1.WAD" "$WORK/GAME1.WAD.away"
    (cd "$WORK" && exec wine "$1$INSTALLED" >"$WORK/disc.log" 2>&1) &
    local pid=$!
    local prompt='#32770^Пожалуйста вставьте диск 1'
    if drive wait "$prompt" 20 >/dev/null; then
        [ "$(drive text "$prompt")" = Пеллвик ] || fail "disc prompt caption '$(drive text "$prompt")'"
        drive command "$prompt" 2 >/dev/null
    else
        fail "no disc prompt in Russian ($(drive list - | tr '\n' ' '))"
    fi
    for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    kill -0 "$pid" 2>/dev/null && { fail "the game did not end after Cancel"; kill "$pid"; }
    mv "$WORK/GAME1.WAD.away" "$SOURCE/GAME1.WAD"
}

check_uninstall() {  # $1: install folder
    local unix
    unix=$(unix_path "$1")
    (cd "$WORK" && exec wine "$1$INSTALLED" -uninst >"$WORK/uninstall.log" 2>&1) || fail "-uninst did not end with 0"
    entry_exists && fail "the uninstall entry is still there"
    [ -n "$(ls "$DESKTOP_DIR"/*.lnk 2>/dev/null)" ] && fail "shortcuts are still on the desktop"
    for _ in $(seq 40); do [ -e "$unix" ] || break; sleep 0.25; done
    [ -e "$unix" ] && fail "the install folder $1 is still there"
}

wizard_cases() {
    use_build "$1"
    begin "$BUILD: full install with the background picture, shortcuts, entry, launch now, -run, -uninst"
    wizard_to_end "$SOURCE" full 'C:\Games\Full Molvo' 1
    finish_wizard 1
    wait_window MOLVO_WND 20 || fail "\"Launch now\" started no game"
    drive close MOLVO_WND >/dev/null
    process_ends 'C:\Games\Full Molvo\'"$INSTALLED"
    check_entry 'C:\Games\Full Molvo\' full
    check_launch 'C:\Games\Full Molvo\'
    check_uninstall 'C:\Games\Full Molvo\'

    begin "$BUILD: CD install in Russian into a Cyrillic folder, the archive through BaseLocation, disc prompt, -uninst"
    LANGUAGE=0
    local cyrillic='C:\Игры\Молво с диска'
    wizard_to_end "$SOURCE" cd "$cyrillic"
    finish_wizard 0
    check_entry "$cyrillic\\" cd
    check_launch "$cyrillic\\"
    check_disc_prompt "$cyrillic\\"
    check_uninstall "$cyrillic\\"
    LANGUAGE=1

    begin "$BUILD: with the entry gone, -uninst removes the shortcuts and nothing else"
    wizard_to_end "$SOURCE" cd 'C:\Games\Kept Molvo'
    finish_wizard 0
    local kept
    kept=$(unix_path 'C:\Games\Kept Molvo')
    [ "$(ls "$DESKTOP_DIR"/*.lnk 2>/dev/null | wc -l)" = 2 ] || fail "the install made no shortcuts"
    local reg=reg
    [ "$BUILD" = W95 ] && reg=$REG32
    wine "$reg" delete "$UNINSTALL_ROOT\\$UNINSTALL_KEY" /f >/dev/null 2>&1
    entry_exists && fail "the entry could not be removed for this case"
    (cd "$WORK" && exec wine 'C:\Games\Kept Molvo\'"$INSTALLED" -uninst >"$WORK/uninstall.log" 2>&1) ||
        fail "-uninst did not end with 0"
    sleep 2
    [ -n "$(ls "$DESKTOP_DIR"/*.lnk 2>/dev/null)" ] && fail "shortcuts are still on the desktop"
    [ -f "$kept/$INSTALLED" ] || fail "the install folder went without an entry naming it"
    rm -rf "$kept"

    begin "$BUILD: a copy error names the file and the reason, takes back what it copied, writes no entry"
    local broken=$WORK/broken-$BUILD
    mkdir -p "$broken"
    cp "$SOURCE/$SETUP" "$broken/"   # no archive to copy
    mkdir -p "$WINEPREFIX/drive_c/Games"
    wizard_to_end "$broken" full 'C:\Games\Broken\Molvo'
    local message='#32770^An error occurred while copying file!'
    if drive wait "$message" 30 >/dev/null; then
        local text
        text=$(drive texts "$message" | tr -d '\r' | tr '\n' ' ')
        local source_windows
        source_windows=$(wine winepath -w "$broken/GAME1.WAD" 2>/dev/null | tr -d '\r')
        case "$text" in
            *"$source_windows"*) ;;
            *) fail "the copy-error message does not name $source_windows: $text" ;;
        esac
        case "$text" in
            *"cannot find"*|*"not found"*|*"not exist"*) ;;
            *) fail "the copy-error message gives no reason: $text" ;;
        esac
    else
        fail "no copy-error message"
    fi
    drive command "$message" 1 >/dev/null
    setup_ends
    entry_exists && fail "a failed copy wrote the uninstall entry"
    [ -n "$(ls "$DESKTOP_DIR"/*.lnk 2>/dev/null)" ] && fail "a failed copy made shortcuts"
    [ -e "$WINEPREFIX/drive_c/Games/Broken" ] && fail "a failed copy left $(find "$WINEPREFIX/drive_c/Games/Broken")"
    [ -d "$WINEPREFIX/drive_c/Games" ] || fail "a failed copy removed a folder it did not make"

    begin "$BUILD: a destination too long for 260 characters is refused with the copy-error message"
    local long='C:\Games'
    while [ ${#long} -lt 270 ]; do long="$long\\Folder"; done
    wizard_to_end "$SOURCE" cd "$long"
    drive wait "$message" 30 >/dev/null || fail "no copy-error message for a long destination"
    drive command "$message" 1 >/dev/null
    setup_ends
    entry_exists && fail "a refused destination wrote the uninstall entry"
    [ -e "$WINEPREFIX/drive_c/Games/Folder" ] && fail "folders of the refused destination were made"

    begin "$BUILD: a poisoned InstallLocation removes nothing"
    local c_drive=$WINEPREFIX/drive_c
    mkdir -p "$c_drive/Victim" "$c_drive/Games/A&B"
    echo keep >"$c_drive/Victim/keep.txt"
    echo keep >"$c_drive/keep-root.txt"
    cp "$SOURCE/$SETUP" "$c_drive/Games/A&B/$INSTALLED"
    for value in 'C:\' 'C:\Victim\' 'C:\Games\A&B\' 'C:\Games\..\'; do
        set_install_location "$value"
        (cd "$GAME" && exec wine "./$INSTALLED" -uninst >"$WORK/uninstall.log" 2>&1)
        entry_exists && fail "the entry with $value was not removed"
    done
    sleep 2.5
    [ -f "$c_drive/keep-root.txt" ] || fail "the drive root lost a file"
    [ -f "$c_drive/Victim/keep.txt" ] || fail "a folder without the executable was removed"
    [ -f "$c_drive/Games/A&B/$INSTALLED" ] || fail "a folder with & was removed"
    rm -rf "$c_drive/Victim" "$c_drive/Games/A&B" "$c_drive/keep-root.txt"
}

wizard_cases x64

begin "W95: on 64-bit Windows Setup_W95.exe hands over to Setup_x64.exe"
(cd "$SOURCE" && exec wine ./Setup_W95.exe -run >"$WORK/setup.log" 2>&1) || fail "Setup_W95.exe did not end with 0"
drive wait '#32770@30' 15 >/dev/null || fail "Setup_x64.exe was not started"
process_runs Setup_x64.exe || fail "the wizard shown is not Setup_x64.exe's"
drive command '#32770@30' 13 >/dev/null
process_ends Setup_x64.exe
# Started from another folder: Setup_x64.exe is looked for beside it.
(cd "$WORK" && exec wine "$SOURCE_WINDOWS\\Setup_W95.exe" >"$WORK/setup.log" 2>&1) ||
    fail "Setup_W95.exe from another folder did not end with 0"
drive wait '#32770@30' 15 >/dev/null || fail "Setup_x64.exe beside Setup_W95.exe was not started"
drive command '#32770@30' 13 >/dev/null
process_ends Setup_x64.exe
lone=$WORK/lone
mkdir -p "$lone"
cp "$SOURCE/Setup_W95.exe" "$lone/"
(cd "$lone" && exec wine ./Setup_W95.exe >"$WORK/setup.log" 2>&1) &
SETUP_PID=$!
missing='#32770^The 64-bit Setup program could not be started:'
if drive wait "$missing" 15 >/dev/null; then
    case "$(drive texts "$missing" | tr '\n' ' ')" in
        *'lone\Setup_x64.exe'*) ;;
        *) fail "the message does not name the missing Setup_x64.exe: $(drive texts "$missing" | tr '\n' ' ')" ;;
    esac
    drive command "$missing" 1 >/dev/null
else
    fail "a lone Setup_W95.exe did not say that Setup_x64.exe is missing"
fi
setup_ends
drive find '#32770@30' >/dev/null && fail "a lone Setup_W95.exe showed the wizard"

# As on a 32-bit Windows of major version 5, so that the 32-bit wizard runs itself.
for exe in Setup_W95.exe MOLVO_W95.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe" /v Version /d winxp /f >/dev/null 2>&1
done
wizard_cases W95

begin "W95: before Windows 5: no language page; -uninst deletes only the archive"
for exe in Setup_W95.exe MOLVO_W95.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe" /v Version /d win98 /f >/dev/null 2>&1
done
(cd "$SOURCE" && exec wine ./Setup_W95.exe >"$WORK/setup.log" 2>&1) &
SETUP_PID=$!
wait_page "@40"
drive find '#32770@30' >/dev/null && fail "a language page before Windows 5"
drive find MOLVO_SETUP >/dev/null || fail "no background window with the first page"
check_background
drive command '#32770@40' 11 >/dev/null
wait_page "@56"
drive click '#32770@56' 51 >/dev/null
drive settext '#32770@56' 56 'C:\Games\Old Molvo' >/dev/null
drive command '#32770@56' 11 >/dev/null
finish_wizard 0
old=$(unix_path 'C:\Games\Old Molvo')
(cd "$WORK" && exec wine 'C:\Games\Old Molvo\MOLVO_W95.exe' -uninst >"$WORK/uninstall.log" 2>&1)
sleep 1.5
[ -e "$old/GAME1.WAD" ] && fail "the archive was not deleted"
[ -f "$old/MOLVO_W95.exe" ] || fail "the executable went too"
entry_exists && fail "the uninstall entry is still there"
[ -n "$(ls "$DESKTOP_DIR"/*.lnk 2>/dev/null)" ] && fail "shortcuts are still on the desktop"

echo "run-wine-tests: $FAILURES failure(s)"
[ "$FAILURES" = 0 ]
