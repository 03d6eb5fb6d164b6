#!/usr/bin/env python3
"""Makes the check program's walk-area maps in tests/data/test_data/walkmaps/ (Tiled JSON as the engine reads it)
and their one tileset picture.

field.json: 10 x 6 tiles of 16 x 16 pixels. Layer "ground" fills every cell (drawn, never walked on); layer "walk"
is the walk layer: every cell walkable except a wall at column 5 of row 1 and the columns 4-9 of row 3; layer
"doors" holds two filled cells, (9, 0) and (9, 5).
wide.json: 4 x 3 tiles of 32 x 16 pixels; layer "walk" fills every cell, layer "cells" only the cells 0, 5 and 6.
zero.json: a map 0 tiles wide with an empty layer "walk".
tiles.png: 2 x 1 tiles of 16 x 16 (green floor, grey wall), the tileset of all three maps.

Run it with python3 from anywhere; the outputs are committed.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_test_data  # noqa: E402  (its PNG writer)

OUT = os.path.join(HERE, "test_data", "walkmaps")
TILE = 16
COLOURS = [(40, 160, 60), (128, 128, 128)]


def tileset_picture():
    row = b"".join(make_test_data.px(*colour) * TILE for colour in COLOURS)
    make_test_data.OUT = OUT
    make_test_data.write_png("tiles.png", TILE * len(COLOURS), TILE, [row] * TILE)


def tileset():
    return {"columns": 2, "firstgid": 1, "image": "./tiles.png", "imageheight": TILE, "imagewidth": TILE * 2,
            "margin": 0, "name": "tiles", "spacing": 0, "tilecount": 2, "tileheight": TILE, "tilewidth": TILE}


def layer(layer_id, name, width, height, data):
    assert len(data) == width * height
    return {"data": data, "height": height, "id": layer_id, "name": name, "opacity": 1, "type": "tilelayer",
            "visible": True, "width": width, "x": 0, "y": 0}


def tile_map(width, height, tile_w, tile_h, layers):
    return {"compressionlevel": -1, "height": height, "infinite": False, "layers": layers,
            "nextlayerid": len(layers) + 1, "nextobjectid": 1, "orientation": "orthogonal",
            "renderorder": "right-down", "tiledversion": "1.8.2", "tileheight": tile_h, "tilesets": [tileset()],
            "tilewidth": tile_w, "type": "map", "version": "1.8", "width": width}


def write(name, content):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        json.dump(content, f, separators=(",", ":"))
        f.write("\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    tileset_picture()

    w, h = 10, 6
    walls = {(5, 1)} | {(x, 3) for x in range(4, 10)}
    walk = [0 if (x, y) in walls else 1 for y in range(h) for x in range(w)]
    doors = [2 if (x, y) in {(9, 0), (9, 5)} else 0 for y in range(h) for x in range(w)]
    write("field.json", tile_map(w, h, TILE, TILE, [layer(1, "ground", w, h, [1] * (w * h)),
                                                     layer(2, "walk", w, h, walk),
                                                     layer(3, "doors", w, h, doors)]))

    w, h = 4, 3
    cells = [1 if i in (0, 5, 6) else 0 for i in range(w * h)]
    write("wide.json", tile_map(w, h, 32, 16, [layer(1, "walk", w, h, [1] * (w * h)),
                                               layer(2, "cells", w, h, cells)]))

    write("zero.json", tile_map(0, 0, TILE, TILE, [layer(1, "walk", 0, 0, [])]))


if __name__ == "__main__":
    main()
