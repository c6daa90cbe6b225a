"""The tests' one reader of glTF 2.0 files, written from the container's and
the document's own layout (it shares nothing with meshpeek-gltf): a .glb's
JSON and BIN chunks, or a .gltf with its one .bin beside it; accessors'
values; each node's local and world matrix; the animated node fields at a
time. Matrices are 4x4 row-major lists acting on column vectors
(pose_files.py's).

    from gltf_reader import Gltf
    document = Gltf("scene.glb")
    document.json["materials"], document.world_points()
"""
import json
import math
import os
import struct
from urllib.parse import unquote

from pose_files import mul, point, scaling, translation

GLB_MAGIC = b"glTF"
CHUNK_JSON = 0x4E4F534A
CHUNK_BIN = 0x004E4942
IDENTITY = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def quat_matrix(x, y, z, w):
    """The turn of quaternion (x, y, z, w), normalised first."""
    n = math.sqrt(x * x + y * y + z * z + w * w) or 1.0
    x, y, z, w = x / n, y / n, z / n, w / n
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0],
            [0, 0, 0, 1]]


def slerp(a, b, u):
    """Spherical interpolation of unit quaternions, the shorter way round."""
    dot = sum(x * y for x, y in zip(a, b))
    if dot < 0:
        b, dot = [-x for x in b], -dot
    if dot > 0.9999999:
        return [x + (y - x) * u for x, y in zip(a, b)]
    theta = math.acos(min(1.0, dot))
    wa, wb = math.sin((1 - u) * theta) / math.sin(theta), math.sin(u * theta) / math.sin(theta)
    return [wa * x + wb * y for x, y in zip(a, b)]


def sample(times, values, interpolation, t, rotation):
    """An animation sampler's value at time t (STEP, LINEAR or CUBICSPLINE;
    held before the first and after the last key)."""
    cubic = interpolation == "CUBICSPLINE"
    value = (lambda k: values[3 * k + 1]) if cubic else (lambda k: values[k])
    if t <= times[0]:
        return list(value(0))
    if t >= times[-1]:
        return list(value(len(times) - 1))
    k = max(i for i in range(len(times)) if times[i] <= t)
    span = times[k + 1] - times[k]
    u = (t - times[k]) / span
    if interpolation == "STEP":
        return list(value(k))
    if interpolation == "LINEAR":
        a, b = value(k), value(k + 1)
        return slerp(a, b, u) if rotation else [x + (y - x) * u for x, y in zip(a, b)]
    p0, m0 = values[3 * k + 1], values[3 * k + 2]
    p1, m1 = values[3 * (k + 1) + 1], values[3 * (k + 1)]
    u2, u3 = u * u, u * u * u
    return [(2 * u3 - 3 * u2 + 1) * a + span * (u3 - 2 * u2 + u) * ma + (-2 * u3 + 3 * u2) * b + span * (u3 - u2) * mb
            for a, ma, b, mb in zip(p0, m0, p1, m1)]


class Gltf:
    """A glTF file read whole: `json` (the document), `bin` (the first
    buffer's bytes, b"" without one), `nodes`."""

    def __init__(self, path):
        raw = open(path, "rb").read()
        if raw[:4] == GLB_MAGIC:
            magic, version, length = struct.unpack_from("<4sII", raw, 0)
            assert version == 2 and length == len(raw), "glb header"
            json_length, json_type = struct.unpack_from("<II", raw, 12)
            assert json_type == CHUNK_JSON, "the first chunk is JSON"
            self.json = json.loads(raw[20:20 + json_length])
            pos = 20 + json_length
            self.bin = b""
            if pos < len(raw):
                bin_length, bin_type = struct.unpack_from("<II", raw, pos)
                assert bin_type == CHUNK_BIN, "the second chunk is BIN"
                self.bin = raw[pos + 8:pos + 8 + bin_length]
        else:
            self.json = json.loads(raw)
            self.bin = b""
            buffers = self.json.get("buffers", [])
            if buffers:
                self.bin = open(os.path.join(os.path.dirname(path), unquote(buffers[0]["uri"])), "rb").read()
        self.nodes = self.json.get("nodes", [])

    def accessor(self, index):
        """The accessor's elements: numbers for SCALAR, tuples otherwise."""
        a = self.json["accessors"][index]
        view = self.json["bufferViews"][a["bufferView"]]
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}[a["type"]]
        code, size = {5126: ("f", 4), 5123: ("H", 2), 5125: ("I", 4)}[a["componentType"]]
        start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        values = struct.unpack_from("<%d%s" % (a["count"] * width, code), self.bin, start)
        return [values[i * width:(i + 1) * width] if width > 1 else values[i] for i in range(a["count"])]

    def local(self, index, trs=None):
        """The node's matrix: its `matrix`, else T * R * S of its fields, any
        of them replaced by trs[(index, path)]."""
        node = self.nodes[index]
        if "matrix" in node:  # (a node with a matrix is never animated)
            m = node["matrix"]  # column-major
            return [[m[c * 4 + r] for c in range(4)] for r in range(4)]
        t = node.get("translation", [0, 0, 0])
        r = node.get("rotation", [0, 0, 0, 1])
        s = node.get("scale", [1, 1, 1])
        if trs is not None:
            t, r, s = trs.get((index, "translation"), t), trs.get((index, "rotation"), r), trs.get((index, "scale"), s)
        return mul(mul(translation(t), quat_matrix(*r)), scaling(s))

    def worlds(self, trs=None):
        """{node: world matrix} of every node reached from the scene."""
        out = {}
        stack = [(root, IDENTITY) for root in self.json["scenes"][self.json.get("scene", 0)]["nodes"]]
        while stack:
            index, parent = stack.pop()
            world = mul(parent, self.local(index, trs))
            out[index] = world
            stack.extend((child, world) for child in self.nodes[index].get("children", []))
        return out

    def triangles(self):
        return sum(len(self.accessor(p["indices"])) // 3
                   for m in self.json.get("meshes", []) for p in m["primitives"])

    def world_points(self, trs=None, used_only=True):
        """The vertices of every node's mesh in world space: those a triangle
        uses (once each per primitive), or with used_only False every
        position the primitives hold."""
        points = []
        for index, world in self.worlds(trs).items():
            node = self.nodes[index]
            if "mesh" not in node:
                continue
            for p in self.json["meshes"][node["mesh"]]["primitives"]:
                positions = self.accessor(p["attributes"]["POSITION"])
                chosen = set(self.accessor(p["indices"])) if used_only else range(len(positions))
                points.extend(point(world, positions[v]) for v in chosen)
        return points

    def animated_trs(self, time):
        """The animated node fields at `time` (seconds): {(node, path): value}."""
        out = {}
        for animation in self.json.get("animations", []):
            for channel in animation["channels"]:
                sampler = animation["samplers"][channel["sampler"]]
                times = self.accessor(sampler["input"])
                values = self.accessor(sampler["output"])
                key = (channel["target"]["node"], channel["target"]["path"])
                out[key] = sample(times, values, sampler.get("interpolation", "LINEAR"), time,
                                  channel["target"]["path"] == "rotation")
        return out
