#!/usr/bin/python3
"""Draws the binary files of the example site: the pixel font
site/fonts/pixel.woff2, the tile image site/img/tiles.png and the icon
site/favicon.ico. They are committed; run this only to change them.

Needs Debian's python3-fonttools and python3-brotli (for WOFF2).
"""

import os
import struct
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = os.path.join(HERE, "..", "site")

# 5 x 7 pixel letters, top row first.
LETTERS = {
    "a": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "b": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "c": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "d": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "e": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "f": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "g": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "h": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "i": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "j": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "k": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "l": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "m": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "n": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "o": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "p": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "r": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "s": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "t": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "u": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "v": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "w": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "x": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
}

PIXEL = 100  # font units per pixel; the em is 1000, a letter 5 pixels wide and 7 apart
ADVANCE = 7 * PIXEL


def draw(rows):
    pen = TTGlyphPen(None)
    for y, row in enumerate(rows):
        bottom = (6 - y) * PIXEL
        x = 0
        while x < len(row):
            if row[x] != "#":
                x += 1
                continue
            start = x
            while x < len(row) and row[x] == "#":
                x += 1
            # One rectangle per run of pixels, drawn clockwise.
            pen.moveTo((start * PIXEL, bottom))
            pen.lineTo((start * PIXEL, bottom + PIXEL))
            pen.lineTo((x * PIXEL, bottom + PIXEL))
            pen.lineTo((x * PIXEL, bottom))
            pen.closePath()
    return pen.glyph()


def make_font(path):
    names = {ch: "uni%04X" % ord(ch) for ch in LETTERS}
    order = [".notdef", "space"] + [names[ch] for ch in LETTERS]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {ord(" "): "space"}
    for ch, name in names.items():
        cmap[ord(ch)] = name
        if ch.isalpha():
            cmap[ord(ch.upper())] = name
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": draw(["#####"] * 7), "space": TTGlyphPen(None).glyph()}
    for ch, name in names.items():
        glyphs[name] = draw(LETTERS[ch])
    fb.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        glyph = glyphs[name]
        glyph.recalcBounds(fb.font["glyf"])
        metrics[name] = (ADVANCE, getattr(glyph, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Vorlen Pixel", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.font["head"].created = fb.font["head"].modified = 3786220800  # 2024-01-01
    fb.font.flavor = "woff2"
    fb.save(path)


def png(width, height, pixel):
    raw = b"".join(
        b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def tile(x, y):
    # A checkerboard of two greens with an orange diagonal.
    if abs((x % 32) - (y % 32)) < 3:
        return (232, 119, 34)
    return (30, 107, 82) if (x // 16 + y // 16) % 2 else (126, 181, 143)


def icon(x, y):
    inside = 4 <= x < 28 and 4 <= y < 28
    return (232, 119, 34) if inside and (x - 4) // 8 != 1 else (30, 107, 82)


def make_icon(path):
    image = png(32, 32, icon)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


def main():
    os.makedirs(os.path.join(SITE, "fonts"), exist_ok=True)
    os.makedirs(os.path.join(SITE, "img"), exist_ok=True)
    make_font(os.path.join(SITE, "fonts", "pixel.woff2"))
    with open(os.path.join(SITE, "img", "tiles.png"), "wb") as f:
        f.write(png(96, 96, tile))
    make_icon(os.path.join(SITE, "favicon.ico"))


if __name__ == "__main__":
    main()
