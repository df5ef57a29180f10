#!/bin/sh
# Builds the Debian binary package of the game from a build folder:
#
#     scripts/make-deb.sh BUILD
#
# installs the build into a staging folder under /usr (stripped, as a
# package ships it, the game in /usr/games), adds the copyright and the changelog, finds the
# shared-library dependencies of the programs (dpkg-shlibdeps), writes the
# control file (dpkg-gencontrol) and packs BUILD/molvo_VERSION_ARCH.deb,
# owned by root whoever builds it. Then lintian looks at it and any error
# fails the build.
set -e
umask 022
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$build/deb
stage=$work/debian/molvo
rm -rf "$work"
mkdir -p "$work/debian"
cp "$here/linux/debian/control" "$here/linux/debian/changelog" "$work/debian/"
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/debian/changelog" -STimestamp)
export SOURCE_DATE_EPOCH

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
# Debian keeps games in /usr/games; the game finds its demo from there too.
mkdir -p "$stage/usr/games"
mv "$stage/usr/bin/molvo" "$stage/usr/games/molvo"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage"/usr/games/* "$stage"/usr/bin/*
gzip -9n "$stage"/usr/share/man/man*/*
mkdir -p "$stage/usr/share/doc/molvo"
cp "$here/linux/debian/copyright" "$stage/usr/share/doc/molvo/copyright"
gzip -9nc "$here/linux/debian/changelog" >"$stage/usr/share/doc/molvo/changelog.gz"

cd "$work"
mkdir -p "$stage/DEBIAN"
dpkg-shlibdeps -Tdebian/molvo.substvars "$stage"/usr/games/* "$stage"/usr/bin/*
dpkg-gencontrol -pmolvo -P"$stage" -Tdebian/molvo.substvars -fdebian/files
(cd "$stage" && find usr -type f -exec md5sum {} + | sort -k 2) >"$stage/DEBIAN/md5sums"
version=$(dpkg-parsechangelog -SVersion)
package=$build/molvo_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "make-deb: $package"
lintian --fail-on error --info "$package"
