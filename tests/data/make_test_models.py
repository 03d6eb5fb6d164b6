#!/usr/bin/env python3
"""Makes the check program's 3D models in tests/data/test_data/ (binary glTF, written byte by byte here):

- cube_textured.glb: a cube of side 2 around the origin, 24 vertices with normals and texture coordinates,
  indexed, one material whose base colour is an embedded 2 x 2 PNG (top row red, green; bottom row blue,
  white), in the default scene as one node.
- two_nodes.glb: a parent node holding a red square (indexed triangles, no normals: smooth ones are generated)
  and a child node moved by (3, 0, 0) holding a green square as a triangle strip (no normals: flat ones).
- slope.glb: a walkable ramp for model walk areas: a strip of quads over x = 0, 1, ... 10 and z = -1, 1 whose
  height y is x / 2 (22 vertices, indexed triangles), in the default scene as one node.
- steps.glb: three closed boxes standing side by side on y = 0, each touching the next, over z -1 ... 1: a green
  low box (x 0 ... 2, height 1), a red tall box (x 2 ... 4, height 3) and another green low box (x 4 ... 6,
  height 1); each box its own primitive of 8 corners and 12 triangles turned counter-clockwise seen from outside.
  The tops of touching boxes share their x keys at the seams.
- ../models/ledges.glb (read from the source tree, not compiled in): a model walk area that is not the same upside
  down, made by another tool than this script: three
  closed boxes written here as a Wavefront text model with their colours, exported by assimp (Debian's
  assimp-utils) with `assimp export ledges.obj ledges.glb -fglb2`. A thin blue shelf high up (x 0 ... 2, y 2.8 ...
  3), a thin green floor low down (x 4 ... 6, y -0.2 ... 0) and a red box on the ground (x 8 ... 10, y 0 ... 1.5),
  all over z -1 ... 1 (y grows up the model, faces turn counter-clockwise seen from outside).

Only python3 is needed, and assimp for ledges.glb (skipped without it); the outputs are committed, so builds and CI
never run it.
"""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "test_data")


def png_rgba(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


class Glb:
    """Collects buffer views and accessors in one binary chunk."""

    def __init__(self):
        self.bin = bytearray()
        self.views = []
        self.accessors = []

    def view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        entry = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            entry["target"] = target
        self.bin += data
        self.views.append(entry)
        return len(self.views) - 1

    def floats(self, rows, kind):
        data = b"".join(struct.pack("<%df" % len(r), *r) for r in rows)
        accessor = {"bufferView": self.view(data, 34962), "componentType": 5126, "count": len(rows), "type": kind}
        if kind == "VEC3":
            accessor["min"] = [min(r[i] for r in rows) for i in range(3)]
            accessor["max"] = [max(r[i] for r in rows) for i in range(3)]
        self.accessors.append(accessor)
        return len(self.accessors) - 1

    def indices(self, values):
        data = struct.pack("<%dH" % len(values), *values)
        self.accessors.append({"bufferView": self.view(data, 34963), "componentType": 5123, "count": len(values),
                               "type": "SCALAR"})
        return len(self.accessors) - 1

    def write(self, name, document):
        document["asset"] = {"version": "2.0", "generator": "corvane make_test_models.py"}
        document["bufferViews"] = self.views
        document["accessors"] = self.accessors
        while len(self.bin) % 4:
            self.bin.append(0)
        document["buffers"] = [{"byteLength": len(self.bin)}]
        text = json.dumps(document, separators=(",", ":")).encode()
        while len(text) % 4:
            text += b" "
        body = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(self.bin), b"BIN\x00") + self.bin
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body)


def cube_textured():
    glb = Glb()
    positions, normals, uvs, indices = [], [], [], []
    # Each face: its normal and two axes spanning it (u to the right, v downward in the picture).
    faces = [((0, 0, 1), (1, 0, 0), (0, -1, 0)), ((0, 0, -1), (-1, 0, 0), (0, -1, 0)),
             ((1, 0, 0), (0, 0, -1), (0, -1, 0)), ((-1, 0, 0), (0, 0, 1), (0, -1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, 1)), ((0, -1, 0), (1, 0, 0), (0, 0, -1))]
    for n, u, v in faces:
        base = len(positions)
        for s, t in ((0, 0), (1, 0), (1, 1), (0, 1)):
            a, b = 2 * s - 1, 2 * t - 1
            positions.append([n[i] + a * u[i] + b * v[i] for i in range(3)])
            normals.append(list(n))
            uvs.append([s, t])
        indices += [base, base + 3, base + 2, base, base + 2, base + 1]
    picture = png_rgba(2, 2, [[255, 0, 0, 255, 0, 255, 0, 255], [0, 0, 255, 255, 255, 255, 255, 255]])
    image_view = glb.view(picture)
    document = {
        "scene": 0,
        "scenes": [{"name": "cube scene", "nodes": [0]}],
        "nodes": [{"name": "cube", "mesh": 0}],
        "meshes": [{"name": "cube", "primitives": [{
            "attributes": {"POSITION": glb.floats(positions, "VEC3"), "NORMAL": glb.floats(normals, "VEC3"),
                           "TEXCOORD_0": glb.floats(uvs, "VEC2")},
            "indices": glb.indices(indices), "material": 0}]}],
        "materials": [{"name": "picture", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "textures": [{"sampler": 0, "source": 0}],
        "samplers": [{"magFilter": 9728, "minFilter": 9728, "wrapS": 33071, "wrapT": 33071}],
        "images": [{"name": "four colours", "bufferView": image_view, "mimeType": "image/png"}],
    }
    glb.write("cube_textured.glb", document)


def two_nodes():
    glb = Glb()
    square = [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]]
    red = {"attributes": {"POSITION": glb.floats(square, "VEC3")}, "indices": glb.indices([0, 1, 2, 0, 2, 3]),
           "material": 0}
    strip = [[-1, -1, 0], [1, -1, 0], [-1, 1, 0], [1, 1, 0]]
    green = {"attributes": {"POSITION": glb.floats(strip, "VEC3")}, "mode": 5, "material": 1}
    document = {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "parent", "mesh": 0, "children": [1]},
                  {"name": "child", "mesh": 1, "translation": [3, 0, 0]}],
        "meshes": [{"name": "red square", "primitives": [red]}, {"primitives": [green]}],
        "materials": [{"name": "red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}},
                      {"name": "green", "pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 1]}}],
    }
    glb.write("two_nodes.glb", document)


def slope():
    glb = Glb()
    positions, indices = [], []
    for x in range(11):
        positions += [[x, x / 2, -1], [x, x / 2, 1]]
    for x in range(10):
        a = 2 * x
        indices += [a, a + 1, a + 3, a, a + 3, a + 2]
    document = {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "slope", "mesh": 0}],
        "meshes": [{"name": "slope", "primitives": [{"attributes": {"POSITION": glb.floats(positions, "VEC3")},
                                                      "indices": glb.indices(indices)}]}],
    }
    glb.write("slope.glb", document)


BOX_FACES = [((0, 1, 0), (0, 1, 1), (1, 1, 1), (1, 1, 0)),  # top, turned up
             ((0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)),  # underside
             ((0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)),  # front
             ((1, 0, 0), (0, 0, 0), (0, 1, 0), (1, 1, 0)),  # back
             ((1, 0, 1), (1, 0, 0), (1, 1, 0), (1, 1, 1)),  # right
             ((0, 0, 0), (0, 0, 1), (0, 1, 1), (0, 1, 0))]  # left


def steps():
    glb = Glb()
    primitives = []
    for xs, height, material in (((0, 2), 1, 0), ((2, 4), 3, 1), ((4, 6), 1, 0)):
        corners = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
        positions = [[xs[x], height * y, 2 * z - 1] for x, y, z in corners]
        indices = []
        for face in BOX_FACES:
            a, b, c, d = (corners.index(corner) for corner in face)
            indices += [a, b, c, a, c, d]
        primitives.append({"attributes": {"POSITION": glb.floats(positions, "VEC3")}, "indices": glb.indices(indices),
                           "material": material})
    document = {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "steps", "mesh": 0}],
        "meshes": [{"name": "steps", "primitives": primitives}],
        "materials": [{"name": "green", "pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 1]}},
                      {"name": "red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
    }
    glb.write("steps.glb", document)


def ledges():
    if shutil.which("assimp") is None:
        print("assimp not found (apt-get install assimp-utils): ledges.glb left as it is")
        return
    boxes = [("shelf", "blue", (0, 2), (2.8, 3), (-1, 1)), ("floor", "green", (4, 6), (-0.2, 0), (-1, 1)),
             ("block", "red", (8, 10), (0, 1.5), (-1, 1))]
    lines = ["mtllib ledges.mtl"]
    first = 1
    for name, colour, xs, ys, zs in boxes:
        lines += ["o " + name, "usemtl " + colour]
        corners = [(x, y, z) for x in xs for y in ys for z in zs]
        lines += ["v %g %g %g" % c for c in corners]

        def at(x, y, z):
            return str(first + corners.index((x, y, z)))

        (x0, x1), (y0, y1), (z0, z1) = xs, ys, zs
        faces = [[(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)],  # top, turned up
                 [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],  # underside
                 [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],  # front
                 [(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)],  # back
                 [(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)],  # right
                 [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)]]  # left
        lines += ["f " + " ".join(at(*c) for c in face) for face in faces]
        first += len(corners)
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "ledges.obj"), "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(folder, "ledges.mtl"), "w") as f:
            f.write("newmtl blue\nKd 0 0 1\nnewmtl green\nKd 0 1 0\nnewmtl red\nKd 1 0 0\n")
        subprocess.run(["assimp", "export", "ledges.obj", "ledges.glb", "-fglb2"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(folder, "ledges.glb"), os.path.join(HERE, "models", "ledges.glb"))


if __name__ == "__main__":
    cube_textured()
    two_nodes()
    slope()
    steps()
    ledges()
