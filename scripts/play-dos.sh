#!/bin/sh
# Plays the demo adventure as MOLVO.EXE in DOSBox, in a window, with a Sound
# Blaster 16 at A220 I5 D1 H5. The game folder (drive C:) is kept beside the
# program, so settings and the saved game stay between runs.
#
# usage: play-dos.sh MOLVO.EXE DEMO_FOLDER
set -e
if [ $# -ne 2 ] || [ "$1" = "--help" ]; then
    echo "usage: $0 MOLVO.EXE DEMO_FOLDER" >&2
    exit 2
fi
exe=$(realpath "$1")
demo=$(realpath "$2")
game=$(dirname "$exe")/play
mkdir -p "$game"
cp "$exe" "$game/MOLVO.EXE"
cp "$demo/GAME1.WAD" "$game/GAME1.WAD"
cat > "$game/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
autolock=true
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=dynamic
cycles=max
[sblaster]
sbtype=sb16
sbbase=220
irq=5
dma=1
hdma=5
[dos]
xms=true
ems=false
umb=false
[autoexec]
mount c "$game"
c:
SET BLASTER=A220 I5 D1 H5 T6
MOLVO.EXE
exit
CONF
echo "play-dos: F12 ends the game; Ctrl+F10 frees the mouse from the DOSBox window"
exec dosbox -conf "$game/dosbox.conf" -noconsole
