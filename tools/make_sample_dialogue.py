#!/usr/bin/env python3
"""Makes the font the sample game's dialogue needs: a subset of Debian's Noto Serif CJK (fonts-noto-cjk) cut
down to printable ASCII and the other characters its scripts and text tables use, written to sample/Data/Fonts/
(the dialogue box's frame is made by make_sample_images.py). Run it again after a script or a
table gains a character: /usr/bin/python3 tools/make_sample_dialogue.py (Debian's Python with python3-fonttools)."""
import os
import shutil
import subprocess
import tempfile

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


if __name__ == "__main__":
    font()
