#!/usr/bin/env python3
"""Writes the sample game's orchard map: sample/Data/Maps/orchard.json (Tiled JSON as the engine reads it) with its
tileset picture orchard_tiles.png beside it, and the wanderer's sprite sheet sample/Data/Images/wanderer.png.

orchard.json: 20 x 12 tiles of 64 x 64 pixels (1280 x 768: the whole screen, the dialogue box over its lowest rows).
Layer "ground" is grass with trees around the glade (rows 1 to 7) and in two small groves, and grass below the trees
under the dialogue box; layer "walk" is the walk layer: the glade inside the trees, and the
gate at column 18 of row 1, the way out.
orchard_tiles.png: 4 x 1 tiles of 64 x 64: grass, the glade's trodden grass, a tree, the gate.
wanderer.png: 2 x 8 cells of 32 x 48, one row per state (idle facing down, up, left, right, then walking the same
ways), a figure in a red cloak.
Plain Python (its PNG writer is make_sample_images.py's): python3 tools/make_sample_map.py"""
import json
import os

from make_sample_images import png_bytes

HERE = os.path.dirname(os.path.abspath(__file__))
MAPS = os.path.join(HERE, "..", "sample", "Data", "Maps")
IMAGES = os.path.join(HERE, "..", "sample", "Data", "Images")
TILE = 64
W, H = 20, 12
GATE = (18, 1)
TREES = {(6, 3), (6, 4), (12, 5), (12, 6), (13, 5)}


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); 8-bit RGBA, no filter."""
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, pixel))


def tile_pixel(x, y):
    kind, u, v = x // TILE, x % TILE, y
    if kind == 0:  # grass
        return (50, 120, 50, 255) if (u * 7 + v * 3) % 11 else (60, 140, 60, 255)
    if kind == 1:  # trodden grass of the glade
        return (150, 170, 90, 255) if (u + v * 5) % 13 else (130, 150, 80, 255)
    if kind == 2:  # a tree: a dark round crown on grass
        d = (u - 32) ** 2 + (v - 30) ** 2
        if d < 26 ** 2:
            return (20, 70, 30, 255)
        return (90, 60, 30, 255) if 28 <= u < 36 and v >= 50 else (50, 120, 50, 255)
    # the gate: two wooden posts and bars on trodden grass
    if u < 8 or u >= 56 or 14 <= v < 20 or 40 <= v < 46:
        return (120, 80, 40, 255)
    return (150, 170, 90, 255)


def wanderer_pixel(x, y):
    col, row = x // 32, y // 48
    u, v = x % 32, y % 48
    facing = row % 4  # down, up, left, right
    step = row >= 4 and col == 1
    clear = (0, 0, 0, 0)
    if (u - 16) ** 2 + (v - 10) ** 2 < 7 ** 2:  # head
        if facing == 1:
            return (70, 40, 20, 255)
        return (240, 200, 160, 255)
    if 6 <= u < 26 and 17 <= v < 40:  # cloak
        return (220, 40, 40, 255)
    if 40 <= v < 46:  # feet, apart on the step frame
        left, right = (9, 19) if step else (11, 17)
        if left <= u < left + 5 or right <= u < right + 5:
            return (50, 30, 20, 255)
    return clear


def layer(layer_id, name, data):
    return {"data": data, "height": H, "id": layer_id, "name": name, "opacity": 1, "type": "tilelayer",
            "visible": True, "width": W, "x": 0, "y": 0}


def main():
    os.makedirs(MAPS, exist_ok=True)
    write_png(os.path.join(MAPS, "orchard_tiles.png"), TILE * 4, TILE, tile_pixel)
    write_png(os.path.join(IMAGES, "wanderer.png"), 64, 48 * 8, wanderer_pixel)

    def inside(x, y):
        return 1 <= x <= 18 and 1 <= y <= 7

    def ground_tile(x, y):
        if y > 8:
            return 1
        return 1 if inside(x, y) and (x, y) not in TREES else 3

    ground = [ground_tile(x, y) for y in range(H) for x in range(W)]
    walk = [(4 if (x, y) == GATE else 2) if inside(x, y) and (x, y) not in TREES else 0
            for y in range(H) for x in range(W)]
    tileset = {"columns": 4, "firstgid": 1, "image": "./orchard_tiles.png", "imageheight": TILE,
               "imagewidth": TILE * 4, "margin": 0, "name": "orchard", "spacing": 0, "tilecount": 4,
               "tileheight": TILE, "tilewidth": TILE}
    content = {"compressionlevel": -1, "height": H, "infinite": False,
               "layers": [layer(1, "ground", ground), layer(2, "walk", walk)], "nextlayerid": 3, "nextobjectid": 1,
               "orientation": "orthogonal", "renderorder": "right-down", "tiledversion": "1.8.2",
               "tileheight": TILE, "tilesets": [tileset], "tilewidth": TILE, "type": "map", "version": "1.8",
               "width": W}
    with open(os.path.join(MAPS, "orchard.json"), "w", encoding="utf-8") as f:
        json.dump(content, f, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()
