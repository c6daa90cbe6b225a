#!/usr/bin/env python3
"""The meshpeek-convert test.

OBJ, STL and PLY outputs are read by an outside reader (Debian's `assimp
info -r`, a raw import) and by readers of this test's own (the exact layout:
STL's header and count, PLY's header and records, OBJ's objects, material
groups and normals), and compared with what the test works out itself: from
the files it builds (their vertices, faces, materials and smoothing groups
are its own numbers) and from a scanner of its own of the real .3DS files.
The glb/gltf path is compared byte for byte with meshpeek-gltf's output (the
dispatch, not the conversion). Many files into one folder, textures (and
hostile texture names), the command line's conventions and hostile inputs
(outputs in proportion to the input, nothing written outside the output's
folder) follow.

  convert_test.py --tool meshpeek-convert --gltf-tool meshpeek-gltf
                  --hostile-files make_hostile_inputs --models DIR --samples DIR
"""
import argparse
import glob
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import gltf_reader  # noqa: E402  (the tests' one glTF reader)
import pose_files  # noqa: E402  (the tests' chunk writer and the files whose world pose is their stored vertices)
from pose_files import chunk, cstr  # noqa: E402
from checks import FAILURES, check, run_tool  # noqa: E402  (the tests' counted checks)
from chunk_scanner import chunks  # noqa: E402  (the tests' chunk scanner)



def run(args, *more, expect=None, stdin=None, timeout=300):
    return run_tool(args.tool, *more, expect=expect, stdin=stdin, timeout=timeout)


# ---------------------------------------------------------------------------
# Files built here: every number in them is the test's own.

def u16(*values):
    return struct.pack("<%dH" % len(values), *values)


def material(name, rgb, transparency=None, texture=None):
    parts = [chunk(0xA000, cstr(name)), chunk(0xA020, b"", chunk(0x0011, bytes(rgb)))]
    if transparency is not None:
        parts.append(chunk(0xA050, b"", chunk(0x0030, u16(transparency))))
    if texture is not None:
        parts.append(chunk(0xA200, b"", chunk(0xA300, cstr(texture))))
    return chunk(0xAFFF, b"", *parts)


def mesh(name, vertices, faces, materials=(), smoothing=None, uvs=None, hidden=False):
    """materials: (name, [face indices]) lists; smoothing: a mask per face."""
    face_parts = [chunk(0x4130, cstr(m) + u16(len(fs), *fs)) for m, fs in materials]
    if smoothing is not None:
        face_parts.append(chunk(0x4150, struct.pack("<%dI" % len(smoothing), *smoothing)))
    parts = [chunk(0x4110, u16(len(vertices)) + b"".join(struct.pack("<3f", *v) for v in vertices))]
    if uvs is not None:
        parts.append(chunk(0x4140, u16(len(uvs)) + b"".join(struct.pack("<2f", *uv) for uv in uvs)))
    parts.append(chunk(0x4120, u16(len(faces)) + b"".join(u16(a, b, c, 7) for a, b, c in faces), *face_parts))
    parts.append(chunk(0x4160, struct.pack("<12f", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)))
    return chunk(0x4000, cstr(name), *([chunk(0x4010)] if hidden else []), chunk(0x4100, b"", *parts))


def camera(name):
    return chunk(0x4000, cstr(name), chunk(0x4700, struct.pack("<8f", 10, -10, 5, 0, 0, 0, 0, 35)))


def light(name):
    return chunk(0x4000, cstr(name), chunk(0x4600, struct.pack("<3f", 3, 4, 5)))


def editor_file(*editor):
    return chunk(0x4D4D, b"", chunk(0x0002, struct.pack("<I", 3)),
                 chunk(0x3D3D, b"", chunk(0x3D3E, struct.pack("<I", 3)), *editor))


# A tetrahedron with edges 1, 2 and 3 along x, y and z (no axis stands in for
# another), all in red at 25 % transparency.
TETRA_VERTICES = [(0, 0, 0), (1, 0, 0), (0, 2, 0), (0, 0, 3)]
TETRA_FACES = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]
# A quad bent along its diagonal 0-2: face 0 in the plane z = 0, face 1 tilted.
BENT_VERTICES = [(10, 0, 0), (11, 0, 0), (11, 1, 0), (10, 1, 1)]
BENT_FACES = [(0, 1, 2), (0, 2, 3)]
BENT_UVS = [(0, 0), (1, 0), (1, 1), (0, 1)]


def two_parts(smoothing):
    """"Left" (the tetrahedron, red), "Right" (the bent quad: face 0 red, face 1
    blue, both in smoothing group `smoothing`), a camera and a light."""
    return editor_file(material("Red", (255, 0, 0), transparency=25), material("Blue", (0, 0, 255)),
                       mesh("Left", TETRA_VERTICES, TETRA_FACES, [("Red", [0, 1, 2, 3])]),
                       mesh("Right", BENT_VERTICES, BENT_FACES, [("Red", [0]), ("Blue", [1])],
                            smoothing=[smoothing, smoothing], uvs=BENT_UVS),
                       camera("Cam"), light("Lamp"))


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(v):
    n = math.sqrt(sum(x * x for x in v))
    return [x / n for x in v] if n > 0 else [0.0, 0.0, 0.0]


def face_normal(a, b, c):
    return unit(cross(sub(b, a), sub(c, a)))


def y_up(p):
    """The file's Z-up point in OBJ's and PLY's Y-up axes (a turn, never a mirror)."""
    return (p[0], p[2], -p[1])


def close(a, b, tolerance=1e-4):
    return len(a) == len(b) and all(abs(x - y) <= tolerance * max(1.0, abs(y)) for x, y in zip(a, b))


def box(points):
    return [min(p[i] for p in points) for i in range(3)], [max(p[i] for p in points) for i in range(3)]


# ---------------------------------------------------------------------------
# A scanner of .3DS files of the test's own, on the tests' chunk scanner: each
# object's vertices and its faces that name vertices within the list (the ones
# any converter can write).

def scan_meshes(path):
    data = open(path, "rb").read()
    out = []

    def walk(start, end, depth):
        for ident, s, e in chunks(data, start, end):
            if ident in (0x4D4D, 0x3D3D) and depth < 2:
                walk(s, e, depth + 1)
            elif ident == 0x4000:
                zero = data.index(b"\0", s, e)
                hidden = any(i == 0x4010 for i, _, _ in chunks(data, zero + 1, e))
                for i2, s2, e2 in chunks(data, zero + 1, e):
                    if i2 == 0x4100:
                        vertices, faces = [], []
                        for i3, s3, e3 in chunks(data, s2, e2):
                            if i3 == 0x4110:
                                n, = struct.unpack_from("<H", data, s3)
                                vertices = [struct.unpack_from("<3f", data, s3 + 2 + 12 * k) for k in range(n)]
                            elif i3 == 0x4120:
                                n, = struct.unpack_from("<H", data, s3)
                                faces = [struct.unpack_from("<3H", data, s3 + 2 + 8 * k) for k in range(n)]
                        usable = [f for f in faces if max(f) < len(vertices)]
                        if not hidden:
                            out.append((data[s:zero], vertices, usable))
    walk(0, len(data), 0)
    return out


# ---------------------------------------------------------------------------
# Readers of the test's own for the exact layout.

def read_stl(path):
    raw = open(path, "rb").read()
    count, = struct.unpack_from("<I", raw, 80)
    triangles = []
    for k in range(count):
        values = struct.unpack_from("<12fH", raw, 84 + 50 * k)
        triangles.append((values[0:3], [values[3:6], values[6:9], values[9:12]], values[12]))
    return raw[:80], count, len(raw), triangles


def read_ply(path):
    raw = open(path, "rb").read()
    end = raw.index(b"end_header\n") + len(b"end_header\n")
    header = raw[:end].decode("ascii").splitlines()
    vertex_count = int(next(l for l in header if l.startswith("element vertex")).split()[2])
    face_count = int(next(l for l in header if l.startswith("element face")).split()[2])
    vertices, pos = [], end
    for _ in range(vertex_count):
        values = struct.unpack_from("<8f4B", raw, pos)
        vertices.append({"p": values[0:3], "n": values[3:6], "uv": values[6:8], "rgba": values[8:12]})
        pos += 36
    faces = []
    for _ in range(face_count):
        n, = struct.unpack_from("<B", raw, pos)
        faces.append(struct.unpack_from("<%dI" % n, raw, pos + 1))
        pos += 1 + 4 * n
    return header, vertices, faces, len(raw) - pos


def read_obj(path):
    """{"mtllib", "objects": [(name, [(material, [face corners (v, vt, vn)])])], "v", "vt", "vn"}"""
    out = {"mtllib": None, "objects": [], "v": [], "vt": [], "vn": []}
    for line in open(path, encoding="utf-8"):
        words = line.split()
        if not words or words[0] == "#":
            continue
        if words[0] == "mtllib":
            out["mtllib"] = words[1]
        elif words[0] == "o":
            out["objects"].append((words[1], []))
        elif words[0] in ("v", "vn"):
            out[words[0]].append(tuple(float(x) for x in words[1:4]))
        elif words[0] == "vt":
            out["vt"].append(tuple(float(x) for x in words[1:3]))
        elif words[0] == "usemtl":
            out["objects"][-1][1].append((words[1], []))
        elif words[0] == "f":
            corners = [tuple(int(x) if x else None for x in w.split("/")) for w in words[1:]]
            out["objects"][-1][1][-1][1].append(corners)
    return out


def read_mtl(path):
    materials, current = {}, None
    for line in open(path, encoding="utf-8"):
        words = line.split()
        if not words or words[0] == "#":
            continue
        if words[0] == "newmtl":
            current = materials.setdefault(words[1], {})
        else:
            current[words[0]] = words[1:]
    return materials


def assimp_info(path):
    """Faces and the bounding box as the outside reader imports them (raw)."""
    result = subprocess.run(["assimp", "info", path, "-r"], capture_output=True, text=True, timeout=120)
    text = result.stdout
    faces = re.search(r"^Faces:\s+(\d+)", text, re.M)
    low = re.search(r"^Minimum point\s+\(([^)]*)\)", text, re.M)
    high = re.search(r"^Maximum point\s+\(([^)]*)\)", text, re.M)
    listing = re.search(r"^Meshes:\s+\(name\)[^\n]*\n((?:\s+\d+ \([^\n]*\n)*)", text, re.M)
    meshes = re.findall(r"^\s+\d+ \(([^)]*)\): \[", listing.group(1), re.M) if listing else []
    if faces is None:
        return None
    return {"faces": int(faces.group(1)), "min": [float(x) for x in low.group(1).split()] if low else None,
            "max": [float(x) for x in high.group(1).split()] if high else None, "meshes": meshes}


def boxes_close(a, b, scale):
    tolerance = 1e-5 * max(1.0, scale) + 1e-5
    return all(abs(x - y) <= tolerance for x, y in zip(a[0] + a[1], b[0] + b[1]))


# ---------------------------------------------------------------------------

def test_outside_reader_sees_the_scanned_triangles_and_box(args, work):
    """Every real .3DS file, the samples and the built files, as OBJ, STL and PLY in the mesh pose: assimp
    imports exactly the usable faces the test's scanner finds and the bounding box of their vertices (in Z
    up for STL, turned to Y up for OBJ and PLY); the pose files (tests/support/pose_files.py) in the
    default pose give the box of their stored vertices too, as the keyframer places them there."""
    built = os.path.join(work, "built")
    os.makedirs(built)
    for name, data in (("two_parts.3ds", two_parts(1)), ("faceted.3ds", two_parts(0))):
        open(os.path.join(built, name), "wb").write(data)
    pose = pose_files.write_all(built)
    inputs = sorted(glob.glob(os.path.join(args.models, "*.[3]*")) if args.models else [])
    inputs = [p for p in inputs if p.lower().endswith(".3ds")]
    inputs += sorted(glob.glob(os.path.join(args.samples, "*.3ds"))) + sorted(glob.glob(os.path.join(built, "*.3ds")))
    check(len(inputs) >= 12, "outside reader: %d inputs" % len(inputs))
    compared = 0
    for index, source in enumerate(inputs):
        meshes = scan_meshes(source)
        faces = sum(len(f) for _, _, f in meshes)
        used = [v[i] for _, v, fs in meshes for f in fs for i in f]
        for ending in ("obj", "stl", "ply"):
            out = os.path.join(work, "out%d.%s" % (index, ending))
            pose_args = [] if source in pose else ["--pose", "mesh"]
            result = run(args, "--quiet", source, "-o", out, *pose_args)
            if not check(result.returncode in (0, 6), "outside reader: %s to %s: exit %d %s" %
                         (source, ending, result.returncode, result.stderr[-500:])):
                continue
            if faces == 0:
                continue
            info = assimp_info(out)
            if not check(info is not None, "outside reader: assimp cannot read %s of %s" % (out, source)):
                continue
            check(info["faces"] == faces, "outside reader: %s as %s: assimp reads %d faces, the scan finds %d" %
                  (source, ending, info["faces"], faces))
            points = used if ending == "stl" else [y_up(p) for p in used]
            expected = box(points)
            scale = max(abs(x) for x in expected[0] + expected[1])
            check(info["min"] is not None and boxes_close((info["min"], info["max"]), expected, scale),
                  "outside reader: %s as %s: box %s %s, expected %s" % (source, ending, info["min"], info["max"],
                                                                       expected))
            compared += 1
    print("outside reader: %d outputs compared" % compared)


def test_stl_layout_and_world_pose(args, work):
    """Binary STL: an 80-byte header that does not begin with "solid", the count, 50 bytes a triangle, each
    with its unit normal by the right-hand rule; the pose files in the default pose give back exactly their
    stored vertices (the keyframer's world pose at its start frame, mirrors and pivots included), and each
    triangle winds counter-clockwise seen from outside (its normal points away from the centre)."""
    for path in pose_files.write_all(work):
        out = path[:-4] + ".stl"
        run(args, "--quiet", path, "-o", out, expect=0)
        header, count, size, triangles = read_stl(out)
        check(not header.startswith(b"solid"), "stl: the header begins with solid")
        check(count == len(pose_files.FACES) and size == 84 + 50 * count, "stl: %s: count %d, size %d" %
              (out, count, size))
        corners = [c for _, cs, _ in triangles for c in cs]
        for expected in pose_files.VERTICES:
            check(any(close(c, expected) for c in corners), "stl: %s: the stored vertex %s is not in the output" %
                  (out, expected))
        centre = [sum(v[i] for v in pose_files.VERTICES) / 4 for i in range(3)]
        for normal, cs, attribute in triangles:
            check(close(normal, face_normal(*cs), 1e-5) and attribute == 0, "stl: %s: a normal %s" % (out, normal))
            outward = sum(n * (c - m) for n, c, m in zip(normal, cs[0], centre))
            check(outward > 0, "stl: %s: a triangle faces inwards" % out)
    scaled = os.path.join(work, "scaled.stl")
    source = os.path.join(work, "two_parts.3ds")
    open(source, "wb").write(two_parts(1))
    run(args, "--quiet", source, "-o", scaled, "--scale", "2", "--up", "y", expect=0)
    corners = [c for _, cs, _ in read_stl(scaled)[3] for c in cs]
    # --up y: the file's Y up becomes STL's Z up: (x, y, z) -> (x, -z, y), then times 2.
    check(any(close(c, (0, -6, 0)) for c in corners) and any(close(c, (0, 0, 4)) for c in corners),
          "stl: --up y --scale 2 puts (0,0,3) at (0,-6,0) and (0,2,0) at (0,0,4)")


def instanced_file():
    """"Tetra" (stored as TETRA_VERTICES, identity mesh matrix) placed by two keyframer nodes, at (100, 0, 0)
    and (instance "Two") at (0, 50, 0); "Ghost" flagged hidden."""
    def node(ident, instance, position):
        parts = [chunk(0xB030, u16(ident)), chunk(0xB010, cstr("Tetra") + u16(0, 0, 0xFFFF))]
        if instance:
            parts.append(chunk(0xB011, cstr(instance)))
        parts.append(chunk(0xB013, struct.pack("<3f", 0, 0, 0)))
        parts.append(pose_files.track(0xB020, [(0, position)]))
        return chunk(0xB002, b"", *parts)
    return chunk(0x4D4D, b"", chunk(0x0002, struct.pack("<I", 3)),
                 chunk(0x3D3D, b"", mesh("Tetra", TETRA_VERTICES, TETRA_FACES),
                       mesh("Ghost", BENT_VERTICES, BENT_FACES, hidden=True)),
                 chunk(0xB000, b"", chunk(0xB008, struct.pack("<II", 0, 10)), node(0, "", (100.0, 0.0, 0.0)),
                       node(1, "Two", (0.0, 50.0, 0.0))))


def test_default_pose_places_each_copy(args, work):
    """The default pose writes one copy per keyframer node that places a mesh, where the node puts it at the
    start frame (the stored tetrahedron moved by (100, 0, 0) and by (0, 50, 0)); --pose mesh writes it once,
    as stored; an object flagged hidden is left out and reported. Checked in STL (Z up) by the test's reader
    and in OBJ by assimp's box."""
    source = os.path.join(work, "instanced.3ds")
    open(source, "wb").write(instanced_file())
    expected = {"keyframer": [tuple(a + b for a, b in zip(v, offset)) for offset in ((100, 0, 0), (0, 50, 0))
                              for v in TETRA_VERTICES],
                "mesh": [tuple(map(float, v)) for v in TETRA_VERTICES]}
    for pose, points in expected.items():
        out = os.path.join(work, pose + ".stl")
        result = run(args, source, "-o", out, "--pose", pose, expect=0)
        _, count, _, triangles = read_stl(out)
        corners = [c for _, cs, _ in triangles for c in cs]
        check(count == len(points), "pose %s: %d triangles, expected %d" % (pose, count, len(points)))
        check(all(any(close(c, p) for c in corners) for p in points) and
              all(any(close(c, p) for p in points) for c in corners), "pose %s: the corners %s" % (pose, corners))
        check(b'hidden: "Ghost"' in result.stderr, "pose %s: the hidden object reported" % pose)
        obj = os.path.join(work, pose + ".obj")
        run(args, "--quiet", source, "-o", obj, "--pose", pose, expect=0)
        info = assimp_info(obj)
        check(info is not None and boxes_close((info["min"], info["max"]), box([y_up(p) for p in points]), 100),
              "pose %s: assimp's box %s" % (pose, info))


def test_ply_layout_colours_and_normals(args, work):
    """Binary little-endian PLY: the header's elements and properties in order, then exactly the records
    it declares; each vertex carries the material rule's colour (red with alpha 1 - 25 % = 191, blue),
    its normal (unit) and its mapping coordinates; a vertex shared by faces of two materials is written
    once per material."""
    source = os.path.join(work, "two_parts.3ds")
    open(source, "wb").write(two_parts(1))
    out = os.path.join(work, "two_parts.ply")
    run(args, "--quiet", source, "-o", out, expect=0)
    header, vertices, faces, rest = read_ply(out)
    check(header[:2] == ["ply", "format binary_little_endian 1.0"], "ply: header %s" % header[:2])
    properties = [l.split()[-1] for l in header if l.startswith("property")]
    check(properties == ["x", "y", "z", "nx", "ny", "nz", "s", "t", "red", "green", "blue", "alpha",
                         "vertex_indices"], "ply: properties %s" % properties)
    check(rest == 0, "ply: %d bytes after the records" % rest)
    check(len(faces) == 6 and all(len(f) == 3 for f in faces), "ply: %d faces" % len(faces))
    colours = [tuple(vertices[i]["rgba"]) for f in faces for i in f]
    check(colours[:12] == [(255, 0, 0, 191)] * 12, "ply: the tetrahedron's colour %s" % (colours[:3],))
    check(colours[12:15] == [(255, 0, 0, 191)] * 3 and colours[15:] == [(0, 0, 255, 255)] * 3,
          "ply: the bent quad's colours %s" % (colours[12:],))
    for v in vertices:
        check(abs(math.sqrt(sum(x * x for x in v["n"])) - 1) < 1e-5, "ply: a normal of length != 1")
    quad = [vertices[i] for i in faces[4]]
    check([tuple(v["uv"]) for v in quad] == [tuple(map(float, BENT_UVS[i])) for i in BENT_FACES[0]],
          "ply: mapping coordinates %s" % [v["uv"] for v in quad])
    shared = [vertices[faces[4][0]], vertices[faces[5][0]]]  # vertex 0 in a red and a blue face
    check(faces[4][0] != faces[5][0] and close(shared[0]["p"], shared[1]["p"]), "ply: the shared vertex per material")


def test_obj_groups_smoothing_and_materials(args, work):
    """OBJ: mtllib naming the .mtl beside it; one `o` per object; `usemtl` per material group in the order
    of its first face; the smoothing groups as normals (the bent quad smoothed: its two faces share one
    normal at the corners on their common edge, between their face normals; faceted: each corner has its
    face's normal); mapping coordinates only for the mapped object; the .mtl holds the material rule's
    colours and opacity."""
    for smoothing in (1, 0):
        source = os.path.join(work, "parts%d.3ds" % smoothing)
        open(source, "wb").write(two_parts(smoothing))
        out = os.path.join(work, "parts%d.obj" % smoothing)
        result = run(args, source, "-o", out, expect=0)
        obj = read_obj(out)
        check(obj["mtllib"] == "parts%d.mtl" % smoothing, "obj: mtllib %s" % obj["mtllib"])
        layout = [(name, [(m, len(fs)) for m, fs in groups]) for name, groups in obj["objects"]]
        check(layout == [("Left", [("Red", 4)]), ("Right", [("Red", 1), ("Blue", 1)])], "obj: layout %s" % layout)
        check(len(obj["v"]) == 8 and len(obj["vt"]) == 4, "obj: %d v, %d vt" % (len(obj["v"]), len(obj["vt"])))
        left = [c for _, fs in obj["objects"][0][1] for f in fs for c in f]
        check(all(c[1] is None for c in left), "obj: the unmapped object has no vt")
        red, blue = obj["objects"][1][1][0][1][0], obj["objects"][1][1][1][1][0]
        v = lambda c: obj["v"][c[0] - 1]
        n = lambda c: obj["vn"][c[2] - 1]
        own = [face_normal(*[y_up(BENT_VERTICES[i]) for i in f]) for f in BENT_FACES]
        check([v(c) for c in red] == [y_up(tuple(map(float, BENT_VERTICES[i]))) for i in BENT_FACES[0]],
              "obj: the quad's first face's corners %s" % [v(c) for c in red])
        if smoothing:
            blended = unit([a + b for a, b in zip(own[0], own[1])])
            check(red[0][2] == blue[0][2] and red[2][2] == blue[1][2], "obj: smoothed faces share the edge's normals")
            check(close(n(red[1]), own[0], 1e-5) and close(n(blue[2]), own[1], 1e-5),
                  "obj: the corners off the edge keep their face's normal")
            edge = n(red[0])
            check(not close(edge, own[0], 1e-3) and not close(edge, own[1], 1e-3) and
                  sum(a * b for a, b in zip(edge, blended)) > 0.9, "obj: the edge's normal %s blends %s" % (edge, own))
        else:
            for corners, normal in ((red, own[0]), (blue, own[1])):
                check(all(close(n(c), normal, 1e-5) for c in corners), "obj: faceted corners have the face's normal")
        materials = read_mtl(os.path.join(work, "parts%d.mtl" % smoothing))
        check(sorted(materials) == ["Blue", "Red"], "obj: materials %s" % sorted(materials))
        check(materials["Red"]["Kd"] == ["1", "0", "0"] and materials["Red"]["d"] == ["0.75"] and
              materials["Blue"]["Kd"] == ["0", "0", "1"], "obj: material colours %s" % materials)
        info = assimp_info(out)
        check(info is not None and len(info["meshes"]) == 3 and info["meshes"][:2] == ["Left", "Right"],
              "obj: assimp's meshes (one per object and material) %s" % (info and info["meshes"]))
        report = result.stderr.decode("utf-8")
        check("1 cameras" in report and "1 lights" in report, "obj: the report tells the cameras and lights left out")


def test_many_files_into_one_folder(args, work):
    """-o DIR --to obj --jobs 3: every input (a folder searched too) becomes DIR/STEM.obj with STEM.mtl;
    names taken in this run (in any letter case: box and BOX) go to STEM-2 in input order; the outputs
    equal one-file conversions and do not depend on the number of jobs."""
    a, b, c = (os.path.join(work, x) for x in ("a", "b", "c"))
    for folder in (a, b, c):
        os.makedirs(folder)
    open(os.path.join(a, "box.3ds"), "wb").write(two_parts(1))
    open(os.path.join(b, "BOX.3DS"), "wb").write(two_parts(0))
    open(os.path.join(c, "other.3ds"), "wb").write(editor_file(mesh("Only", TETRA_VERTICES, TETRA_FACES)))
    outputs = {}
    for jobs in ("1", "3"):
        out = os.path.join(work, "out" + jobs)
        run(args, "--quiet", os.path.join(a, "box.3ds"), os.path.join(b, "BOX.3DS"), c, "-o", out, "--to", "obj",
            "--jobs", jobs, expect=0)
        names = sorted(os.listdir(out))
        check(names == ["BOX-2.mtl", "BOX-2.obj", "box.mtl", "box.obj", "other.mtl", "other.obj"],
              "many files: %s" % names)
        outputs[jobs] = {n: open(os.path.join(out, n), "rb").read() for n in names}
    check(outputs["1"] == outputs["3"], "many files: --jobs 3 writes what --jobs 1 writes")
    report = os.path.join(work, "report.json")
    run(args, "--quiet", os.path.join(a, "box.3ds"), os.path.join(work, "missing.3ds"), "-o", os.path.join(work, "r"),
        "--to", "stl", "--report", report, expect=1)
    import json
    files = json.load(open(report))["files"]
    base = os.path.basename
    check([(base(f["input"]), base(f["output"]), f["status"], f["report"] and f["report"]["counts"]["triangles"])
           for f in files] == [("box.3ds", "box.stl", 0, 6), ("missing.3ds", "missing.stl", 1, None)],
          "many files: the report of each file %s" % files)
    single = os.path.join(work, "single")
    os.makedirs(single)
    run(args, "--quiet", os.path.join(b, "BOX.3DS"), "-o", os.path.join(single, "BOX-2.obj"), expect=0)
    check(open(os.path.join(single, "BOX-2.obj"), "rb").read() == outputs["1"]["BOX-2.obj"],
          "many files: the second box is the faceted one, as one file converts")
    not_folder = os.path.join(work, "file.stl")
    open(not_folder, "wb").write(b"")
    result = run(args, "--quiet", os.path.join(a, "box.3ds"), "-o", not_folder, "--to", "stl", expect=1)
    check(b"not a folder" in result.stderr, "many files: -o with --to names a folder: %s" % result.stderr)


def png_bytes(width, height, rgb):
    import zlib
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))

    def png_chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def test_textures_copied_and_hostile_names_never_followed(args, work):
    """OBJ's textures: TEX.PNG (on disk tex.png: other case) beside the model, WOOD.PNG in a --textures
    folder, each copied beside the output as OUTSTEM_NAME and named by map_Kd; ../../secret.png, its
    absolute path, a Windows path to it and LINK.PNG (a link to it) lead nowhere: secret.png (two folders
    up) is never copied, every map_Kd is a bare name in the output's folder, and nothing is written outside
    it. --texture-names copies nothing and names the files."""
    model_dir, extra, out_dir = (os.path.join(work, x) for x in ("deep/er/model", "extra", "out"))
    for folder in (model_dir, extra, out_dir):
        os.makedirs(folder)
    tex, wood, secret = png_bytes(2, 1, (255, 0, 0)), png_bytes(1, 2, (0, 255, 0)), png_bytes(1, 1, (7, 7, 7))
    open(os.path.join(model_dir, "tex.png"), "wb").write(tex)
    open(os.path.join(extra, "wood.png"), "wb").write(wood)
    secret_path = os.path.join(work, "deep", "secret.png")
    open(secret_path, "wb").write(secret)
    os.symlink(secret_path, os.path.join(model_dir, "link.png"))
    maps = ["TEX.PNG", "WOOD.PNG", "../../secret.png", secret_path, "..\\..\\secret.png", "LINK.PNG"]
    mats = [material("M%d" % i, (200, 200, 200), texture=m) for i, m in enumerate(maps)]
    objects = [mesh("Obj%d" % i, BENT_VERTICES, BENT_FACES, [("M%d" % i, [0, 1])], uvs=BENT_UVS)
               for i in range(len(maps))]
    model = os.path.join(model_dir, "textured.3ds")
    open(model, "wb").write(editor_file(*(mats + objects)))
    before = set(os.listdir(work))
    out = os.path.join(out_dir, "scene.obj")
    result = run(args, model, "-o", out, "--textures", extra, expect=0)
    check(set(os.listdir(work)) == before, "textures: something was written beside the output's folder")
    names = sorted(os.listdir(out_dir))
    check(names == ["scene.mtl", "scene.obj", "scene_tex.png", "scene_wood.png"], "textures: files %s" % names)
    check(open(os.path.join(out_dir, "scene_tex.png"), "rb").read() == tex and
          open(os.path.join(out_dir, "scene_wood.png"), "rb").read() == wood, "textures: copied as they are")
    materials = read_mtl(os.path.join(out_dir, "scene.mtl"))
    named = {m: v.get("map_Kd") for m, v in materials.items()}
    check(named == {"M0": ["scene_tex.png"], "M1": ["scene_wood.png"], "M2": None, "M3": None, "M4": None,
                    "M5": None}, "textures: map_Kd %s" % named)
    for name in ("M2", "M3", "M4", "M5"):
        check('"%s"' % name in result.stderr.decode("utf-8"), "textures: %s reported" % name)
    for folder, _, files in os.walk(out_dir):
        for f in files:
            check(open(os.path.join(folder, f), "rb").read() != secret, "textures: the secret was copied")
    info = assimp_info(out)
    check(info is not None and info["faces"] == 2 * len(maps), "textures: assimp reads the textured OBJ")
    # Only named: nothing copied, the names bare.
    named_dir = os.path.join(work, "named")
    os.makedirs(named_dir)
    run(args, "--quiet", model, "-o", os.path.join(named_dir, "n.obj"), "--texture-names", "--textures", extra,
        expect=0)
    check(sorted(os.listdir(named_dir)) == ["n.mtl", "n.obj"], "textures: --texture-names copies nothing")
    kd = {m: v.get("map_Kd") for m, v in read_mtl(os.path.join(named_dir, "n.mtl")).items()}
    check(kd["M0"] == ["tex.png"] and kd["M1"] == ["wood.png"] and all(
        k is None or ("/" not in k[0] and "\\" not in k[0] and not k[0].startswith(".")) for k in kd.values()),
        "textures: --texture-names gives bare names %s" % kd)


def test_gltf_output_is_meshpeek_gltfs(args, work):
    """.glb and .gltf (any letter case of the ending, and --to glb to standard output) are byte for byte
    what meshpeek-gltf writes for the same file and options."""
    files = [os.path.join(args.samples, f) for f in sorted(os.listdir(args.samples)) if f.endswith(".3ds")]
    if args.models:
        files += [os.path.join(args.models, f) for f in ("RotatingCube.3DS", "cube_with_diffuse_texture.3DS")]
    for index, source in enumerate(files):
        for options in ([], ["--pose", "mesh", "--scale", "2"], ["--up", "y"]):
            for ending in (".glb", ".GLTF"):
                mine, theirs = os.path.join(work, "c%d" % index), os.path.join(work, "g%d" % index)
                for folder in (mine, theirs):
                    shutil.rmtree(folder, ignore_errors=True)
                    os.makedirs(folder)
                run(args, "--quiet", source, "-o", os.path.join(mine, "s" + ending), *options, expect=0)
                subprocess.run([args.gltf_tool, "--quiet", source, "-o", os.path.join(theirs, "s" + ending)] + options,
                               check=True)
                a = {n: open(os.path.join(mine, n), "rb").read() for n in os.listdir(mine)}
                b = {n: open(os.path.join(theirs, n), "rb").read() for n in os.listdir(theirs)}
                check(a == b and a, "gltf: %s %s %s differs from meshpeek-gltf's" % (source, options, ending))
        streamed = run(args, "--quiet", source, "-o", "-", "--to", "glb", expect=0).stdout
        check(streamed == subprocess.run([args.gltf_tool, "--quiet", source, "-o", "-"], capture_output=True).stdout,
              "gltf: %s to standard output differs" % source)


def test_command_line_conventions(args, work):
    """Usage errors exit 2 (an ending that fits no format, OBJ or glTF to standard output, no -o, several
    inputs without a folder, a bad --to); a missing file exits 1 naming it and the reason; a damaged file
    converts what was read, exits 6 and tells the loader's warnings; - reads standard input; -o - streams
    STL and PLY as they are written to a file; a reader that goes away (| head) ends it quietly."""
    source = os.path.join(work, "p.3ds")
    open(source, "wb").write(two_parts(1))
    for more in (["-o", os.path.join(work, "x.xyz")], ["-o", os.path.join(work, "x")], ["-o", "-", "--to", "obj"],
                 ["-o", "-", "--to", "gltf"], ["-o", "-"], [], ["--to", "fbx", "-o", work], ["--jobs", "0", "-o", work],
                 ["--scale", "0", "-o", os.path.join(work, "x.stl")], ["--bogus", "-o", os.path.join(work, "x.stl")],
                 ["-o", "-", "--to", "stl", "--report", "-"]):
        result = run(args, source, *more, expect=2)
        check(b"\nusage: meshpeek-convert " in result.stderr, "conventions: %s tells the usage" % more)
    run(args, source, source, "-o", os.path.join(work, "two.stl"), expect=2)
    missing = os.path.join(work, "missing.3ds")
    result = run(args, missing, "-o", os.path.join(work, "m.stl"), expect=1)
    check(missing.encode() in result.stderr and b"No such file" in result.stderr, "conventions: %s" % result.stderr)
    check(not os.path.exists(os.path.join(work, "m.stl")), "conventions: nothing written for a missing file")
    data = two_parts(1)
    damaged = os.path.join(work, "damaged.3ds")
    open(damaged, "wb").write(data[:len(data) - 40])
    result = run(args, damaged, "-o", os.path.join(work, "d.obj"), expect=6)
    check(b"warning" in result.stderr and os.path.exists(os.path.join(work, "d.obj")),
          "conventions: a damaged file converts with warnings %s" % result.stderr[-300:])
    check(run(args, damaged, "-o", os.path.join(work, "s.obj"), "--strict").returncode == 1 and
          not os.path.exists(os.path.join(work, "s.obj")), "conventions: --strict refuses a damaged file")
    for ending in ("stl", "ply"):
        to_file = os.path.join(work, "f." + ending)
        run(args, "--quiet", source, "-o", to_file, expect=0)
        streamed = run(args, "--quiet", "-", "-o", "-", "--to", ending, stdin=data, expect=0).stdout
        check(streamed == open(to_file, "rb").read(), "conventions: - to - as %s equals the file" % ending)
    big = os.path.join(work, "big.3ds")
    vertices = [(i % 256, i // 256, (i * 7) % 13) for i in range(60000)]
    faces = [(i, i + 1, i + 2) for i in range(0, 59997, 3)]
    open(big, "wb").write(editor_file(mesh("Big", vertices, faces)))
    proc = subprocess.Popen("%s %s -o - --to stl | head -c 100 >/dev/null" % (args.tool, big), shell=True,
                            stderr=subprocess.PIPE)
    _, err = proc.communicate(timeout=120)
    check(proc.returncode == 0 and b"Broken pipe" not in err and b"cannot" not in err,
          "conventions: | head ends quietly: %s" % err[-300:])
    report = os.path.join(work, "report.json")
    run(args, "--quiet", source, "-o", os.path.join(work, "r.stl"), "--report", report, expect=0)
    import json
    items = json.load(open(report))["items"]
    texts = " ".join(i["text"] for i in items)
    check("2 materials" in texts and "mapping coordinates" in texts and "1 cameras" in texts,
          "conventions: the STL report tells what STL cannot hold: %s" % texts)


def test_shared_conventions_of_every_tool(args, work):
    """As every tool: standard input is read within the loader's cap (beyond it: exit 1 naming standard
    input and the system's reason, nothing written) and named "standard input" in messages; an output
    whose ending fits no format names it and the endings that fit; a batch's outputs are named after the
    inputs' stems, a stem met before (any letter case) getting -2, -3 in input order, and several inputs
    never go into a name ending in the format's extension (a usage error); an output folder
    that cannot be written fails before anything is loaded, naming the input, the output and -o."""
    data = two_parts(1)
    out = os.path.join(work, "capped.stl")
    env = dict(os.environ, MESHPEEK_JSON_INPUT_CAP=str(len(data) - 1))
    capped = subprocess.run([args.tool, "-", "-o", out], input=data, capture_output=True, env=env, timeout=60)
    check(capped.returncode == 1 and b"meshpeek-convert: standard input: " in capped.stderr and
          os.strerror(27).encode() in capped.stderr and not os.path.exists(out),
          "shared: standard input beyond the cap: %d %s" % (capped.returncode, capped.stderr))
    env["MESHPEEK_JSON_INPUT_CAP"] = str(len(data))
    whole = subprocess.run([args.tool, "--quiet", "-", "-o", out], input=data, capture_output=True, env=env, timeout=60)
    check(whole.returncode == 0 and os.path.getsize(out) > 84, "shared: standard input at the cap: %s" % whole.stderr)
    damaged = run(args, "--quiet", "-", "-o", os.path.join(work, "d.stl"), stdin=data[:len(data) - 40], expect=6)
    check(b"meshpeek-convert: warning: standard input: " in damaged.stderr, "shared: %s" % damaged.stderr[-300:])
    wrong = os.path.join(work, "x.xyz")
    result = run(args, "p.3ds", "-o", wrong, expect=2)
    check(result.stderr.split(b"\n")[0] == ("meshpeek-convert: %s: the extension .xyz does not fit the output: give "
                                            ".glb, .gltf, .obj, .stl, .ply or .3ds" % wrong).encode(),
          "shared: the extension is named: %s" % result.stderr)
    for name in ("my box.3ds", "my_box.3DS", "MY_BOX.3ds"):
        folder = os.path.join(work, "in" + str(len(os.listdir(work))))
        os.makedirs(folder)
        open(os.path.join(folder, name), "wb").write(data)
    inputs = sorted(os.path.join(work, f, n) for f in os.listdir(work) if f.startswith("in")
                    for n in os.listdir(os.path.join(work, f)))
    batch = os.path.join(work, "batch")
    run(args, "--quiet", *inputs, "-o", batch, "--to", "stl", expect=0)
    stems = [os.path.basename(i).rsplit(".", 1)[0].replace(" ", "_") for i in inputs]
    expected, taken = [], set()
    for stem in stems:  # the rule worked out here
        name, n = stem, 2
        while name.lower() in taken:
            name, n = "%s-%d" % (stem, n), n + 1
        taken.add(name.lower())
        expected.append(name + ".stl")
    check(sorted(os.listdir(batch)) == sorted(expected), "shared: the batch's names %s, expected %s" %
          (sorted(os.listdir(batch)), expected))
    as_file = os.path.join(work, "many.stl")
    result = run(args, *inputs, "-o", as_file, "--to", "stl", expect=2)
    check(("meshpeek-convert: -o %s: several inputs need a folder for -o, not a file" % as_file).encode()
          in result.stderr and not os.path.exists(as_file), "shared: several inputs into a file: %s" % result.stderr)
    closed = os.path.join(work, "closed")
    os.makedirs(closed)
    os.chmod(closed, 0o555)
    if not os.access(closed, os.W_OK):  # root may write anywhere: then there is nothing to see
        source = inputs[0]
        result = run(args, source, "-o", os.path.join(closed, "c.stl"), expect=1)
        check(("meshpeek-convert: %s: cannot write %s/c.stl: the folder %s is not writable" % (source, closed, closed))
              .encode() in result.stderr and b"-o chooses another place" in result.stderr and
              not os.listdir(closed), "shared: an unwritable folder: %s" % result.stderr)
    os.chmod(closed, 0o755)


def test_hostile_inputs_give_outputs_in_proportion(args, work):
    """The loader's hostile files (damaged, truncated, oversized, adversarial chunk trees) and a small file
    naming one big mesh from many keyframer nodes: each converts (0 or 6) or is refused (1, nothing
    written), no output is larger than 256 bytes per byte of input plus 16 MiB, every STL and PLY has
    exactly the size its header declares, and nothing is written outside the output's folder."""
    hostile = os.path.join(work, "hostile")
    os.makedirs(hostile)
    if args.hostile_files:
        subprocess.run([args.hostile_files, hostile], check=True, stdout=subprocess.DEVNULL)
    # 1,000 vertices and faces, placed by 3,000 nodes: 6 million corners if every copy were written.
    vertices = [(i % 10, (i // 10) % 10, i // 100) for i in range(1000)]
    faces = [(i, (i + 1) % 1000, (i + 2) % 1000) for i in range(1000)]
    nodes = [pose_files.node(0xB002, k, "Many", 0xFFFF, [pose_files.track(0xB020, [(0, (k, 0.0, 0.0))])])
             for k in range(3000)]
    many = pose_files.chunk(0x4D4D, b"", chunk(0x3D3D, b"", mesh("Many", vertices, faces)),
                            chunk(0xB000, b"", chunk(0xB008, struct.pack("<II", 0, 10)), *nodes))
    open(os.path.join(hostile, "instances.3ds"), "wb").write(many)
    inputs = sorted(os.path.join(hostile, f) for f in os.listdir(hostile))
    check(len(inputs) >= (100 if args.hostile_files else 1), "hostile: %d inputs" % len(inputs))
    out_dir = os.path.join(work, "out")
    outside = set(os.listdir(work))
    for source in inputs:
        size = os.path.getsize(source)
        for ending in ("obj", "stl", "ply"):
            os.makedirs(out_dir, exist_ok=True)
            out = os.path.join(out_dir, "o." + ending)
            result = run(args, "--quiet", source, "-o", out, timeout=120)
            if not check(result.returncode in (0, 1, 6), "hostile: %s as %s: exit %d %s" %
                         (source, ending, result.returncode, result.stderr[-300:])):
                continue
            if result.returncode == 1:
                check(os.listdir(out_dir) == [], "hostile: %s refused, yet written: %s" % (source, os.listdir(out_dir)))
            for f in os.listdir(out_dir):
                written = os.path.getsize(os.path.join(out_dir, f))
                check(written <= 256 * size + (16 << 20), "hostile: %s as %s: %d bytes for %d" %
                      (source, ending, written, size))
            if result.returncode != 1 and ending == "stl":
                _, count, total, _ = read_stl(out)
                check(total == 84 + 50 * count, "hostile: %s: STL of %d bytes for %d triangles" % (source, total, count))
            if result.returncode != 1 and ending == "ply":
                check(read_ply(out)[3] == 0, "hostile: %s: the PLY's records are not what it declares" % source)
            if result.returncode != 1 and ending == "obj":
                obj = read_obj(out)
                corners = [c for _, groups in obj["objects"] for _, fs in groups for f in fs for c in f]
                check(all(1 <= c[0] <= len(obj["v"]) and 1 <= c[2] <= len(obj["vn"]) and
                          (c[1] is None or 1 <= c[1] <= len(obj["vt"])) for c in corners),
                      "hostile: %s: an OBJ index beyond its lists" % source)
            shutil.rmtree(out_dir)
    check(set(os.listdir(work)) == outside, "hostile: written outside the output's folder: %s" %
          (set(os.listdir(work)) - outside))
    result = run(args, os.path.join(hostile, "instances.3ds"), "-o", os.path.join(work, "i.stl"), expect=0)
    check(b"copies-left-out" in result.stderr, "hostile: the copies left out are reported")
    os.remove(os.path.join(work, "i.stl"))


def test_3ds_output_keeps_the_meshes_and_repairs_damage(args, work):
    """.3DS output: every real file and sample written again holds the same meshes (names, vertices, usable
    faces) by the test's own scanner, and assimp (an outside reader) reads as many faces from it as from the
    original; standard output gets the same bytes; a damaged file (the loader's hostile files) converts with
    the loader's exit 6 into a file that converts again with exit 0 and no warning, and whose STL equals the
    damaged file's STL: the repaired file holds what was read."""
    inputs = sorted(glob.glob(os.path.join(args.models, "*.[3]*")) if args.models else [])
    inputs = [p for p in inputs if p.lower().endswith(".3ds")] + sorted(glob.glob(os.path.join(args.samples, "*.3ds")))
    compared = 0
    for index, source in enumerate(inputs):
        out = os.path.join(work, "w%d.3ds" % index)
        result = run(args, "--quiet", source, "-o", out)
        if not check(result.returncode == 0, "3ds: %s: exit %d %s" % (source, result.returncode, result.stderr[-300:])):
            continue
        check(scan_meshes(out) == scan_meshes(source), "3ds: %s: the written file holds other meshes" % source)
        before, after = assimp_info(source), assimp_info(out)
        if before is not None:
            check(after is not None and after["faces"] == before["faces"],
                  "3ds: %s: assimp reads %s faces from the written file, %d from the original" %
                  (source, after and after["faces"], before["faces"]))
        streamed = run(args, "--quiet", source, "-o", "-", "--to", "3ds")
        check(streamed.returncode == 0 and streamed.stdout == open(out, "rb").read(),
              "3ds: %s: standard output differs from the file" % source)
        compared += 1
    check(compared >= 3, "3ds: %d files compared" % compared)
    if not args.hostile_files:
        return
    hostile = os.path.join(work, "hostile")
    os.makedirs(hostile)
    subprocess.run([args.hostile_files, hostile], check=True, stdout=subprocess.DEVNULL)
    repaired = 0
    for name in sorted(os.listdir(hostile)):
        source = os.path.join(hostile, name)
        fixed = os.path.join(work, "fixed.3ds")
        result = run(args, "--quiet", source, "-o", fixed, timeout=120)
        if result.returncode != 6:
            continue
        again = run(args, fixed, "-o", os.path.join(work, "again.3ds"), timeout=120)
        check(again.returncode == 0 and b"warning" not in again.stderr.lower(),
              "3ds: %s: the repaired file converts with exit %d %s" % (name, again.returncode, again.stderr[-300:]))
        damaged_stl = run(args, "--quiet", source, "-o", "-", "--to", "stl", "--pose", "mesh", timeout=120).stdout
        fixed_stl = run(args, "--quiet", fixed, "-o", "-", "--to", "stl", "--pose", "mesh", timeout=120).stdout
        check(damaged_stl == fixed_stl, "3ds: %s: the repaired file's meshes are not what was read" % name)
        repaired += 1
    check(repaired >= 20, "3ds: %d damaged files repaired" % repaired)
    print("3ds: %d files written again, %d damaged files repaired" % (compared, repaired))


def gltf_summary(path):
    """What a glTF trip must keep, by the tests' own reader: the triangles of every mesh instance, the mesh
    instances, cameras and lights, the world box of the used vertices, the materials' base colours."""
    g = gltf_reader.Gltf(path)
    worlds = g.worlds()
    meshes = g.json.get("meshes", [])
    instances = [g.nodes[i]["mesh"] for i in worlds if "mesh" in g.nodes[i]]
    triangles = sum(len(g.accessor(p["indices"])) // 3 for m in instances for p in meshes[m]["primitives"])
    points = g.world_points()
    lights = g.json.get("extensions", {}).get("KHR_lights_punctual", {}).get("lights", [])
    colours = sorted(tuple(m.get("pbrMetallicRoughness", {}).get("baseColorFactor", [1, 1, 1, 1])[:3])
                     for m in g.json.get("materials", []))
    return {"triangles": triangles, "instances": len(instances), "box": box(points) if points else None,
            "cameras": sum(1 for i in worlds if "camera" in g.nodes[i]), "lights": len(lights), "colours": colours}


def test_gltf_to_3ds_to_gltf_keeps_meshes_materials_and_nodes(args, work):
    """glTF input: meshpeek-gltf's .glb of every real file and sample, converted to .3ds and back to .glb,
    keeps the triangles of every mesh instance, the instances, cameras and lights, the world box of the
    vertices (the tests' own glTF reader) and the materials' colours (within the byte colours' rounding);
    the images the model holds are written beside the .3ds under the names its materials give them."""
    inputs = sorted(glob.glob(os.path.join(args.models, "*.[3]*")) if args.models else [])
    inputs = [p for p in inputs if p.lower().endswith(".3ds")] + sorted(glob.glob(os.path.join(args.samples, "*.3ds")))
    compared = 0
    for index, source in enumerate(inputs):
        first, middle, last = (os.path.join(work, "t%d%s" % (index, e)) for e in (".glb", ".3ds", "b.glb"))
        if subprocess.run([args.gltf_tool, "--quiet", source, "-o", first], capture_output=True).returncode not in (0, 6):
            continue
        to_3ds = run(args, first, "-o", middle)
        if not check(to_3ds.returncode == 0, "glTF trip: %s: exit %d %s" % (source, to_3ds.returncode, to_3ds.stderr[-300:])):
            continue
        back = run(args, "--quiet", middle, "-o", last)
        if not check(back.returncode == 0, "glTF trip: %s back: exit %d" % (source, back.returncode)):
            continue
        a, b = gltf_summary(first), gltf_summary(last)
        for key in ("triangles", "instances", "cameras", "lights"):
            check(a[key] == b[key], "glTF trip: %s: %s %s, then %s" % (source, key, a[key], b[key]))
        if a["box"] is not None:
            scale = max(abs(x) for x in a["box"][0] + a["box"][1])
            check(b["box"] is not None and all(abs(x - y) <= 1e-4 * max(1.0, scale) for x, y in
                                               zip(a["box"][0] + a["box"][1], b["box"][0] + b["box"][1])),
                  "glTF trip: %s: box %s, then %s" % (source, a["box"], b["box"]))
        check(len(a["colours"]) == len(b["colours"]) and
              all(any(all(abs(x - y) <= 0.01 for x, y in zip(c, d)) for d in b["colours"]) for c in a["colours"]),
              "glTF trip: %s: colours %s, then %s" % (source, a["colours"], b["colours"]))
        for match in re.finditer(rb'texture-renamed: "[^"]*": texture file named "([^"]+)"', to_3ds.stderr):
            check(os.path.isfile(os.path.join(work, match.group(1).decode())),
                  "glTF trip: %s: the image %s is not beside the .3ds" % (source, match.group(1)))
        compared += 1
    check(compared >= 3, "glTF trip: %d files compared" % compared)
    print("glTF trip: %d files" % compared)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--gltf-tool", required=True)
    parser.add_argument("--hostile-files")
    parser.add_argument("--models")
    parser.add_argument("--samples", required=True)
    parser.add_argument("--only", help="run the tests whose name holds this")
    args = parser.parse_args()
    if args.models and not os.path.isdir(args.models):
        args.models = None
    tests = [value for name, value in sorted(globals().items()) if name.startswith("test_")]
    for test in tests:
        if args.only and args.only not in test.__name__:
            continue
        work = tempfile.mkdtemp(prefix="meshpeek-convert-test-")
        try:
            test(args, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        print("ran %s" % test.__name__)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
