#!/usr/bin/env python3
"""Makes the files the starter game has beyond the sample's, in examples/starter/Data/:
- Images/white.png, an 8 x 8 white picture that fade.txt and flash.txt stretch over the screen as a nine-patch
  (tinted black for a fade);
- the grey pictures of the wipes that `image` and `screenOut` take, each of the game's size, dark first: wipe.png
  (from black at the left to white at the right), blinds.png (eight bands across the screen, each from dark at its
  top to light at its bottom), squares.png (16 x 9 squares of 80 pixels, each from dark at its middle to light at
  its edge) and iris.png (from black at the middle of the screen to white at its corners);
- Images/spot.png, the round light of spotlight.txt's mask: 320 x 320, opaque in its middle, its edge fading to
  clear;
- the buttons of menu.txt, Images/menu_<width>_idle.png, _hover.png and _press.png for the widths 240, 360, 480,
  600 and 720, 50 pixels high: the starter's choice_idle.png, choice_hover.png and choice_press.png (240 x 60)
  stretched between their rounded ends;
- SFX/bell.wav, a short bell (a few decaying partials, 0.8 s, 8 kHz, 16-bit mono WAV) for the sound examples.
Plain Python; the output is committed, run it again only to change them:
python3 tools/make_starter_extras.py"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
STARTER = os.path.join(HERE, "..", "examples", "starter", "Data")
IMAGES = os.path.join(STARTER, "Images")
WIDTH, HEIGHT = 1280, 720
RATE = 8000
LENGTH = 0.8
# Partials of the bell: (frequency Hz, loudness, decay per second).
PARTIALS = [(880.0, 0.5, 5.0), (1760.0, 0.25, 8.0), (2640.0, 0.12, 12.0), (1320.0, 0.1, 6.0)]
MENU_WIDTHS = [240, 360, 480, 600, 720]
MENU_HEIGHT = 50
# The rounded ends of the button pictures, kept as they are when a picture is stretched.
BUTTON_EDGE = 14


def png_rows(width, height, rows):
    """A PNG of the given rows (each the RGBA bytes of one row); 8-bit RGBA, no filter."""
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def png_bytes(width, height, row):
    """A PNG whose every row is row."""
    return png_rows(width, height, [row] * height)


def grey_png(level):
    """A grey picture of the game's size: level(x, y) gives each pixel's level from 0 to 1."""
    rows = []
    for y in range(HEIGHT):
        rows.append(b"".join(bytes((max(0, min(255, round(level(x, y) * 255))),) * 3 + (255,)) for x in range(WIDTH)))
    return png_rows(WIDTH, HEIGHT, rows)


def read_png(path):
    """The width, height and rows (lists of RGBA tuples) of an 8-bit RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour == 6 and interlace == 0, path
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        previous = line
    return width, height, rows


def stretch(size, new_size, at):
    """The source index for index `at` of new_size when the ends (BUTTON_EDGE) stay and the middle is stretched."""
    if at < BUTTON_EDGE:
        return at
    if at >= new_size - BUTTON_EDGE:
        return size - (new_size - at)
    middle, new_middle = size - 2 * BUTTON_EDGE, new_size - 2 * BUTTON_EDGE
    return BUTTON_EDGE + (at - BUTTON_EDGE) * middle // new_middle


def stretched_button(path, new_width, new_height):
    width, height, rows = read_png(path)
    out = []
    for y in range(new_height):
        row = rows[stretch(height, new_height, y)]
        out.append(b"".join(bytes(row[stretch(width, new_width, x)]) for x in range(new_width)))
    return png_rows(new_width, new_height, out)


def spot():
    size, rows = 320, []
    for y in range(size):
        row = b""
        for x in range(size):
            d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2)
            alpha = 1.0 if d < 0.75 else max(0.0, 1.0 - (d - 0.75) / 0.25)
            row += bytes((255, 255, 255, round(alpha * 255)))
        rows.append(row)
    return png_rows(size, size, rows)


def bell(t):
    attack = min(1.0, t / 0.004)
    return attack * sum(a * math.exp(-d * t) * math.sin(2 * math.pi * f * t) for f, a, d in PARTIALS)


def write(name, data):
    with open(os.path.join(IMAGES, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(IMAGES, exist_ok=True)
    write("white.png", png_bytes(8, 8, bytes((255, 255, 255, 255)) * 8))
    write("wipe.png", png_bytes(WIDTH, HEIGHT, b"".join(bytes((x * 255 // 1279,) * 3 + (255,)) for x in range(WIDTH))))
    write("blinds.png", grey_png(lambda x, y: (y % 90) / 89))
    write("squares.png", grey_png(lambda x, y: max(abs(x % 80 - 39.5), abs(y % 80 - 39.5)) / 39.5))
    corner = math.hypot(WIDTH / 2, HEIGHT / 2)
    write("iris.png", grey_png(lambda x, y: math.hypot(x + 0.5 - WIDTH / 2, y + 0.5 - HEIGHT / 2) / corner))
    write("spot.png", spot())
    for state, source in (("idle", "choice_idle.png"), ("hover", "choice_hover.png"), ("press", "choice_press.png")):
        for width in MENU_WIDTHS:
            write(f"menu_{width}_{state}.png", stretched_button(os.path.join(IMAGES, source), width, MENU_HEIGHT))
    os.makedirs(os.path.join(STARTER, "SFX"), exist_ok=True)
    with wave.open(os.path.join(STARTER, "SFX", "bell.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        frames = (int(max(-1.0, min(1.0, bell(i / RATE))) * 30000) for i in range(int(RATE * LENGTH)))
        out.writeframes(b"".join(struct.pack("<h", v) for v in frames))


if __name__ == "__main__":
    main()
