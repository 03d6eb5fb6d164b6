#!/usr/bin/env python3
"""Makes the files the starter game has beyond the sample's: examples/starter/Data/Images/white.png, an 8 x 8
white picture that fade.txt and flash.txt stretch over the screen as a nine-patch (tinted black for a fade),
examples/starter/Data/Images/wipe.png, a grey picture of the game's size from black at the left to white at the
right (a wipe from left to right for `image` and `screenOut`), and examples/starter/Data/SFX/bell.wav, a short bell (a few decaying partials, 0.8 s, 8 kHz, 16-bit mono WAV) for the
sound examples. Plain Python; the output is committed, run it again only to change them:
python3 tools/make_starter_extras.py"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
STARTER = os.path.join(HERE, "..", "examples", "starter", "Data")
RATE = 8000
LENGTH = 0.8
# Partials of the bell: (frequency Hz, loudness, decay per second).
PARTIALS = [(880.0, 0.5, 5.0), (1760.0, 0.25, 8.0), (2640.0, 0.12, 12.0), (1320.0, 0.1, 6.0)]


def png_bytes(width, height, row):
    """A PNG whose every row is row (the RGBA bytes of one row); 8-bit RGBA, no filter."""
    raw = b"".join(b"\x00" + row for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bell(t):
    attack = min(1.0, t / 0.004)
    return attack * sum(a * math.exp(-d * t) * math.sin(2 * math.pi * f * t) for f, a, d in PARTIALS)


def main():
    os.makedirs(os.path.join(STARTER, "Images"), exist_ok=True)
    with open(os.path.join(STARTER, "Images", "white.png"), "wb") as f:
        f.write(png_bytes(8, 8, bytes((255, 255, 255, 255)) * 8))
    with open(os.path.join(STARTER, "Images", "wipe.png"), "wb") as f:
        f.write(png_bytes(1280, 720, b"".join(bytes((x * 255 // 1279,) * 3 + (255,)) for x in range(1280))))
    os.makedirs(os.path.join(STARTER, "SFX"), exist_ok=True)
    with wave.open(os.path.join(STARTER, "SFX", "bell.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        frames = (int(max(-1.0, min(1.0, bell(i / RATE))) * 30000) for i in range(int(RATE * LENGTH)))
        out.writeframes(b"".join(struct.pack("<h", v) for v in frames))


if __name__ == "__main__":
    main()
