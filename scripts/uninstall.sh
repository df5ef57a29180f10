#!/bin/sh
# Removes what `make install` installed, as its list of files says:
#
#     scripts/uninstall.sh LIST
#
# every file in the list, then the game's own folders that are left empty
# (PREFIX/share/molvo); folders that other programs share (bin, the icon
# theme, the manual's sections) stay. The list goes last.
set -e
list=$1
if [ ! -f "$list" ]; then
    echo "uninstall: nothing was installed there from this build ($list is missing)" >&2
    exit 1
fi
while IFS= read -r file; do
    [ -n "$file" ] || continue
    rm -f -- "$file"
    echo "removed $file"
done <"$list"
grep '/share/molvo/' "$list" | while IFS= read -r file; do
    folder=$(dirname -- "$file")
    if [ -d "$folder" ]; then rmdir --ignore-fail-on-non-empty -- "$folder"; fi
done
rm -f -- "$list"
