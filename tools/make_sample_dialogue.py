#!/usr/bin/env python3
"""Makes what the sample game's dialogue needs: the font, a subset of Debian's Noto Serif CJK (fonts-noto-cjk) cut
down to printable ASCII and the other characters its scripts and text tables use, written to sample/Data/Fonts/,
and the text box's skin, a translucent panel written to sample/Data/Images/. Run it again after a script or a
table gains a character: /usr/bin/python3 tools/make_sample_dialogue.py (Debian's Python with python3-fonttools)."""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "sample", "Data")
NOTO = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"


def font():
    scripts = os.path.join(SAMPLE, "Scripts")
    used = set()
    for name in sorted(os.listdir(scripts)):
        if name.endswith((".txt", ".csv")):
            with open(os.path.join(scripts, name), encoding="utf-8") as text:
                used.update(c for c in text.read() if ord(c) > 0x7E)
    characters = "".join(sorted(used))
    out = os.path.join(SAMPLE, "Fonts")
    os.makedirs(out, exist_ok=True)
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as glyphs:
        glyphs.write(characters)
    try:
        # Face 0 of Debian's collection is the Japanese one.
        subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", NOTO, "--font-number=0",
                        f"--text-file={glyphs.name}", "--unicodes=U+0020-007E", "--layout-features=vert,vrt2,kern", "--desubroutinize",
                        "--notdef-outline", f"--output-file={os.path.join(out, 'sample_serif.otf')}"], check=True)
    finally:
        os.unlink(glyphs.name)
    shutil.copyfile("/usr/share/doc/fonts-noto-cjk/copyright", os.path.join(out, "fonts-copyright.txt"))


def skin(width=1160, height=180, radius=18):
    """A dark blue panel, three quarters opaque, with rounded corners and a light rim."""
    raw = bytearray()
    for y in range(height):
        raw += b"\x00"
        for x in range(width):
            dx = max(radius - x, 0, x - (width - 1 - radius))
            dy = max(radius - y, 0, y - (height - 1 - radius))
            d = (dx * dx + dy * dy) ** 0.5
            if d > radius:
                raw += bytes((0, 0, 0, 0))
            elif d > radius - 2 or x < 2 or y < 2 or x >= width - 2 or y >= height - 2:
                raw += bytes((200, 210, 240, 230))
            else:
                raw += bytes((16, 24, 48, 190))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    with open(os.path.join(SAMPLE, "Images", "dialogue_skin.png"), "wb") as f:
        f.write(png)


if __name__ == "__main__":
    font()
    skin()
