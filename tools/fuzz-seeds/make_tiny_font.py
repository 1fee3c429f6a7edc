#!/usr/bin/env python3
# Writes a tiny TrueType font (family "KvTiny": .notdef, 'A', 'g' and U+3042 as simple outlines) that the font fuzz
# target starts from, so that its mutations reach the glyph, metric and outline code instead of the header checks.
# Usage: make_tiny_font.py OUT.ttf
import struct
import sys


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def glyph(contours):
    """A simple glyph from contours of on-curve points."""
    if not contours:
        return b""
    points = [p for c in contours for p in c]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([0x01] * len(points))  # on curve, 16-bit coordinates
    x = y = 0
    for px, _ in points:
        out += struct.pack(">h", px - x)
        x = px
    for _, py in points:
        out += struct.pack(">h", py - y)
        y = py
    return out + b"\0" * (-len(out) % 4)


GLYPHS = [
    ("notdef", [], 500),
    ("A", [[(50, 0), (250, 700), (450, 0)], [(180, 200), (320, 200), (250, 450)]], 500),
    ("g", [[(60, -200), (60, 500), (440, 500), (440, -200)]], 500),
    ("a-hiragana", [[(100, -50), (100, 750), (900, 750), (900, -50)], [(300, 150), (700, 150), (500, 550)]], 1000),
]
CODES = {0x41: 1, 0x67: 2, 0x3042: 3}


def tables():
    glyf = b""
    loca = []
    for _, contours, _ in GLYPHS:
        loca.append(len(glyf) // 2)
        glyf += glyph(contours)
    loca.append(len(glyf) // 2)
    n = len(GLYPHS)
    max_points = max((sum(len(c) for c in g[1]) for g in GLYPHS), default=0)
    max_contours = max(len(g[1]) for g in GLYPHS)

    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                       0, -200, 1000, 750, 0, 8, 2, 0, 0)
    hhea = struct.pack(">Ihhh Hhhh hhh hhhh hH".replace(" ", ""), 0x00010000, 800, -200, 0, 1000, 0, 0, 1000,
                       1, 0, 0, 0, 0, 0, 0, 0, n)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, n, max_points, max_contours, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", advance, 0) for _, _, advance in GLYPHS)
    loca_table = b"".join(struct.pack(">H", v) for v in loca)

    segments = sorted(CODES.items()) + [(0xFFFF, 0)]
    seg_x2 = 2 * len(segments)
    sub = struct.pack(">HHHHHH", 4, 0, 0, seg_x2, 8, 2) + struct.pack(">H", seg_x2 - 8)
    sub += b"".join(struct.pack(">H", c) for c, _ in segments) + struct.pack(">H", 0)
    sub += b"".join(struct.pack(">H", c) for c, _ in segments)
    sub += b"".join(struct.pack(">H", ((g - c) if c != 0xFFFF else 1) & 0xFFFF) for c, g in segments)
    sub += b"".join(struct.pack(">H", 0) for _ in segments)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub

    names = [(1, "KvTiny"), (2, "Regular"), (4, "KvTiny Regular"), (6, "KvTiny-Regular")]
    strings = b""
    records = b""
    for name_id, text in names:
        data = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    name = struct.pack(">HHH", 0, len(names), 6 + len(records)) + records + strings

    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    return {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca_table,
            b"maxp": maxp, b"name": name, b"post": post}


def font():
    ts = tables()
    tags = sorted(ts)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    entry_selector = power.bit_length() - 1
    header = struct.pack(">IHHHH", 0x00010000, count, power * 16, entry_selector, count * 16 - power * 16)
    offset = len(header) + 16 * count
    directory = b""
    body = b""
    for tag in tags:
        data = ts[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    out = bytearray(header + directory + body)
    # The head table's checkSumAdjustment makes the whole file sum to 0xB1B0AFBA.
    head_at = offset + sum(len(ts[t]) + (-len(ts[t]) % 4) for t in tags[: tags.index(b"head")])
    adjustment = (0xB1B0AFBA - checksum(bytes(out))) & 0xFFFFFFFF
    out[head_at + 8: head_at + 12] = struct.pack(">I", adjustment)
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(font())
