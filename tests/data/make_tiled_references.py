#!/usr/bin/env python3
"""Makes the tile maps that the map drawing is compared with the editor's own drawing on, in
tests/data/test_data/tiled_refs/: tileset pictures, maps written by the Tiled editor (`tiled --export-map json`) from
.tmx files this script writes, and each map's picture as the editor's `tmxrasterizer` draws it (<map>_reference.png). The check
draws every map in the engine and compares its pixels with that picture.

wide.json, tall.json: non-square tiles (32 x 16 and 16 x 32) on a grid of their own size, every combination of the
three flip flags (diagonal, horizontal, vertical) on both tiles; row 0 is left for tiles turned by the diagonal flip,
which stand on their cell's bottom-left corner and reach above it.
oversized.json: 32 x 16 tiles, flipped and not, on a 16 x 16 grid: each stands on its cell's bottom-left corner.
fields.json: 8 x 8 tiles cut from pictures with a margin of 2 and a spacing of 3 pixels (grey where no tile is), the
first tileset with magenta as its transparent colour, the second moved by a tile offset of (4, -2); the layer "top"
has opacity 0.5 and an offset of (5, 3).

Run it after `tools/setup.sh --data-tools` (tiled, python3); the outputs are committed, CI never runs it.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_test_data  # noqa: E402  (its PNG writer)

OUT = os.path.join(HERE, "test_data", "tiled_refs")

RED, GREEN, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
MAGENTA, CYAN, WHITE, GREY = (255, 0, 255), (0, 255, 255), (255, 255, 255), (128, 128, 128)
ORANGE, PURPLE, OLIVE, TEAL = (255, 128, 0), (128, 0, 255), (128, 128, 0), (0, 128, 128)
GAP = (200, 200, 200)
FLIP_H, FLIP_V, FLIP_D = 0x80000000, 0x40000000, 0x20000000


def quadrant_tiles(name, tile_w, tile_h, tiles, columns, margin=0, spacing=0):
    """A tileset picture: tiles of four quadrant colours (top-left, top-right, bottom-left, bottom-right), cut with
    `margin` round the picture and `spacing` between tiles, the gaps in GAP."""
    rows = (len(tiles) + columns - 1) // columns
    width = 2 * margin + columns * tile_w + (columns - 1) * spacing
    height = 2 * margin + rows * tile_h + (rows - 1) * spacing
    pixels = [[GAP] * width for _ in range(height)]
    for index, quads in enumerate(tiles):
        left = margin + (index % columns) * (tile_w + spacing)
        top = margin + (index // columns) * (tile_h + spacing)
        for y in range(tile_h):
            for x in range(tile_w):
                quad = (2 if y >= tile_h // 2 else 0) + (1 if x >= tile_w // 2 else 0)
                pixels[top + y][left + x] = quads[quad]
    lines = [b"".join(make_test_data.px(*c) for c in row) for row in pixels]
    make_test_data.write_png(name, width, height, lines)
    return width, height


def tileset_xml(firstgid, name, image, size, tile_w, tile_h, count, columns, margin=0, spacing=0, trans="",
                inner=""):
    trans = f' trans="{trans}"' if trans else ""
    return (f' <tileset firstgid="{firstgid}" name="{name}" tilewidth="{tile_w}" tileheight="{tile_h}" '
            f'spacing="{spacing}" margin="{margin}" tilecount="{count}" columns="{columns}">\n{inner}'
            f'  <image source="{image}"{trans} width="{size[0]}" height="{size[1]}"/>\n </tileset>\n')


def layer_xml(layer_id, name, width, height, data, extra=""):
    csv = ",".join(str(g) for g in data)
    return (f' <layer id="{layer_id}" name="{name}" width="{width}" height="{height}"{extra}>\n'
            f'  <data encoding="csv">{csv}</data>\n </layer>\n')


def map_xml(width, height, tile_w, tile_h, body):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.8" orientation="orthogonal" '
            f'renderorder="right-down" width="{width}" height="{height}" tilewidth="{tile_w}" tileheight="{tile_h}" '
            f'infinite="0" nextlayerid="9" nextobjectid="1">\n{body}</map>\n')


def every_flip(gid):
    return [gid | (FLIP_D if k & 1 else 0) | (FLIP_H if k & 2 else 0) | (FLIP_V if k & 4 else 0) for k in range(8)]


def turned_maps():
    wide = quadrant_tiles("wide.png", 32, 16, [(RED, GREEN, BLUE, YELLOW), (MAGENTA, CYAN, WHITE, GREY)], 2)
    tall = quadrant_tiles("tall.png", 16, 32, [(ORANGE, PURPLE, OLIVE, TEAL), (RED, CYAN, YELLOW, BLUE)], 2)
    maps = {}
    for name, image, size, (tw, th) in (("wide", "wide.png", wide, (32, 16)), ("tall", "tall.png", tall, (16, 32))):
        data = [1, 0, 0, 0, 0, 0, 0, 2] + every_flip(1) + every_flip(2)
        body = tileset_xml(1, name, image, size, tw, th, 2, 2) + layer_xml(1, "tiles", 8, 3, data)
        maps[name] = map_xml(8, 3, tw, th, body)
    data = [0] * 36
    for (x, y), gid in {(0, 1): 1, (3, 1): 2 | FLIP_D, (0, 3): 1 | FLIP_D | FLIP_H, (2, 3): 2 | FLIP_V,
                        (5, 3): 1 | FLIP_D | FLIP_V, (1, 5): 2 | FLIP_H, (4, 5): 1 | FLIP_D}.items():
        data[y * 6 + x] = gid
    body = tileset_xml(1, "wide", "wide.png", wide, 32, 16, 2, 2) + layer_xml(1, "tiles", 6, 6, data)
    maps["oversized"] = map_xml(6, 6, 16, 16, body)
    return maps


def fields_map():
    first = [(RED, GREEN, MAGENTA, BLUE), (YELLOW, MAGENTA, CYAN, WHITE), (ORANGE, PURPLE, OLIVE, MAGENTA),
             (TEAL, GREY, RED, CYAN), (MAGENTA, MAGENTA, GREEN, YELLOW), (BLUE, WHITE, PURPLE, ORANGE)]
    second = [(WHITE, RED, GREEN, BLUE), (CYAN, YELLOW, ORANGE, PURPLE)]
    first_size = quadrant_tiles("fields_a.png", 8, 8, first, 3, margin=2, spacing=3)
    second_size = quadrant_tiles("fields_b.png", 8, 8, second, 2, margin=2, spacing=3)
    width, height = 6, 5
    ground = [1 + (x + 2 * y) % 6 for y in range(height) for x in range(width)]
    top = [0] * (width * height)
    for (x, y), gid in {(0, 0): 7, (2, 1): 8, (4, 2): 3, (1, 3): 7 | FLIP_H, (3, 4): 5, (5, 4): 8}.items():
        top[y * width + x] = gid
    body = (tileset_xml(1, "fields_a", "fields_a.png", first_size, 8, 8, 6, 3, 2, 3, "ff00ff")
            + tileset_xml(7, "fields_b", "fields_b.png", second_size, 8, 8, 2, 2, 2, 3, "",
                          '  <tileoffset x="4" y="-2"/>\n')
            + layer_xml(1, "ground", width, height, ground)
            + layer_xml(2, "top", width, height, top, ' opacity="0.5" offsetx="5" offsety="3"'))
    return {"fields": map_xml(width, height, 8, 8, body)}


def main():
    os.makedirs(OUT, exist_ok=True)
    make_test_data.OUT = OUT
    maps = turned_maps()
    maps.update(fields_map())
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as tmp:
        for picture in os.listdir(OUT):
            if picture.endswith(".png") and not picture.endswith("_reference.png"):
                with open(os.path.join(OUT, picture), "rb") as src, open(os.path.join(tmp, picture), "wb") as dst:
                    dst.write(src.read())
        for name, text in maps.items():
            source = os.path.join(tmp, name + ".tmx")
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
            exported = os.path.join(tmp, name + ".json")
            subprocess.run(["tiled", "--export-map", "json", source, exported], check=True, env=env,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["tmxrasterizer", "--no-smoothing", source, os.path.join(OUT, name + "_reference.png")],
                           check=True, env=env, stderr=subprocess.DEVNULL)
            with open(exported, encoding="utf-8") as f:
                exported_text = f.read()
            # The engine's maps name their pictures from the map's own folder.
            exported_text = exported_text.replace('"image":"', '"image":"./')
            assert all(t["image"].startswith("./") for t in json.loads(exported_text)["tilesets"])
            with open(os.path.join(OUT, name + ".json"), "w", encoding="utf-8") as f:
                f.write(exported_text)


if __name__ == "__main__":
    main()
