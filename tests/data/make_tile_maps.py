#!/usr/bin/env python3
"""Makes the check program's tile maps in tests/data/test_data/tilemaps/: two tileset pictures and the map
town.json, written by the Tiled editor itself from a .tmx that this script writes.

town.json: 8 x 6 tiles of 8 x 8 pixels; tile layers "ground" (every cell) and "top" (a few cells, one of them
animated), and an object layer "spawns" that the engine skips. Tileset "tiles" (tiles.png, 4 x 2 tiles, first
gid 1; local tile 4 is animated: tile 4 for 100 ms, then tile 5 for 200 ms) and tileset "items"
(sub/items.png, 2 x 1 tiles, first gid 9). Every tile is one solid colour, so a drawn tile is known by a pixel.

Tiled writes a tileset picture's path relative to the map ("tiles.png"); the engine's maps name it from the
map's own folder ("./tiles.png"), so the script puts "./" in front after the export.

Run it after `tools/setup.sh --data-tools` (tiled, python3); the outputs are committed.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_test_data  # noqa: E402  (its PNG writer)

OUT = os.path.join(HERE, "test_data", "tilemaps")
TILE = 8
MAP_W, MAP_H = 8, 6

TILE_COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0),
                (255, 0, 255), (0, 255, 255), (255, 255, 255), (128, 128, 128)]
ITEM_COLOURS = [(255, 128, 0), (128, 0, 255)]


def sheet(path, colours, columns):
    rows = len(colours) // columns
    width, height = columns * TILE, rows * TILE
    lines = []
    for ty in range(rows):
        row = b"".join(make_test_data.px(*colours[ty * columns + tx]) * TILE for tx in range(columns))
        lines += [row] * TILE
    make_test_data.OUT = OUT
    make_test_data.write_png(path, width, height, lines)
    return width, height


def tmx(tiles_size, items_size):
    ground = [1 + (x + y) % 4 for y in range(MAP_H) for x in range(MAP_W)]
    top = [0] * (MAP_W * MAP_H)
    top[0 * MAP_W + 0] = 7   # white
    top[1 * MAP_W + 2] = 5   # animated: magenta, then cyan
    top[4 * MAP_W + 5] = 9   # orange, from the second tileset
    top[5 * MAP_W + 7] = 10  # purple
    csv = lambda data: ",".join(str(g) for g in data)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<map version="1.5" orientation="orthogonal" renderorder="right-down" width="{MAP_W}" height="{MAP_H}" tilewidth="{TILE}" tileheight="{TILE}" infinite="0" nextlayerid="4" nextobjectid="2">
 <tileset firstgid="1" name="tiles" tilewidth="{TILE}" tileheight="{TILE}" tilecount="8" columns="4">
  <image source="tiles.png" width="{tiles_size[0]}" height="{tiles_size[1]}"/>
  <tile id="4">
   <animation>
    <frame tileid="4" duration="100"/>
    <frame tileid="5" duration="200"/>
   </animation>
  </tile>
 </tileset>
 <tileset firstgid="9" name="items" tilewidth="{TILE}" tileheight="{TILE}" tilecount="2" columns="2">
  <image source="sub/items.png" width="{items_size[0]}" height="{items_size[1]}"/>
 </tileset>
 <layer id="1" name="ground" width="{MAP_W}" height="{MAP_H}">
  <data encoding="csv">{csv(ground)}</data>
 </layer>
 <layer id="2" name="top" width="{MAP_W}" height="{MAP_H}">
  <data encoding="csv">{csv(top)}</data>
 </layer>
 <objectgroup id="3" name="spawns">
  <object id="1" name="start" x="8" y="8" width="8" height="8"/>
 </objectgroup>
</map>
"""


def main():
    os.makedirs(os.path.join(OUT, "sub"), exist_ok=True)
    tiles_size = sheet("tiles.png", TILE_COLOURS, 4)
    items_size = sheet("sub/items.png", ITEM_COLOURS, 2)
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "sub"))
        shutil.copy(os.path.join(OUT, "tiles.png"), tmp)
        shutil.copy(os.path.join(OUT, "sub", "items.png"), os.path.join(tmp, "sub"))
        source = os.path.join(tmp, "town.tmx")
        with open(source, "w", encoding="utf-8") as f:
            f.write(tmx(tiles_size, items_size))
        exported = os.path.join(tmp, "town.json")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run(["tiled", "--export-map", "json", source, exported], check=True, env=env,
                       stderr=subprocess.DEVNULL)
        with open(exported, encoding="utf-8") as f:
            text = f.read()
    text = text.replace('"image":"', '"image":"./')
    assert all(tileset["image"].startswith("./") for tileset in json.loads(text)["tilesets"])
    with open(os.path.join(OUT, "town.json"), "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
