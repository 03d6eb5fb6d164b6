#!/usr/bin/env python3
# Makes the inputs of bench/attack_bench: the hostile files a game from a stranger may ship (a huge picture named by
# many model images, models of many nodes, root entries, primitives, vertices or values, a huge data URI or many
# buffers naming one large file, full-size and overlong tile maps, a 20 MB shader, a shader that never ends, a movie
# whose header declares 4095 x 4095 pictures, Lua patterns that could take long, JSON tables of 120 MiB and of
# 131,071 values, a sub-script of 200 lines of 1 MB).
# Usage: bench/make_attack_data.py <folder> [walk.mpg]. The long sound of the "oggs" attack (a 40-minute Ogg
# Vorbis file) is not made here: put one in the folder as long.ogg (any encoder) or that attack is skipped.
import base64
import json
import os
import struct
import sys
import zlib


def png(width, height, rgba):
    row = b"\0" + bytes(rgba) * width
    raw = zlib.compress(row * height, 6)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def glb(description, binary=b""):
    text = json.dumps(description, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    chunks = struct.pack("<I", len(text)) + b"JSON" + text
    if binary:
        chunks += struct.pack("<I", len(binary)) + b"BIN\0" + binary
    return b"glTF" + struct.pack("<II", 2, 12 + len(chunks)) + chunks


# One triangle: a buffer of three positions and the accessor that reads them.
TRIANGLE = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
TRIANGLE_PARTS = {
    "buffers": [{"byteLength": len(TRIANGLE)}],
    "bufferViews": [{"buffer": 0, "byteLength": len(TRIANGLE)}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                   "min": [0, 0, 0], "max": [1, 1, 0]}],
}


# Models within the file limit and the description's 8 MiB: a scene root list of 2,000,000 entries (naming 100 nodes
# over and over), one mesh of 200,000 primitives, 9,000 nodes each drawing a triangle, one primitive of 10,000,000
# vertices (a file of 120 MB), 4,100,000 values in "extras", 50 buffers naming one sparse file of 100 MiB.
def put_model_attacks(put, asset, out):
    put("scene_roots.glb", glb({**asset, "scene": 0, "nodes": [{} for _ in range(100)],
                                "scenes": [{"nodes": [i % 100 for i in range(2_000_000)]}]}))
    primitive = {"attributes": {"POSITION": 0}}
    put("many_primitives.glb", glb({**asset, **TRIANGLE_PARTS, "scene": 0, "nodes": [{"mesh": 0}],
                                    "scenes": [{"nodes": [0]}], "meshes": [{"primitives": [primitive] * 200_000}]},
                                   TRIANGLE))
    put("nodes_9000.glb", glb({**asset, **TRIANGLE_PARTS, "scene": 0, "nodes": [{"mesh": 0} for _ in range(9000)],
                               "scenes": [{"nodes": list(range(9000))}], "meshes": [{"primitives": [primitive]}]},
                              TRIANGLE))
    count = 10_000_000
    positions = bytes(12 * count)
    put("big_primitive.glb", glb({**asset, "buffers": [{"byteLength": len(positions)}],
                                  "bufferViews": [{"buffer": 0, "byteLength": len(positions)}],
                                  "accessors": [{"bufferView": 0, "componentType": 5126, "count": count,
                                                 "type": "VEC3", "min": [0, 0, 0], "max": [0, 0, 0]}],
                                  "scene": 0, "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}],
                                  "meshes": [{"primitives": [primitive]}]}, positions))
    put("extras.glb", glb({**asset, "extras": [0] * 4_100_000}))
    put("ext_buffers.glb", glb({**asset, "buffers": [{"byteLength": 100 << 20, "uri": "big.bin"} for _ in range(50)]}))
    with open(os.path.join(out, "big.bin"), "wb") as f:
        f.truncate(100 << 20)


def tile_map(width, height, entries):
    head = {
        "height": height, "width": width, "infinite": False, "orientation": "orthogonal",
        "renderorder": "right-down", "tileheight": 8, "tilewidth": 8, "type": "map", "version": "1.8",
        "tilesets": [{"columns": 4, "firstgid": 1, "image": "./tiles.png", "imageheight": 16, "imagewidth": 32,
                      "margin": 0, "name": "tiles", "spacing": 0, "tilecount": 8, "tileheight": 8, "tilewidth": 8}],
        "layers": [{"data": [], "height": height, "width": width, "id": 1, "name": "ground", "opacity": 1,
                    "type": "tilelayer", "visible": True, "x": 0, "y": 0}],
    }
    text = json.dumps(head)
    return text.replace('"data": []', '"data": [' + ",".join(["1"] * entries) + "]").encode()


def main():
    out = sys.argv[1]
    walk = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "tests", "data",
                                                               "test_data", "walk.mpg")
    os.makedirs(out, exist_ok=True)

    def put(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    put("big.png", png(8000, 8000, [200, 120, 40, 255]))
    put("tiles.png", png(32, 16, [90, 160, 90, 255]))
    put("dot.png", png(4, 4, [255, 255, 255, 255]))
    asset = {"asset": {"version": "2.0"}}
    put("twenty_images.glb", glb({**asset, "images": [{"uri": "big.png"} for _ in range(20)]}))
    put("many_nodes.glb", glb({**asset, "nodes": [{} for _ in range(200000)]}))
    data_uri = "data:application/octet-stream;base64," + base64.b64encode(b"\0" * 37_500_000).decode()
    put("data_uri.glb", glb({**asset, "buffers": [{"byteLength": 37_500_000, "uri": data_uri}]}))
    put_model_attacks(put, asset, out)
    put("full_map.json", tile_map(4096, 4096, 4096 * 4096))
    put("long_map.json", tile_map(20, 9, 30_000_000))
    shader = ("#version 300 es\nprecision mediump float;\nin vec2 vTexCoord;\nuniform sampler2D sTexture;\n"
              "out vec4 FragColor;\nvoid main() {\n  vec4 c = texture(sTexture, vTexCoord);\n")
    line = "  c.r = c.r * 0.999 + 0.0001;\n"
    shader += line * ((20_000_000 - len(shader)) // len(line)) + "  FragColor = c;\n}\n"
    put("big.frag", shader)
    put("endless.frag", "#version 300 es\nprecision mediump float;\nin vec2 vTexCoord;\nuniform sampler2D sTexture;\n"
        "out vec4 FragColor;\nvoid main() {\n  vec4 c = texture(sTexture, vTexCoord);\n"
        "  float x = c.r;\n  while (x >= 0.0) { x = fract(x * 1.0001 + 0.1); }\n  FragColor = c + vec4(x);\n}\n")
    with open(walk, "rb") as f:
        movie = bytearray(f.read())
    header = movie.find(b"\x00\x00\x01\xb3")
    movie[header + 4:header + 7] = b"\xff\xff\xff"
    put("forged.mpg", bytes(movie))
    put("lua_literal.lua", 'string.find(string.rep("x", 100000), string.rep("x", 50000) .. ".y")\n')
    put("lua_class.lua", 'string.find(string.rep("x", 100000), "[" .. string.rep("a", 50000) .. "]")\n')
    put("lua_gsub.lua", 'string.gsub(string.rep("x", 100000), "[" .. string.rep("a", 50000) .. "]", "")\n')
    # Tables a script reads as JSON: one just under the archive-entry budget, one of just the values a script may read
    # (three for each entry).
    entry = '"k%07d":{"n":%d,"s":"' + "x" * 40 + '"}'
    for name, count in (("json_120mb.json", (120 << 20) // (len(entry % (0, 0)) + 1)), ("json_most.json", 43690)):
        with open(os.path.join(out, name), "w") as f:
            f.write("{" + ",".join(entry % (i, i % 10) for i in range(count)) + "}")
    put("json_8mb_text.json", '{"t":"' + "x" * ((8 << 20) - 16) + '"}')
    put_interpreter_attacks(put)


# The interpreter's attacks: a sub-script of 200 distinct lines of 1 MB each.
def put_interpreter_attacks(put):
    lines = []
    for i in range(200):
        head = 'var l%d = "' % i
        lines.append(head + chr(ord("a") + i % 26) * (1_000_000 - len(head) - 2) + '"\n')
    put("long_lines.txt", "".join(lines))


if __name__ == "__main__":
    main()
