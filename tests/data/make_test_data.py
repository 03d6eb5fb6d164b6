#!/usr/bin/env python3
"""Makes the check program's data group: the 28 files in tests/data/test_data/ that CorvaneCheck embeds
and serves under "/test_data/"; and the short tones in tests/data/audio/ that the audio checks decode. Every file is the project's own: pictures, tones, the movie, maps and JSON
are generated here; the two fonts are subsets of Debian's Noto CJK faces (fonts-noto-cjk) cut down to the
glyphs listed in font_glyphs.txt; the serif one has its printable ASCII advances narrowed (see fonts()); a third
is a subset of Debian's DroidSansFallbackFull (fonts-droid-fallback) that keeps its damaged vertical forms.

Run it from anywhere after `tools/setup.sh --data-tools`; the outputs are committed, so builds and CI never
run it. Tools: python3, Debian's /usr/bin/python3 with python3-fonttools, fonts-noto-cjk, fonts-droid-fallback,
oggenc (vorbis-tools), ffmpeg.
"""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "test_data")
NOTO_DIR = "/usr/share/fonts/opentype/noto"
DROID_FALLBACK = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
MOTOYA_CEDAR = "/usr/share/fonts/truetype/motoya-l-cedar/MTLc3m.ttf"


# ---- PNG (8-bit RGBA, no filter) ----

def write_png(name, width, height, rows):
    """rows: an iterable of `height` byte strings of width*4 RGBA bytes each."""
    raw = bytearray()
    count = 0
    for row in rows:
        assert len(row) == width * 4, (name, len(row))
        raw += b"\x00" + row
        count += 1
    assert count == height, name

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    path = os.path.join(OUT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def px(r, g, b, a=255):
    return bytes((r, g, b, a))


def solid(width, height, colour):
    row = colour * width
    return [row] * height


def tile_sheet(width, height, tile, columns, tile_rows, palette):
    """A tile set: `columns` x `tile_rows` tiles, each a coloured square with a darker frame and a mark
    whose place encodes the tile's index; below the last tile row the image is transparent."""
    rows = []
    clear = px(0, 0, 0, 0) * width
    for ty in range(tile_rows):
        for y in range(tile):
            row = bytearray()
            for tx in range(columns):
                index = ty * columns + tx
                fill, frame = palette(index)
                if y < 4 or y >= tile - 4:
                    row += frame * tile
                    continue
                mark_y = 16 + (index % 6) * 16
                mark_x = 16 + (index // 6 % 6) * 16
                in_mark_row = mark_y <= y < mark_y + 12
                row += frame * 4
                if in_mark_row:
                    row += fill * (mark_x - 4) + frame * 12 + fill * (tile - 8 - mark_x - 8)
                else:
                    row += fill * (tile - 8)
                row += frame * 4
            rows.append(bytes(row))
    while len(rows) < height:
        rows.append(clear)
    return rows


def ground_palette(index):
    shade = 90 + (index * 37) % 120
    return px(shade // 2, shade, shade // 3), px(shade // 4, shade // 2, shade // 6)


def item_palette(index):
    hue = (index * 53) % 360
    r, g, b = hsv(hue, 0.6, 0.9)
    return px(r, g, b), px(r // 3, g // 3, b // 3)


def hsv(h, s, v):
    c = v * s
    x = c * (1 - abs((h / 60) % 2 - 1))
    m = v - c
    r, g, b = [(c, x, 0), (x, c, 0), (0, c, x), (0, x, c), (x, 0, c), (c, 0, x)][int(h // 60) % 6]
    return int((r + m) * 255), int((g + m) * 255), int((b + m) * 255)


def character(width, height, body, accent, arm_shift):
    """A standing figure on a transparent ground: head, body and arms, coloured per picture."""
    rows = []
    cx = width / 2
    head_cy, head_r = height * 0.2, height * 0.11
    for y in range(height):
        row = bytearray()
        for x in range(width):
            dx, dy = x - cx, y - head_cy
            if dx * dx + dy * dy <= head_r * head_r:
                row += px(250, 220, 190)
            elif height * 0.31 <= y <= height * 0.95 and abs(dx) <= width * 0.18 * (0.6 + (y / height) * 0.5):
                row += body if (y // 25) % 2 == 0 else accent
            elif height * 0.34 <= y <= height * 0.62 and width * 0.2 <= abs(dx - arm_shift) <= width * 0.26:
                row += accent
            else:
                row += px(0, 0, 0, 0)
        rows.append(bytes(row))
    return rows


def icon(size):
    """A ring around a filled disc."""
    rows = []
    c = (size - 1) / 2
    for y in range(size):
        row = bytearray()
        for x in range(size):
            d = math.hypot(x - c, y - c) / (size / 2)
            if d <= 0.55:
                row += px(240, 180, 40)
            elif 0.75 <= d <= 0.95:
                row += px(40, 90, 200)
            else:
                row += px(0, 0, 0, 0)
        rows.append(bytes(row))
    return rows


def sprite_sheet():
    """128 x 384: cells of 32 x 48 (4 across, 8 down), each a figure whose colour follows its cell."""
    rows = []
    for y in range(384):
        row = bytearray()
        cell_y, in_y = divmod(y, 48)
        for x in range(128):
            cell_x, in_x = divmod(x, 32)
            r, g, b = hsv((cell_y * 4 + cell_x) * 11 % 360, 0.7, 0.95)
            head = (in_x - 16) ** 2 + (in_y - 10) ** 2 <= 36
            body = 18 <= in_y <= 44 and abs(in_x - 16) <= 7 + (cell_x % 2)
            row += px(250, 220, 190) if head else (px(r, g, b) if body else px(0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def text_input_frame():
    """320 x 80: a light frame three pixels wide around a half-transparent dark field."""
    rows = []
    for y in range(80):
        row = bytearray()
        for x in range(320):
            edge = x < 3 or x >= 317 or y < 3 or y >= 77
            row += px(230, 230, 240) if edge else px(20, 20, 40, 160)
        rows.append(bytes(row))
    return rows


# ---- text files ----

def write_bytes(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def script(lines, bom, eol):
    text = eol.join(lines) + eol
    return (b"\xef\xbb\xbf" if bom else b"") + text.encode("utf-8")


def hashmap_json():
    data = {
        "array": [1, 2, 3],
        "boolean": True,
        "colour": "gold",
        "null": None,
        "number": 123,
        "number_float": 3.0,
        "object": {"a": "b", "c": {"d": "e"}},
        "string": "Hello World",
        "もじ": "ふふはは",
    }
    return b"\xef\xbb\xbf" + json.dumps(data, indent=2, ensure_ascii=False).encode("utf-8")


def tiled_map(tilesets, walk, scatter):
    """A Tiled 1.4 orthogonal map, 50 x 50 tiles of 32 x 32, with the tile layers walk_layer and random_layer."""
    size = 50

    def layer(layer_id, name, data):
        return {"data": data, "height": size, "id": layer_id, "name": name, "opacity": 1, "type": "tilelayer",
                "visible": True, "width": size, "x": 0, "y": 0}

    doc = {
        "compressionlevel": -1,
        "height": size,
        "infinite": False,
        "layers": [layer(1, "walk_layer", walk), layer(2, "random_layer", scatter)],
        "nextlayerid": 3,
        "nextobjectid": 1,
        "orientation": "orthogonal",
        "renderorder": "right-down",
        "tiledversion": "1.4.3",
        "tileheight": 32,
        "tilesets": tilesets,
        "tilewidth": 32,
        "type": "map",
        "version": 1.4,
        "width": size,
    }
    doc["layers"][0]["data"] = "@walk@"
    doc["layers"][1]["data"] = "@scatter@"
    text = json.dumps(doc, indent=1, ensure_ascii=False)
    # Tiled writes each tile layer's data on one line.
    text = text.replace('"@walk@"', json.dumps(walk)).replace('"@scatter@"', json.dumps(scatter))
    return text.replace("\n", "\r\n").encode("utf-8")


def maps():
    cells = 50 * 50
    empty = tiled_map([], [0] * cells, [0] * cells)
    # Every cell of the walk layer is walkable except a wall across row 10 with a gap at x 25.
    walk = [0 if (i // 50 == 10 and i % 50 != 25) else 1 + (i % 20) for i in range(cells)]
    scatter = [221 + (i * 7) % 220 if (i * 13) % 17 == 0 else 0 for i in range(cells)]

    def tileset(first, image, name):
        return {"columns": 20, "firstgid": first, "image": image, "imageheight": 1440, "imagewidth": 2560,
                "margin": 0, "name": name, "spacing": 0, "tilecount": 220, "tileheight": 128, "tilewidth": 128}

    with_tiles = tiled_map([tileset(1, "./dmap6-2.png", "dmap6-1"), tileset(221, "./map_sub/dmap6-3.png", "items")],
                           walk, scatter)
    write_bytes("map_empty.json", empty)
    write_bytes("map_with_tileset.json", with_tiles)


def scripts():
    crlf = "\r\n"
    write_bytes("messagebox_test.txt", script([
        "",
        "screenSpaceStart my_message",
        "",
        "//dialogResult yes // note: can't put this here, command attached to dialog gets deleted once screenSpaceFin",
        "",
        "screenSpaceFin my_message",
        "",
        "// ダイアログコマンドを実行する。",
        "dialogResult yes",
        "",
        "script_fin",
    ], True, crlf))
    write_bytes("messagebox_test2.txt", script([
        "",
        "screenSpaceStart my_message",
        "",
        "// ダイアログコマンドを実行する。",
        "dialogResult yes // check if this still works when putting here.",
        "",
        "screenSpaceFin my_message",
        "",
        "script_fin",
    ], True, crlf))
    write_bytes("random_script.txt", script([
        "// do nothing.",
        "wait",
        "bookmark random_bookmark",
        "wait",
        "bookmark random_bookmark2",
        "script_fin",
    ], False, crlf))
    write_bytes("random_script_current_test.txt", script([
        "// do nothing.",
        "// this script is started with a bookmark, so that starting it again through \"script current\"",
        "// does not run it under the script id it already has: the second start jumps to the bookmark",
        "// of the running script instead of stacking a second copy of it.",
        "script current random_test ",
        "wait",
        "bookmark random_test",
        "wait",
        "script_fin",
    ], False, crlf))


# ---- sound and movie ----

def write_wav(path, seconds, rate, channels, sample):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            value = int(max(-1.0, min(1.0, sample(i / rate))) * 20000)
            frames += struct.pack("<h", value) * channels
        w.writeframes(bytes(frames))


def melody(t):
    """A slow five-note chime, each note fading out."""
    notes = [523.25, 659.25, 783.99, 659.25, 587.33]
    step = 0.8
    n = int(t / step) % len(notes)
    local = t % step
    return 0.5 * math.exp(-3 * local) * math.sin(2 * math.pi * notes[n] * t)


def sound(tmp):
    wav = os.path.join(tmp, "snow.wav")
    write_wav(wav, 4.0, 22050, 2, melody)
    subprocess.run(["oggenc", "-Q", "-q", "0", "--serial", "1", "-o", os.path.join(OUT, "snowsnow.ogg"), wav], check=True)


def check_tones(tmp):
    """A 440 Hz tone at half scale in each format the audio pool decodes, 4410 sample frames each:
    WAV and Ogg Vorbis mono at 22050 Hz, FLAC stereo at 44100 Hz, MP3 mono at 22050 Hz."""
    out = os.path.join(HERE, "audio")
    os.makedirs(out, exist_ok=True)
    tone = lambda t: 0.5 * math.sin(2 * math.pi * 440 * t)
    write_wav(os.path.join(out, "tone.wav"), 0.2, 22050, 1, tone)
    stereo = os.path.join(tmp, "tone_stereo.wav")
    write_wav(stereo, 0.1, 44100, 2, tone)
    bitexact = ["-fflags", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1"]
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", stereo, "-c:a", "flac"] + bitexact +
                   [os.path.join(out, "tone.flac")], check=True)
    subprocess.run(["oggenc", "-Q", "-q", "0", "--serial", "2", "-o", os.path.join(out, "tone.ogg"),
                    os.path.join(out, "tone.wav")], check=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", os.path.join(out, "tone.wav"), "-c:a", "libmp3lame",
                    "-b:a", "32k"] + bitexact + [os.path.join(out, "tone.mp3")], check=True)


def movie(tmp):
    """Two seconds of a figure walking across a 160 x 120 field, with a tone: MPEG-1 video and MP2 audio
    in an MPEG-1 program stream."""
    width, height, fps, frames = 160, 120, 25, 50
    raw = bytearray()
    for f in range(frames):
        x0 = 10 + f * 2
        leg = 4 if (f // 4) % 2 else -4
        for y in range(height):
            row = bytearray()
            for x in range(width):
                if 30 <= y - 0 < 50 and abs(x - x0) <= 8:
                    row += bytes((200, 60, 60))
                elif (x - x0) ** 2 + (y - 22) ** 2 <= 36:
                    row += bytes((250, 220, 190))
                elif 50 <= y < 70 and (abs(x - x0 - leg) <= 2 or abs(x - x0 + leg) <= 2):
                    row += bytes((40, 40, 120))
                elif y >= 70:
                    row += bytes((70, 140, 60))
                else:
                    row += bytes((150, 190, 240))
            raw += row
    video = os.path.join(tmp, "walk.rgb")
    with open(video, "wb") as fh:
        fh.write(raw)
    audio = os.path.join(tmp, "walk.wav")
    write_wav(audio, frames / fps, 44100, 2, lambda t: 0.3 * math.sin(2 * math.pi * 440 * t))
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                    f"{width}x{height}", "-r", str(fps), "-i", video, "-i", audio, "-c:v", "mpeg1video", "-b:v",
                    "400k", "-c:a", "mp2", "-b:a", "64k", "-fflags", "+bitexact", "-flags:v", "+bitexact",
                    "-flags:a", "+bitexact", "-f", "mpeg", os.path.join(OUT, "walk.mpg")], check=True)


# ---- fonts ----

# The serif check font's printable ASCII advances are scaled by this factor (outlines unchanged): the text box
# checks were recorded with a Mincho face whose proportional Latin is narrower than Noto Serif CJK's. At size 42,
# "this is going to " must fit in 300 px and "this is going to a" must not; Noto Serif CJK gives 308.6 and 332.0
# px, the scaled face 284.0 and 305.5 px.
SERIF_LATIN_ADVANCE_SCALE = 0.92

NARROW_LATIN = """
import sys
from fontTools.ttLib import TTFont
path, scale = sys.argv[1], float(sys.argv[2])
font = TTFont(path, recalcTimestamp=False)
cmap, hmtx = font.getBestCmap(), font["hmtx"]
for code in range(0x20, 0x7F):
    if code in cmap:
        advance, lsb = hmtx[cmap[code]]
        hmtx[cmap[code]] = (round(advance * scale), lsb)
font.save(path)
"""

FONTS_NOTE = f"""# test_data/KozMinPro-Light_0.otf: a subset of Noto Serif CJK JP (face 0 of NotoSerifCJK-Regular.ttc) with its
# printable ASCII advances scaled by {SERIF_LATIN_ADVANCE_SCALE}; test_data/NotoSansCJKjp-Regular.ttf: a subset of Noto Sans
# CJK JP (face 0 of NotoSansCJK-Regular.ttc). Both from Debian's fonts-noto-cjk, whose copyright file follows.

"""


def fonts():
    glyphs = os.path.join(HERE, "font_glyphs.txt")
    for source, name, latin_scale in (("NotoSerifCJK-Regular.ttc", "KozMinPro-Light_0.otf", SERIF_LATIN_ADVANCE_SCALE),
                                      ("NotoSansCJK-Regular.ttc", "NotoSansCJKjp-Regular.ttf", None)):
        # Face 0 of Debian's collections is the Japanese one.
        out = os.path.join(OUT, name)
        subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", os.path.join(NOTO_DIR, source), "--font-number=0",
                        f"--text-file={glyphs}", "--unicodes=U+0020-007E", "--layout-features=*",
                        "--name-IDs=*", "--notdef-outline", f"--output-file={out}"], check=True)
        if latin_scale is not None:
            subprocess.run(["/usr/bin/python3", "-c", NARROW_LATIN, out, str(latin_scale)], check=True)


# The characters the engine sets in a column in a form of their own (punctuation, brackets and dashes that have a
# Unicode vertical presentation form, the small kana and the long-vowel mark), and those presentation forms.
VERTICAL_FORM_PAIRS = "!():;?[]_{},\u2013\u2014、。〈〉《》「」『』【】〔〕〖〗"
VERTICAL_PRESENTATION_FORMS = ("\ufe15\ufe35\ufe36\ufe13\ufe14\ufe16\ufe47\ufe48\ufe33\ufe37\ufe38\ufe10\ufe32\ufe31"
                               "\ufe11\ufe12\ufe3f\ufe40\ufe3d\ufe3e\ufe41\ufe42\ufe43\ufe44\ufe3b\ufe3c\ufe39\ufe3a"
                               "\ufe17\ufe18")
SMALL_KANA_AND_LONG_VOWEL = "ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶー" + "".join(chr(c) for c in range(0x31F0, 0x3200))

# DroidSansFallbackFull's `vert` substitutions point at glyphs of ideographs: "、" becomes a glyph drawn like 甚,
# "。" one like 曷, "〗" the top half of one. The subset keeps a few kana and every character of the engine's vertical
# set that the font has, with their substitutions, and the Unicode vertical presentation forms, which the font has
# (most of them) and draws right.
DROID_TEXT = "あいうえ" + VERTICAL_FORM_PAIRS + SMALL_KANA_AND_LONG_VOWEL + VERTICAL_PRESENTATION_FORMS


def droid_font():
    subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", DROID_FALLBACK, f"--text={DROID_TEXT}",
                    "--layout-features=*", "--name-IDs=*", "--notdef-outline",
                    f"--output-file={os.path.join(OUT, 'DroidSansFallback_vert.ttf')}"], check=True)


# Motoya L Cedar (Debian's fonts-motoya-l-cedar) has `vert` forms of its own for the CJK punctuation, brackets, small
# kana and the long-vowel mark, no Unicode vertical presentation forms, and no vertical forms of the ASCII
# punctuation; the subset keeps a few kana and every character of the engine's vertical set that the font has.
MOTOYA_TEXT = "あいうえ" + VERTICAL_FORM_PAIRS + SMALL_KANA_AND_LONG_VOWEL + VERTICAL_PRESENTATION_FORMS


def motoya_font():
    subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", MOTOYA_CEDAR, f"--text={MOTOYA_TEXT}",
                    "--layout-features=*", "--name-IDs=*", "--notdef-outline",
                    f"--output-file={os.path.join(OUT, 'MotoyaLCedar_vert.ttf')}"], check=True)


DROID_NOTE = """
# test_data/DroidSansFallback_vert.ttf: a subset of DroidSansFallbackFull from Debian's fonts-droid-fallback,
# whose copyright file follows.

"""


MOTOYA_NOTE = """
# test_data/MotoyaLCedar_vert.ttf: a subset of Motoya L Cedar (MTLc3m.ttf) from Debian's fonts-motoya-l-cedar,
# whose copyright file follows.

"""


def fonts_copyright():
    with open(os.path.join(HERE, "fonts-copyright.txt"), "w", encoding="utf-8") as out:
        with open("/usr/share/doc/fonts-noto-cjk/copyright", encoding="utf-8") as source:
            out.write(FONTS_NOTE + source.read())
        with open("/usr/share/doc/fonts-droid-fallback/copyright", encoding="utf-8") as source:
            out.write(DROID_NOTE + source.read())
        with open("/usr/share/doc/fonts-motoya-l-cedar/copyright", encoding="utf-8") as source:
            out.write(MOTOYA_NOTE + source.read())


def main():
    os.makedirs(OUT, exist_ok=True)
    fonts()
    droid_font()
    motoya_font()
    write_png("dmap6-2.png", 2560, 1440, tile_sheet(2560, 1440, 128, 20, 11, ground_palette))
    write_bytes("hashmaptest.json", hashmap_json())
    write_bytes("hashmaptest_empty.json", b"{\n}")
    write_bytes("hashmaptest_invalid.json", b"{")
    write_png("mirel_01.png", 407, 500, character(407, 500, px(200, 60, 90), px(250, 200, 220), 0))
    write_png("mirel_h01.png", 569, 500, character(569, 500, px(60, 90, 200), px(200, 220, 250), -6))
    write_png("mirel_h02.png", 569, 500, character(569, 500, px(60, 90, 200), px(200, 220, 250), 6))
    write_png("mirel_r01.png", 569, 500, character(569, 500, px(60, 160, 80), px(210, 250, 200), -6))
    write_png("mirel_r02.png", 569, 500, character(569, 500, px(60, 160, 80), px(210, 250, 200), 6))
    write_png("icon.png", 270, 270, icon(270))
    write_png("icon_small.png", 150, 150, icon(150))
    maps()
    write_png("map_sub/dmap6-3.png", 2560, 1440, tile_sheet(2560, 1440, 128, 20, 11, item_palette))
    scripts()
    write_png("sheet_lam.png", 128, 384, sprite_sheet())
    with tempfile.TemporaryDirectory() as tmp:
        sound(tmp)
        movie(tmp)
        check_tones(tmp)
    write_png("texture_5_b.png", 5, 5, solid(5, 5, px(0, 0, 255)))
    write_png("texture_5_g.png", 5, 5, solid(5, 5, px(0, 255, 0)))
    write_png("texture_5_r.png", 5, 5, solid(5, 5, px(255, 0, 0)))
    write_png("txt_input.png", 320, 80, text_input_frame())
    fonts_copyright()


if __name__ == "__main__":
    main()
