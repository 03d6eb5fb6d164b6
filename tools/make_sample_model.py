#!/usr/bin/env python3
"""Writes the sample game's 3D model, sample/Data/Models/lantern.glb (binary glTF): a paper lantern as a box of
side 0.6 by height 0.8 around the origin (24 vertices with normals, indexed), its front and back a glowing
yellow-orange, its sides a shaded orange and its top and bottom dark red (three materials), in the default scene as
one node. Only python3 is needed (the glTF writer of tests/data/make_test_models.py):
python3 tools/make_sample_model.py"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "data"))
import make_test_models  # noqa: E402

make_test_models.OUT = os.path.join(HERE, "..", "sample", "Data", "Models")


def lantern():
    glb = make_test_models.Glb()
    half = (0.3, 0.4, 0.3)
    positions, normals = [], []
    # Faces by material: 0 the glowing front and back, 1 the shaded sides, 2 the dark red top and bottom.
    indices = [[], [], []]
    faces = [((0, 0, 1), (1, 0, 0), (0, -1, 0)), ((0, 0, -1), (-1, 0, 0), (0, -1, 0)),
             ((1, 0, 0), (0, 0, -1), (0, -1, 0)), ((-1, 0, 0), (0, 0, 1), (0, -1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, 1)), ((0, -1, 0), (1, 0, 0), (0, 0, -1))]
    for face, (n, u, v) in enumerate(faces):
        base = len(positions)
        for s, t in ((0, 0), (1, 0), (1, 1), (0, 1)):
            a, b = 2 * s - 1, 2 * t - 1
            positions.append([(n[i] + a * u[i] + b * v[i]) * half[i] for i in range(3)])
            normals.append(list(n))
        indices[face // 2] += [base, base + 3, base + 2, base, base + 2, base + 1]
    attributes = {"POSITION": glb.floats(positions, "VEC3"), "NORMAL": glb.floats(normals, "VEC3")}
    document = {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "lantern", "mesh": 0}],
        "meshes": [{"name": "lantern", "primitives": [
            {"attributes": attributes, "indices": glb.indices(indices[m]), "material": m} for m in range(3)]}],
        "materials": [{"name": name, "pbrMetallicRoughness": {"baseColorFactor": colour}} for name, colour in (
            ("glow", [1.0, 0.75, 0.3, 1.0]), ("paper", [0.85, 0.45, 0.15, 1.0]), ("frame", [0.45, 0.12, 0.08, 1.0]))],
    }
    os.makedirs(make_test_models.OUT, exist_ok=True)
    glb.write("lantern.glb", document)


if __name__ == "__main__":
    lantern()
