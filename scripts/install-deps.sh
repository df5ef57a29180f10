#!/bin/sh
# Installs the Debian packages given as arguments that are not installed yet,
# through sudo when not root. Does nothing when all are present.
set -e
missing=""
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    run_as_root=""
elif command -v sudo >/dev/null 2>&1; then
    run_as_root="sudo"
else
    echo "install-deps: these packages are missing and neither root nor sudo is available:$missing" >&2
    exit 1
fi

# 32-bit Windows programs under Wine need the i386 architecture.
case "$missing" in
    *wine32*)
        if ! dpkg --print-foreign-architectures | grep -q i386; then
            $run_as_root dpkg --add-architecture i386
        fi ;;
esac

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$run_as_root apt-get update -q
# shellcheck disable=SC2086
$run_as_root apt-get install -y -q --no-install-recommends $missing
