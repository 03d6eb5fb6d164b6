#!/usr/bin/env python3
"""Makes the check program's PNGs of forms image editors write and our own PNG writer does not, in
tests/data/test_data/: transparency as a tRNS chunk (no alpha channel), as masks and small palette pictures
have it, and 16-bit channels, as photo tools export them.

- trns_grey1.png: 4 x 2, 1-bit grey, tRNS key 0: white where a bit is set, transparent black elsewhere
  (rows 1010 and 0101), the way ImageMagick writes a 1-bit mask.
- trns_grey8.png: 2 x 1, 8-bit grey 200 and 50, tRNS key 50.
- trns_palette.png: 3 x 1, 8-bit palette red, green, blue with tRNS alphas 255, 128, 0.
- trns_rgb.png: 2 x 1, 8-bit RGB red and green, tRNS key green.
- deep16_small.png: 2 x 1, 16-bit RGBA: opaque red (0xFFFF, 0, 0, 0xFFFF) and half-transparent blue
  (0, 0, 0x8080, 0x8080).
- deep16_512.png: 512 x 512, 16-bit RGBA, flat grey: 1 MiB of pixels at 8 bits a channel, 2 MiB at its own 16.

Only python3 is needed; the outputs are committed, so builds and CI never run it.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "test_data")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write(name, width, height, depth, colour_type, rows, extra):
    """rows: packed scanlines without their filter byte; extra: the chunks between IHDR and IDAT."""
    raw = b"".join(b"\x00" + row for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + b"".join(extra) + chunk(b"IDAT", zlib.compress(raw, 9)) +
           chunk(b"IEND", b""))
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


def main():
    write("trns_grey1.png", 4, 2, 1, 0, [bytes([0b10100000]), bytes([0b01010000])],
          [chunk(b"tRNS", struct.pack(">H", 0))])
    write("trns_grey8.png", 2, 1, 8, 0, [bytes([200, 50])], [chunk(b"tRNS", struct.pack(">H", 50))])
    write("trns_palette.png", 3, 1, 8, 3, [bytes([0, 1, 2])],
          [chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])), chunk(b"tRNS", bytes([255, 128, 0]))])
    write("trns_rgb.png", 2, 1, 8, 2, [bytes([255, 0, 0, 0, 255, 0])],
          [chunk(b"tRNS", struct.pack(">HHH", 0, 255, 0))])
    write("deep16_small.png", 2, 1, 16, 6, [struct.pack(">8H", 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0x8080, 0x8080)], [])
    write("deep16_512.png", 512, 512, 16, 6, [struct.pack(">4H", 0x8080, 0x8080, 0x8080, 0xFFFF) * 512] * 512, [])


if __name__ == "__main__":
    main()
