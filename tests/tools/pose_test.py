#!/usr/bin/env python3
"""Every tool's default pose puts the built files' meshes where the files
store them (tests/support/pose_files.py: every mirror combination, with and
without a pivot, and a mesh linked to an aiming camera).

- meshpeek-gltf: the output read back by the tests' own reader, each
  vertex through its node's world matrix, against the stored vertex turned
  into glTF's axes (x, z, −y).
- meshpeek-json --full: the document's rule (WorldMatrix · T(−Pivot) · X ·
  M⁻¹, X the mirror of local x where det WorldMatrix and det M differ in
  sign) applied to its own fields gives the stored vertices.
- meshpeek-render: the default pose's picture is the --pose mesh picture
  (the vertices as stored), pixel for pixel, and not empty.

  pose_test.py --gltf TOOL --json TOOL --render TOOL
"""
import argparse
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import pose_files  # noqa: E402
from pose_files import det3, invert_affine, mul, point, translation, MIRROR_X  # noqa: E402
from gltf_reader import Gltf  # noqa: E402
from checks import FAILURES, check, checks_status  # noqa: E402  (the tests' counted checks)
from png_reader import png_pixels  # noqa: E402  (the tests' PNG reader)

TOLERANCE = 1e-4  # floats of the file and of the output: a misplaced part is off by whole units


def matches(points, expected, what):
    """Every expected vertex found among `points` (same count)."""
    if not check(len(points) == len(expected), "%s: %d vertices, expected %d" % (what, len(points), len(expected))):
        return
    worst = max(min(max(abs(a - b) for a, b in zip(p, e)) for p in points) for e in expected)
    check(worst <= TOLERANCE, "%s: a stored vertex is %.6g away from every output vertex" % (what, worst))


# --- glTF, read back -----------------------------------------------------------

def gltf_points(path):
    """Every position of every mesh's primitives, through its node's world matrix."""
    return Gltf(path).world_points(used_only=False)


def test_gltf(tool, path, work):
    out = os.path.join(work, os.path.basename(path) + ".glb")
    result = subprocess.run([tool, "--quiet", path, "-o", out], capture_output=True, text=True)
    if not check(result.returncode == 0, "meshpeek-gltf %s: exit %d: %s" % (path, result.returncode, result.stderr)):
        return
    expected = [(x, z, -y) for x, y, z in pose_files.VERTICES]
    matches(gltf_points(out), expected, "glTF of " + os.path.basename(path))


# --- meshpeek-json --full -----------------------------------------------------

def test_json(tool, path):
    result = subprocess.run([tool, "--full", path], capture_output=True)
    if not check(result.returncode == 0, "meshpeek-json --full %s: exit %d" % (path, result.returncode)):
        return
    document = json.loads(result.stdout)
    exchange = [[1, 0, 0, 0], [0, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 1]]  # the document's Y and Z exchanged
    for node in document["Nodes"]:
        if node["Object"] < 0:
            continue
        obj = document["Objects"][node["Object"]]
        f = obj["Matrix"]  # the raw 4160: columns X, Y, Z, O in the file's axes
        m = mul(mul(exchange, [[f[0], f[3], f[6], f[9]], [f[1], f[4], f[7], f[10]], [f[2], f[5], f[8], f[11]],
                              [0, 0, 0, 1]]), exchange)
        w = node["WorldMatrix"]
        track = next(t for t in document["Tracks"] if t["Name"] == obj["Name"])
        pivot = track["Pivot"]
        to_world = mul(w, translation([-pivot["X"], -pivot["Y"], -pivot["Z"]]))
        if (det3(w) < 0) != (det3(m) < 0):
            to_world = mul(to_world, MIRROR_X)
        to_world = mul(to_world, invert_affine(m))
        points = [point(to_world, (v["X"], v["Y"], v["Z"])) for v in obj["Vertices"]]
        expected = [(x, z, y) for x, y, z in pose_files.VERTICES]
        matches(points, expected, "meshpeek-json's rule on " + os.path.basename(path))


# --- meshpeek-render ----------------------------------------------------------

def test_render(tool, path, work):
    pictures = []
    for pose in ("keyframer", "mesh"):
        out = os.path.join(work, "%s.%s.png" % (os.path.basename(path), pose))
        result = subprocess.run([tool, "--pose", pose, "--view", "front", "--size", "96x96", path, "-o", out],
                                capture_output=True, text=True)
        if not check(result.returncode == 0, "meshpeek-render --pose %s %s: exit %d: %s" %
                     (pose, path, result.returncode, result.stderr)):
            return
        pictures.append(png_pixels(open(out, "rb").read()))
    check(pictures[0] == pictures[1], "meshpeek-render %s: the keyframer's pose differs from the stored vertices" %
          os.path.basename(path))
    check(drawn_columns(pictures[0]), "meshpeek-render %s: the picture is empty" % os.path.basename(path))


# --- --up y -------------------------------------------------------------------

# A file written Y-up: an upright triangle in its XY plane (apex at +Y),
# facing its +Z, beside a flat one lying in its XZ plane (its floor).
Y_UP_VERTICES = [(-2.0, 0.0, 0.0), (2.0, 0.0, 0.0), (0.0, 4.0, 0.0)]


def y_up_file():
    editor = [pose_files.mesh_object("Upright", Y_UP_VERTICES, [(0, 1, 2)],
                                     [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])]
    return pose_files.chunk(0x4D4D, b"", pose_files.chunk(0x3D3D, b"", *editor))


def test_up_axis(args, work):
    path = os.path.join(work, "y_up.3ds")
    with open(path, "wb") as f:
        f.write(y_up_file())
    if args.gltf:
        out = os.path.join(work, "y_up.glb")
        result = subprocess.run([args.gltf, "--up", "y", path, "-o", out], capture_output=True, text=True)
        if check(result.returncode == 0, "meshpeek-gltf --up y: exit %d: %s" % (result.returncode, result.stderr)):
            matches(gltf_points(out), Y_UP_VERTICES, "glTF --up y: the positions are the stored ones")
            check("up axis: y" in result.stderr, "meshpeek-gltf --up y: the report says so: " + result.stderr)
    if args.render:
        out = os.path.join(work, "y_up.png")
        result = subprocess.run([args.render, "--up", "y", "--view", "front", "--size", "64x64", path, "-o", out],
                                capture_output=True, text=True)
        if check(result.returncode == 0, "meshpeek-render --up y: exit %d: %s" % (result.returncode, result.stderr)):
            drawn = drawn_columns(png_pixels(open(out, "rb").read()))
            # Upright: the apex's row is narrow and in the middle, the base's row wide.
            top = min(drawn)
            bottom = max(drawn)
            check(len(drawn[top]) < 8 and all(24 <= x <= 40 for x in drawn[top]),
                  "meshpeek-render --up y: the apex is at the top, in the middle: %s" % drawn[top])
            check(len(drawn[bottom]) > 40, "meshpeek-render --up y: the base is at the bottom: %s" % len(drawn[bottom]))
        # Without it, the front view looks along the file's Y: the triangle is edge-on, nothing is drawn.
        result = subprocess.run([args.render, "--view", "front", "--size", "64x64", path, "-o", out],
                                capture_output=True, text=True)
        check(result.returncode == 1 and "nothing was drawn" in result.stderr,
              "meshpeek-render, Z up: an edge-on triangle draws nothing (exit 1 and a warning): %d %s" %
              (result.returncode, result.stderr))


def drawn_columns(picture):
    """{row: [columns]} of the pixels of a decoded picture (png_pixels) that are not the background (44, 48, 56)."""
    width, _, channels, lines = picture
    rows = {}
    for y, line in enumerate(lines):
        columns = [x for x in range(width) if tuple(line[x * channels:x * channels + 3]) != (44, 48, 56)]
        if columns:
            rows[y] = columns
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gltf")
    parser.add_argument("--json")
    parser.add_argument("--render")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="meshpeek-pose-") as work:
        paths = pose_files.write_all(work)
        for path in paths:
            if args.gltf:
                test_gltf(args.gltf, path, work)
            if args.json:
                test_json(args.json, path)
            if args.render:
                test_render(args.render, path, work)
        test_up_axis(args, work)
    return checks_status()


if __name__ == "__main__":
    sys.exit(main())
