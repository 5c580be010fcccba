#!/usr/bin/python3
"""Writes the character width table of the text metrics (src/view/text_metrics_table.cpp).

Each row is a font size from 8 to 48; each entry the width in pixels of a
character 32..126: the character's advance in Liberation Sans Regular
(fonts-liberation2, read from the font's hmtx table through its cmap) scaled
to the size as an em of `size` pixels and rounded (halves up), plus a border
of 2 + size / 24 pixels (integer division).

    tools/width_table.py [font.ttf] > src/view/text_metrics_table.cpp
"""
import struct
import sys

FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"


def advances(path):
    data = open(path, "rb").read()
    tables = {}
    for i in range(struct.unpack(">H", data[4:6])[0]):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode()] = off
    units = struct.unpack(">H", data[tables["head"] + 18:tables["head"] + 20])[0]
    metrics = struct.unpack(">H", data[tables["hhea"] + 34:tables["hhea"] + 36])[0]
    hmtx = tables["hmtx"]
    adv = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0] for i in range(metrics)]
    cmap = tables["cmap"]
    glyph = {}
    for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
        platform, _, off = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        sub = cmap + off
        if platform != 3 or struct.unpack(">H", data[sub:sub + 2])[0] != 4:
            continue
        segs = struct.unpack(">H", data[sub + 6:sub + 8])[0] // 2
        field = lambda k: struct.unpack(">%dH" % segs, data[sub + 14 + k * 2 * segs + (2 if k else 0):][:2 * segs])
        ends, starts, ranges = field(0), field(1), field(3)
        deltas = struct.unpack(">%dh" % segs, data[sub + 16 + 4 * segs:][:2 * segs])
        range_at = sub + 16 + 6 * segs
        for s in range(segs):
            for c in range(max(starts[s], 32), min(ends[s], 126) + 1):
                if ranges[s] == 0:
                    glyph[c] = (c + deltas[s]) & 0xFFFF
                else:
                    a = range_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                    g = struct.unpack(">H", data[a:a + 2])[0]
                    glyph[c] = (g + deltas[s]) & 0xFFFF if g else 0
        break
    return units, [adv[min(glyph.get(c, 0), metrics - 1)] for c in range(32, 127)]


def main():
    units, adv = advances(sys.argv[1] if len(sys.argv) > 1 else FONT)
    out = sys.stdout
    out.write("// The character width table of the text metrics, one row per font size\n")
    out.write("// from 8 to 48, widths of the characters 32 to 126. Written by\n")
    out.write("// tools/width_table.py (which says how the widths are made).\n")
    out.write('#include "view/text_metrics.h"\n\nnamespace zorva::view {\n\n')
    out.write("// clang-format off\n")
    out.write("const uint8_t kCharWidths[41][95] = {\n")
    for size in range(8, 49):
        row = [(2 * a * size + units) // (2 * units) + 2 + size // 24 for a in adv]
        out.write("    {%s},\n" % ", ".join(str(w) for w in row))
    out.write("};\n// clang-format on\n\n}  // namespace zorva::view\n")


main()
