#!/usr/bin/env python3
"""Writes the sample game's pictures into sample/Data/Images/: a background (an evening sky over a
meadow with a path) and two standing characters on transparent ground. Plain Python (zlib, struct), so the
pictures can be made again anywhere: python3 tools/make_sample_images.py"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sample", "Data", "Images")


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); 8-bit RGBA, no filter."""
    raw = bytearray()
    for y in range(height):
        raw += b"\x00"
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def background(x, y, w=320, h=180):
    horizon = h * 0.62
    if y < horizon:
        sky = mix((40, 60, 140), (240, 170, 120), y / horizon)
        # A pale sun low on the left.
        if (x - 70) ** 2 + (y - horizon + 18) ** 2 <= 14 ** 2:
            sky = (255, 236, 190)
        # Far hills.
        if y > horizon - 12 - 8 * math.sin(x / 23.0):
            sky = mix(sky, (70, 90, 110), 0.7)
        return sky + (255,)
    ground = mix((90, 150, 70), (50, 100, 45), (y - horizon) / (h - horizon))
    # A path that widens toward the viewer.
    t = (y - horizon) / (h - horizon)
    if abs(x - w * 0.55) < 6 + 60 * t:
        ground = mix((200, 180, 140), (170, 150, 110), t)
    return ground + (255,)


def character(body, accent, hair):
    """A standing figure, 96 x 192, on transparent ground."""
    w, h = 96, 192
    cx = w / 2

    def pixel(x, y):
        dx = x - cx
        head_cy, head_r = h * 0.17, h * 0.11
        if (dx * dx + (y - head_cy) ** 2) <= head_r ** 2:
            # Hair on the upper half of the head.
            return (hair if y < head_cy - head_r * 0.2 else (250, 220, 190)) + (255,)
        if h * 0.29 <= y <= h * 0.97 and abs(dx) <= w * 0.17 * (0.7 + (y / h) * 0.6):
            return (body if y < h * 0.62 else accent) + (255,)
        if h * 0.31 <= y <= h * 0.6 and w * 0.2 <= abs(dx) <= w * 0.27:
            return accent + (255,)
        return (0, 0, 0, 0)

    return w, h, pixel


def main():
    write_png("meadow.png", 320, 180, background)
    for name, colours in (("mira.png", ((200, 60, 70), (90, 40, 60), (60, 40, 30))),
                          ("tomas.png", ((60, 110, 190), (40, 50, 80), (200, 170, 60)))):
        w, h, pixel = character(*colours)
        write_png(name, w, h, pixel)


if __name__ == "__main__":
    main()
