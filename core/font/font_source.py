#!/usr/bin/env python3
"""Writes the core's bitmap font as a C++ header from a PCF font.

The game draws its own text (captions and notices) in Russian and English,
so the program carries a font of its own: the glyphs of ASCII, Latin-1,
Cyrillic and a few punctuation marks, taken from a PCF font of a Debian
package at build time and written as constant tables. Every glyph sits in a
cell of one size (the font must be monospaced and fit the cell); each row is
a 16-bit word whose top bit is the leftmost pixel.

    font_source.py FONT.pcf[.gz] OUTPUT.h --cell WIDTHxHEIGHT
"""

import argparse
import gzip
import os
import struct
import sys

PCF_MAGIC = b"\x01fcp"
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_ACCELERATORS = 1 << 1
PCF_BYTE_MSB = 1 << 2
PCF_BIT_MSB = 1 << 3
PCF_COMPRESSED_METRICS = 0x100

# What the game's texts use: every code point here that the font has is
# taken; those of REQUIRED must be there.
WANTED = (
    list(range(0x20, 0x7F))
    + list(range(0xA0, 0x100))
    + list(range(0x400, 0x460))
    + list(range(0x2010, 0x2028))
    + [0x2030, 0x2039, 0x203A, 0x20AC, 0x2116, 0xFFFD]
)
REQUIRED = list(range(0x20, 0x7F)) + list(range(0x410, 0x450)) + [0x401, 0x451]


class PcfError(Exception):
    pass


class Table:
    """One table of a PCF file: its format word and a reader of its numbers."""

    def __init__(self, data, offset, size):
        # Writers may count padding past the end of the file in the last
        # table's size: only the bytes there are taken, and a read past them fails.
        self.data = data[offset:offset + size]
        if len(self.data) < 4:
            raise PcfError("a table lies outside the file")
        (self.format,) = struct.unpack_from("<I", self.data, 0)
        self.order = ">" if self.format & PCF_BYTE_MSB else "<"

    def numbers(self, kind, offset, count=1):
        return struct.unpack_from(self.order + kind * count, self.data, offset)


def read_tables(data):
    if data[:4] != PCF_MAGIC:
        raise PcfError("not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, _format, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = Table(data, offset, size)
    return tables


def read_metrics(table):
    """(left bearing, right bearing, width, ascent, descent) of every glyph."""
    if table.format & PCF_COMPRESSED_METRICS:
        (count,) = table.numbers("h", 4)
        return [tuple(b - 0x80 for b in table.data[6 + 5 * i:11 + 5 * i]) for i in range(count)]
    (count,) = table.numbers("i", 4)
    return [table.numbers("h", 8 + 12 * i, 5) for i in range(count)]


def read_bitmaps(table, metrics):
    """Each glyph's rows as lists of 0/1, from its left bearing to its right."""
    (count,) = table.numbers("i", 4)
    offsets = table.numbers("i", 8, count)
    start = 8 + 4 * count + 16
    pad = 1 << (table.format & 3)
    unit = 1 << ((table.format >> 4) & 3)
    msb_bits = table.format & PCF_BIT_MSB
    swap_units = bool(table.format & PCF_BYTE_MSB) != bool(msb_bits) and unit > 1
    glyphs = []
    for index in range(count):
        left, right, _width, ascent, descent = metrics[index]
        width, height = right - left, ascent + descent
        stride = (width + 8 * pad - 1) // (8 * pad) * pad
        raw = bytearray(table.data[start + offsets[index]:start + offsets[index] + stride * height])
        if len(raw) < stride * height:
            raise PcfError("glyph %d runs past its table" % index)
        if swap_units:
            for at in range(0, len(raw), unit):
                raw[at:at + unit] = raw[at:at + unit][::-1]
        rows = []
        for y in range(height):
            row = []
            for x in range(width):
                byte = raw[y * stride + x // 8]
                bit = 7 - x % 8 if msb_bits else x % 8
                row.append((byte >> bit) & 1)
            rows.append(row)
        glyphs.append(rows)
    return glyphs


def read_encoding(table):
    """Code point -> glyph index."""
    min2, max2, min1, max1, _default = table.numbers("H", 4, 5)
    columns = max2 - min2 + 1
    count = columns * (max1 - min1 + 1)
    indices = table.numbers("H", 14, count)
    encoding = {}
    for i, glyph in enumerate(indices):
        if glyph != 0xFFFF:
            encoding[(min1 + i // columns) * 256 + min2 + i % columns] = glyph
    return encoding


def font_ascent(tables):
    table = tables.get(PCF_BDF_ACCELERATORS) or tables.get(PCF_ACCELERATORS)
    if table is None:
        raise PcfError("no accelerator table")
    (ascent,) = table.numbers("i", 12)
    return ascent


def cell_rows(metric, rows, ascent, cell_width, cell_height, code):
    """The glyph placed in its cell, as 16-bit words (top bit leftmost)."""
    left, _right, advance, glyph_ascent, _descent = metric
    if advance != cell_width:
        raise PcfError("U+%04X is %d pixels wide, not %d" % (code, advance, cell_width))
    words = [0] * cell_height
    top = ascent - glyph_ascent
    for y, row in enumerate(rows):
        for x, bit in enumerate(row):
            cx, cy = left + x, top + y
            if not bit:
                continue
            if not (0 <= cx < cell_width and 0 <= cy < cell_height):
                raise PcfError("U+%04X does not fit the cell" % code)
            words[cy] |= 0x8000 >> cx
    return words


def font_header(source_name, cell_width, cell_height, baseline, glyphs):
    lines = [
        "// Generated by core/font/font_source.py from %s at build time; not edited by hand." % source_name,
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "inline constexpr int32_t FONT_CELL_WIDTH = %d;" % cell_width,
        "inline constexpr int32_t FONT_CELL_HEIGHT = %d;" % cell_height,
        "inline constexpr int32_t FONT_BASELINE = %d;" % baseline,
        "inline constexpr int32_t FONT_GLYPH_COUNT = %d;" % len(glyphs),
        "",
        "// Ascending, so that a glyph is found by binary search.",
        "inline constexpr uint32_t font_code_points[FONT_GLYPH_COUNT] = {",
    ]
    codes = [code for code, _ in glyphs]
    for at in range(0, len(codes), 10):
        lines.append("    " + ", ".join("0x%04X" % c for c in codes[at:at + 10]) + ",")
    lines.append("};")
    lines.append("")
    lines.append("// Row by row from the top; bit 15 is the leftmost pixel.")
    lines.append("inline constexpr uint16_t font_rows[FONT_GLYPH_COUNT][FONT_CELL_HEIGHT] = {")
    for code, words in glyphs:
        lines.append("    {" + ", ".join("0x%04X" % w for w in words) + "},  // U+%04X" % code)
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Writes the core's font header from a PCF font.")
    parser.add_argument("font")
    parser.add_argument("output")
    parser.add_argument("--cell", required=True, help="WIDTHxHEIGHT of every glyph, at most 16 wide")
    options = parser.parse_args()
    cell_width, cell_height = (int(n) for n in options.cell.split("x"))
    if not 0 < cell_width <= 16 or cell_height <= 0:
        parser.error("a cell is 1 to 16 pixels wide")
    try:
        opener = gzip.open if options.font.endswith(".gz") else open
        with opener(options.font, "rb") as f:
            data = f.read()
        tables = read_tables(data)
        for needed in (PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS):
            if needed not in tables:
                raise PcfError("table %d is missing" % needed)
        metrics = read_metrics(tables[PCF_METRICS])
        bitmaps = read_bitmaps(tables[PCF_BITMAPS], metrics)
        encoding = read_encoding(tables[PCF_BDF_ENCODINGS])
        ascent = font_ascent(tables)
        missing = [c for c in REQUIRED if c not in encoding]
        if missing:
            raise PcfError("the font lacks " + ", ".join("U+%04X" % c for c in missing))
        glyphs = []
        for code in sorted(c for c in WANTED if c in encoding):
            index = encoding[code]
            glyphs.append((code, cell_rows(metrics[index], bitmaps[index], ascent, cell_width, cell_height, code)))
    except (OSError, PcfError, struct.error) as error:
        sys.exit("font_source.py: %s: %s" % (options.font, error))
    header = font_header(options.font.rsplit("/", 1)[-1], cell_width, cell_height, ascent, glyphs)
    with open(options.output + ".tmp", "w") as f:
        f.write(header)
    os.replace(options.output + ".tmp", options.output)


if __name__ == "__main__":
    main()
