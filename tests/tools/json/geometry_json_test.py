#!/usr/bin/env python3
"""meshpeek-json's geometry fields (--full, --normals, --frame) on a file
built here with struct, read back with the json module."""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = None


def chunk(ident, payload=b"", children=()):
    body = payload + b"".join(children)
    return struct.pack("<HI", ident, 6 + len(body)) + body


def floats(*values):
    return struct.pack("<%df" % len(values), *values)


def cstr(text):
    return text.encode() + b"\0"


def keys(flags, entries):
    """A key-list payload: flags, 8 bytes, count, then (frame, value bytes)."""
    out = struct.pack("<H8xI", flags, len(entries))
    for frame, value in entries:
        out += struct.pack("<IH", frame, 0) + value
    return out


def node(kind, ident, name, parent, extra=()):
    return chunk(kind, b"", [chunk(0xB030, struct.pack("<H", ident)),
                             chunk(0xB010, cstr(name) + struct.pack("<HHH", 0, 0, parent))] + list(extra))


def scene_file():
    vertices = struct.pack("<H", 3) + floats(0, 0, 0, 1, 0, 0, 0, 1, 0)
    faces = struct.pack("<HHHHH", 1, 0, 1, 2, 7)
    mesh = chunk(0x4000, cstr("Tri"), [chunk(0x4100, b"", [chunk(0x4110, vertices), chunk(0x4120, faces)])])
    camera = chunk(0x4000, cstr("Cam"), [chunk(0x4700, floats(0, -10, 0, 0, 0, 0, 0, 18))])
    material = chunk(0xAFFF, b"", [chunk(0xA000, cstr("M")), chunk(0xA200, b"", [chunk(0xA300, cstr("TEX.PNG"))])])
    editor = chunk(0x3D3D, b"", [material, mesh, camera])
    positions = keys(0, [(0, floats(0, 0, 0)), (10, floats(10, 20, 30))])
    keyframer = chunk(0xB000, b"", [chunk(0xB008, struct.pack("<II", 0, 10)),
                                    node(0xB002, 0, "Tri", 0xFFFF, [chunk(0xB020, positions)]),
                                    node(0xB002, 1, "$$$DUMMY", 0)])
    return chunk(0x4D4D, b"", [editor, keyframer])


def turned_node_file():
    """One mesh "Box" (no 4160: its own space is as stored) on a node with a
    position (10, 20, 30), a rotation key of +90 degrees about Z (which the
    format turns by -90 degrees) and a scale (2, 3, 4), all at frame 0."""
    vertices = struct.pack("<H", 3) + floats(0, 0, 0, 1, 2, 3, -1.5, 0, 4)
    faces = struct.pack("<HHHHH", 1, 0, 1, 2, 7)
    mesh = chunk(0x4000, cstr("Box"), [chunk(0x4100, b"", [chunk(0x4110, vertices), chunk(0x4120, faces)])])
    tracks = [chunk(0xB020, keys(0, [(0, floats(10, 20, 30))])),
              chunk(0xB021, keys(0, [(0, floats(1.5707963267948966, 0, 0, 1))])),
              chunk(0xB022, keys(0, [(0, floats(2, 3, 4))]))]
    keyframer = chunk(0xB000, b"", [chunk(0xB008, struct.pack("<II", 0, 10)), node(0xB002, 0, "Box", 0xFFFF, tracks)])
    return chunk(0x4D4D, b"", [chunk(0x3D3D, b"", [mesh]), keyframer])


def run(*args):
    done = subprocess.run([TOOL] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return done.returncode, done.stdout, done.stderr


class GeometryJson(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.dir.name, "scene.3ds")
        with open(cls.path, "wb") as f:
            f.write(scene_file())
        with open(os.path.join(cls.dir.name, "tex.png"), "wb") as f:
            f.write(b"\x89PNG")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def document(self, *options):
        code, out, err = run(*options, self.path)
        self.assertEqual(code, 0, err)
        return json.loads(out)

    def test_nodes_world_matrix_at_a_frame_in_the_scenes_convention(self):
        doc = self.document("--frame", "5")
        nodes = doc["Nodes"]
        self.assertEqual(len(nodes), 2)
        self.assertEqual([n["Parent"] for n in nodes], [-1, 0])
        self.assertEqual(nodes[0]["Children"], [1])
        self.assertEqual([n["Dummy"] for n in nodes], [False, True])
        self.assertEqual([n["Object"] for n in nodes], [0, -1])
        # Halfway along (0,0,0) -> (10,20,30) of the file: (5,10,15), which the
        # scene's convention writes (5,15,10).
        self.assertEqual([row[3] for row in nodes[0]["WorldMatrix"]], [5, 15, 10, 1])
        self.assertEqual(nodes[1]["WorldMatrix"], nodes[0]["WorldMatrix"])
        # No B014: the triangle's box in its own space (no 4160: as stored),
        # file (0,0,0)..(1,1,0), written (0,0,0)..(1,0,1); the dummy has none.
        self.assertEqual(nodes[0]["BoundingBox"], {"Min": {"X": 0, "Y": 0, "Z": 0}, "Max": {"X": 1, "Y": 0, "Z": 1}})
        self.assertIsNone(nodes[1]["BoundingBox"])

    def test_start_frame_without_frame_option(self):
        doc = self.document("--full")
        self.assertEqual([row[3] for row in doc["Nodes"][0]["WorldMatrix"]], [0, 0, 0, 1])
        self.assertNotIn("Normals", doc["Objects"][0])

    def test_field_of_view_normals_and_resolved_maps(self):
        doc = self.document("--normals")
        self.assertAlmostEqual(doc["Cameras"][0]["FieldOfView"], 90.0, places=5)  # 2·atan(18/18)
        # The triangle lies in the file's z = 0 plane, facing +z: [0, 1, 0] here.
        self.assertEqual(doc["Objects"][0]["Normals"], [[[0, 1, 0]] * 3])
        resolved = doc["Materials"][0]["Maps"][0]["Resolved"]
        self.assertEqual(os.path.basename(resolved), "tex.png")

    def test_a_map_that_is_a_link_leading_outside_resolves_to_nothing(self):
        with tempfile.TemporaryDirectory() as top:
            folder, outside = os.path.join(top, "model"), os.path.join(top, "outside")
            os.makedirs(folder)
            os.makedirs(outside)
            with open(os.path.join(outside, "private.png"), "wb") as f:
                f.write(b"\x89PNG")
            os.symlink("../outside/private.png", os.path.join(folder, "tex.png"))
            path = os.path.join(folder, "scene.3ds")
            with open(path, "wb") as f:
                f.write(scene_file())
            code, out, err = run("--full", path)
            self.assertEqual(code, 0, err)
            self.assertIsNone(json.loads(out)["Materials"][0]["Maps"][0]["Resolved"])
            # A link that stays in the folder resolves, under its own name.
            os.remove(os.path.join(folder, "tex.png"))
            os.rename(os.path.join(outside, "private.png"), os.path.join(folder, "real.png"))
            os.symlink("real.png", os.path.join(folder, "tex.png"))
            code, out, err = run("--full", path)
            self.assertEqual(json.loads(out)["Materials"][0]["Maps"][0]["Resolved"], os.path.join(folder, "tex.png"))

    def test_plain_document_has_no_geometry(self):
        code, out, _ = run(self.path)
        self.assertEqual(code, 0)
        self.assertNotIn("Nodes", json.loads(out))

    def test_a_frame_that_is_no_number_is_a_usage_error(self):
        for bad in (["--frame"], ["--frame", "soon"], ["--frame", "nan"]):
            code, out, _ = run(*bad, self.path)
            self.assertEqual(code, 2, bad)
            self.assertEqual(out, b"")


class UpAxis(unittest.TestCase):
    """--up z|y: the nodes' WorldMatrix and BoundingBox in a Y-up world, as
    meshpeek-gltf places its nodes. Worked out by hand for turned_node_file:
    in the file's axes W = T(10,20,30) R S with R the turn of -90 degrees
    about Z ((x, y) -> (y, -x)) and S = diag(2, 3, 4), so W's first three
    columns are (0,-2,0), (3,0,0), (0,0,4). --up y keeps that; --up z is
    A W A^-1 for A: (x, y, z) -> (x, z, -y); without --up the scene's
    convention P W P (P exchanges Y and Z) stays as it was."""

    EXPECTED = {
        "y": ([[0, 3, 0, 10], [-2, 0, 0, 20], [0, 0, 4, 30], [0, 0, 0, 1]],
              {"Min": {"X": -1.5, "Y": 0, "Z": 0}, "Max": {"X": 1, "Y": 2, "Z": 4}}),
        "z": ([[0, 0, -3, 10], [0, 4, 0, 30], [2, 0, 0, -20], [0, 0, 0, 1]],
              {"Min": {"X": -1.5, "Y": 0, "Z": -2}, "Max": {"X": 1, "Y": 4, "Z": 0}}),
        None: ([[0, 0, 3, 10], [0, 4, 0, 30], [-2, 0, 0, 20], [0, 0, 0, 1]],
               {"Min": {"X": -1.5, "Y": 0, "Z": 0}, "Max": {"X": 1, "Y": 4, "Z": 2}}),
    }

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.dir.name, "turned.3ds")
        with open(cls.path, "wb") as f:
            f.write(turned_node_file())

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def assertMatrixAlmostEqual(self, actual, expected):
        self.assertEqual([len(row) for row in actual], [4] * 4)
        for r in range(4):
            for c in range(4):
                self.assertAlmostEqual(actual[r][c], expected[r][c], delta=1e-5, msg="%s [%d][%d]" % (actual, r, c))

    def test_world_matrix_and_box_follow_the_up_axis_and_the_document_says_which(self):
        for up, (matrix, box) in self.EXPECTED.items():
            with self.subTest(up=up):
                code, out, err = run(*(["--up", up] if up else ["--full"]), self.path)
                self.assertEqual((code, err), (0, b""))
                doc = json.loads(out)
                self.assertEqual(doc.get("UpAxis"), up)
                self.assertMatrixAlmostEqual(doc["Nodes"][0]["WorldMatrix"], matrix)
                self.assertEqual(doc["Nodes"][0]["BoundingBox"], box)

    def test_up_implies_full_and_takes_only_z_or_y(self):
        code, out, _ = run("--up", "y", self.path)
        self.assertEqual(code, 0)
        self.assertIn("Nodes", json.loads(out))
        for bad in (["--up"], ["--up", "x"], ["--up", "Z"]):
            code, out, err = run(*bad, self.path)
            self.assertEqual((code, out), (2, b""), bad)
            self.assertIn(b"--up", err)


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args, rest = parser.parse_known_args()
    TOOL = args.tool
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
