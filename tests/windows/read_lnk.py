#!/usr/bin/env python3
"""Prints what a shell link (.lnk) file holds, one "key=value" a line:
target (the local path of its link information; where that has no UTF-16
copy, in the ANSI code page, so with "?" for what that cannot hold),
working_dir, arguments, icon_location and icon_index.

usage: read_lnk.py FILE.lnk
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


def c_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("cp1252")


def w_string(data, at):
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def read_link(data):
    if len(data) < 76 or struct.unpack("<I", data[:4])[0] != 0x4C:
        raise ValueError("not a shell link")
    flags = struct.unpack("<I", data[20:24])[0]
    icon_index = struct.unpack("<i", data[56:60])[0]
    at = 76
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack("<H", data[at:at + 2])[0]
    fields = {"icon_index": str(icon_index)}
    if flags & HAS_LINK_INFO:
        size, header_size, info_flags = struct.unpack("<III", data[at:at + 12])
        base_offset, _, suffix_offset = struct.unpack("<III", data[at + 16:at + 28])
        if info_flags & 1 and header_size >= 0x24:
            # The path in UTF-16 as well: it holds any character.
            base_w, suffix_w = struct.unpack("<II", data[at + 28:at + 36])
            fields["target"] = w_string(data, at + base_w) + w_string(data, at + suffix_w)
        elif info_flags & 1:
            fields["target"] = c_string(data, at + base_offset) + c_string(data, at + suffix_offset)
        at += size
    for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative_path"),
                       (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON_LOCATION, "icon_location")):
        if not flags & flag:
            continue
        count = struct.unpack("<H", data[at:at + 2])[0]
        at += 2
        if flags & IS_UNICODE:
            fields[name] = data[at:at + 2 * count].decode("utf-16-le")
            at += 2 * count
        else:
            fields[name] = data[at:at + count].decode("cp1252")
            at += count
    return fields


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    try:
        fields = read_link(open(sys.argv[1], "rb").read())
    except (OSError, ValueError, struct.error) as error:
        print("read_lnk: %s: %s" % (sys.argv[1], error), file=sys.stderr)
        return 1
    for key in sorted(fields):
        print("%s=%s" % (key, fields[key]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
