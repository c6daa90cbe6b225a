#!/usr/bin/env python3
"""The meshpeek-gltf test.

Converts every real .3DS file (Debian's assimp-testmodels), the shipped
samples, the bench's typical scene and the small files of
make_gltf_test_files; runs the Khronos glTF validator on every output; and
reads the outputs back with the tests' own reader (tests/support/gltf_reader.py),
comparing them with what a small scanner of the .3DS bytes of its own finds
and with values worked out by hand.
"""
import argparse
import glob
import json
import math
import os
import shutil
import struct
import stat
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
import pose_files  # noqa: E402  (the tests' chunk writer and the camera's aim)
from pose_files import scaling, translation  # noqa: E402
from gltf_reader import Gltf, quat_matrix, sample  # noqa: E402  (the tests' glTF reader)
from key_curves import RotationCurve, RotationKey, turn_degrees  # noqa: E402  (the tests' own squad)
from checks import FAILURES, check, checks_status, run_tool  # noqa: E402  (the tests' counted checks)
from png_reader import png_pixels  # noqa: E402  (the tests' PNG reader)
from chunk_scanner import chunks  # noqa: E402  (the tests' chunk scanner)



def f32(x):
    """x rounded to single precision, as the key times are stored."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def close(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b)) and len(a) == len(b)


# ---------------------------------------------------------------------------
# A scanner of .3DS files of the test's own, on the tests' chunk scanner: the
# chunks it needs, nothing more.

def cstr(data, pos, end):
    zero = data.index(b"\0", pos, end)
    return data[pos:zero], zero + 1


def scan_3ds(path):
    data = open(path, "rb").read()
    scene = {"objects": [], "nodes": [], "start": 0}
    for ident, s, e in chunks(data, 0, len(data)):
        if ident != 0x4D4D:
            continue
        for ident2, s2, e2 in chunks(data, s, e):
            if ident2 == 0x3D3D:
                for ident3, s3, e3 in chunks(data, s2, e2):
                    if ident3 != 0x4000:
                        continue
                    name, p = cstr(data, s3, e3)
                    for ident4, s4, e4 in chunks(data, p, e3):
                        if ident4 == 0x4100:
                            scene["objects"].append(scan_mesh(data, name, s4, e4))
            elif ident2 == 0xB000:
                scan_keyframer(data, s2, e2, scene)
    return scene


def scan_mesh(data, name, s, e):
    mesh = {"name": name, "vertices": [], "faces": [], "matrix": None}
    for ident, s1, e1 in chunks(data, s, e):
        if ident == 0x4110:
            (n,) = struct.unpack_from("<H", data, s1)
            mesh["vertices"] = [struct.unpack_from("<3f", data, s1 + 2 + 12 * i) for i in range(n)]
        elif ident == 0x4120:
            (n,) = struct.unpack_from("<H", data, s1)
            mesh["faces"] = [struct.unpack_from("<3H", data, s1 + 2 + 8 * i) for i in range(n)]
        elif ident == 0x4160:
            mesh["matrix"] = struct.unpack_from("<12f", data, s1)
    return mesh


def scan_keyframer(data, s, e, scene):
    index = 0
    for ident, s1, e1 in chunks(data, s, e):
        if ident == 0xB008:
            scene["start"] = struct.unpack_from("<i", data, s1)[0]
        if not 0xB001 <= ident <= 0xB007:
            continue
        node = {"chunk": ident, "index": index, "id": None, "name": b"", "parent": 0xFFFF, "pivot": (0, 0, 0),
                "instance": b"", "pos": [], "rot": [], "scl": []}
        index += 1
        for ident2, s2, e2 in chunks(data, s1, e1):
            if ident2 == 0xB030:
                node["id"] = struct.unpack_from("<H", data, s2)[0]
            elif ident2 == 0xB010:
                node["name"], p = cstr(data, s2, e2)
                node["parent"] = struct.unpack_from("<H", data, p + 4)[0]
            elif ident2 == 0xB011:
                node["instance"], _ = cstr(data, s2, e2)
            elif ident2 == 0xB013:
                node["pivot"] = struct.unpack_from("<3f", data, s2)
            elif ident2 in (0xB020, 0xB021, 0xB022):
                node[{0xB020: "pos", 0xB021: "rot", 0xB022: "scl"}[ident2]] = scan_keys(data, s2, e2, ident2 == 0xB021)
            elif ident2 == 0xB023 and ident == 0xB003:
                node["fov"] = scan_keys(data, s2, e2, False, 1)
            elif ident2 == 0xB024 and ident == 0xB003:
                node["roll"] = scan_keys(data, s2, e2, False, 1)
        scene["nodes"].append(node)


def scan_keys(data, s, e, rotation, width=None):
    (count,) = struct.unpack_from("<I", data, s + 10)
    pos = s + 14
    keys = []
    for _ in range(count):
        frame, flags = struct.unpack_from("<IH", data, pos)
        pos += 6 + 4 * bin(flags & 0x1F).count("1")
        count_of = width or (4 if rotation else 3)
        keys.append((frame, struct.unpack_from("<%df" % count_of, data, pos)))
        pos += 4 * count_of
    return keys


def used_vertices(mesh):
    """The stored vertices that usable faces name, and the count of usable faces."""
    n = len(mesh["vertices"])
    usable = [f for f in mesh["faces"] if max(f) < n]
    used = sorted({v for f in usable for v in f})
    return [mesh["vertices"][v] for v in used], len(usable)


# ---------------------------------------------------------------------------
# Small matrices (4x4 row-major lists, column vectors).

def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def mat_point(m, p):
    return [m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] for r in range(3)]


def axis_angle(axis, angle):
    n = math.sqrt(sum(a * a for a in axis))
    if n == 0:
        return quat_matrix(0, 0, 0, 1)
    s = math.sin(angle / 2) / n
    return quat_matrix(axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2))


def invert_affine(m):
    a = [row[:3] for row in m[:3]]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    inv = [[(a[(c + 1) % 3][(r + 1) % 3] * a[(c + 2) % 3][(r + 2) % 3] -
             a[(c + 1) % 3][(r + 2) % 3] * a[(c + 2) % 3][(r + 1) % 3]) / det for c in range(3)] for r in range(3)]
    t = [-sum(inv[r][k] * m[k][3] for k in range(3)) for r in range(3)]
    return [inv[0] + [t[0]], inv[1] + [t[1]], inv[2] + [t[2]], [0, 0, 0, 1]], det


def axes_turn(p):
    """The rule: a file point (x, y, z) is (x, z, -y) in glTF."""
    return [p[0], p[2], -p[1]]


def box(points):
    lo = [min(p[i] for p in points) for i in range(3)]
    hi = [max(p[i] for p in points) for i in range(3)]
    return lo, hi


def boxes_agree(a, b, what):
    diagonal = math.dist(a[0], a[1])
    tolerance = 1e-5 * max(diagonal, 1e-30)
    ok = close(a[0], b[0], tolerance) and close(a[1], b[1], tolerance)
    return check(ok, "%s: box %s, expected %s (tolerance %g)" % (what, b, a, tolerance))


# ---------------------------------------------------------------------------
# The start-frame pose the test works out itself from the scanned keys.

def start_pose_points(scene):
    """World points (file axes) at the start frame of every mesh vertex that a face uses, placed by the
    keyframer's object nodes; None when a node's start pose needs interpolation (not a key frame)."""
    nodes = scene["nodes"]
    start = scene["start"]
    ids = {}
    for n in nodes:
        ids.setdefault(n["id"] if n["id"] is not None else n["index"], n)
    object_like = [n for n in nodes if n["chunk"] in (0xB002, 0xB003, 0xB005, 0xB007)]

    def key_at(keys, default):
        if not keys:
            return default
        for frame, value in keys:
            if frame == start or (frame > start and keys[0][0] >= start):
                return value
        return None

    def parent_of(n):
        p = n["parent"]
        if p == 0xFFFF:
            return None
        if p in ids and ids[p] is not n:
            return ids[p]
        return object_like[p] if p < len(object_like) else None

    def local(n):
        pos = key_at(n["pos"], (0, 0, 0))
        if pos is None:
            return None
        m = translation(pos)
        if n["chunk"] != 0xB002:
            return m
        rot = key_at(n["rot"][:1], (0, 0, 0, 1))
        scl = key_at(n["scl"], (1, 1, 1))
        if rot is None or scl is None or (len(n["rot"]) > 1 and n["rot"][0][0] != start):
            return None
        return mat_mul(mat_mul(m, axis_angle(rot[1:], -rot[0])), scaling(scl))

    def aim(camera, w):
        """Below a camera's node children hang in its aim: its position turned to its target, with its roll."""
        targets = [t for t in nodes if t["chunk"] == 0xB004 and t["name"] == camera["name"]]
        target = world(targets[0], 64) if targets else None
        roll = key_at(camera.get("roll", []), (0.0,))
        if target is None or roll is None:
            return None
        return pose_files.look_at_frame([row[3] for row in w[:3]], [row[3] for row in target[:3]], roll[0])

    def world(n, depth=0):
        m = local(n)
        p = parent_of(n)
        if m is None or depth > 64:
            return None
        if p is None:
            return m
        w = world(p, depth + 1)
        if w is not None and p["chunk"] == 0xB003:
            w = aim(p, w)
        return None if w is None else mat_mul(w, m)

    points = []
    placed = set()
    for n in nodes:
        if n["chunk"] != 0xB002:
            continue
        meshes = [m for m in scene["objects"] if m["name"] == n["name"]]
        if not meshes:
            continue
        mesh = meshes[-1]
        placed.add(id(mesh))
        w = world(n)
        if w is None:
            return None
        f = mesh["matrix"] or (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)
        m = [[f[0], f[3], f[6], f[9]], [f[1], f[4], f[7], f[10]], [f[2], f[5], f[8], f[11]], [0, 0, 0, 1]]
        inverse, det = invert_affine(m)
        node_det = (w[0][0] * (w[1][1] * w[2][2] - w[1][2] * w[2][1]) - w[0][1] * (w[1][0] * w[2][2] - w[1][2] * w[2][0]) +
                    w[0][2] * (w[1][0] * w[2][1] - w[1][1] * w[2][0]))
        if (det < 0) != (node_det < 0):  # mirrored where the node does not hold the mesh matrix's mirror
            inverse = mat_mul(scaling((-1, 1, 1)), inverse)
        to_world = mat_mul(mat_mul(w, translation([-x for x in n["pivot"]])), inverse)
        points += [mat_point(to_world, v) for v in used_vertices(mesh)[0]]
    for mesh in scene["objects"]:
        if id(mesh) not in placed:
            points += [list(v) for v in used_vertices(mesh)[0]]
    return points


# ---------------------------------------------------------------------------

def run(args, *more, expect=0):
    return run_tool(args.tool, *more, expect=expect, text=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--tool", "--make-files", "--node", "--validator", "--validate-script", "--samples", "--models",
                   "--version"):
        parser.add_argument(option, required=True)
    parser.add_argument("--hostile-files", help="make_hostile_inputs: the loader's hostile files")
    parser.add_argument("--json-files", help="make_json_test_files: meshpeek-json's test files")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="meshpeek-gltf-test-")
    try:
        subprocess.run([args.make_files, work], check=True)
        test_real_files(args, work)
        test_axis_rule(args, work)
        test_small_meshes_share_views_each_accessor_its_own(args, work)
        test_hierarchy(args, work)
        test_tcb_tangents(args, work)
        test_textures(args, work)
        test_hostile_textures(args, work)
        test_texture_folder_listed_once(args, work)
        test_keys_far_apart_cost_in_proportion_to_the_file(args, work)
        test_small_files_give_output_in_proportion(args, work)
        test_rotation_spline_follows_the_curve(args, work)
        test_keys_far_apart_give_few_samples(args, work)
        test_channels_keyed_alike_share_their_times(args, work)
        test_repeating_tracks_reach_the_budget(args, work)
        test_extreme_values_give_valid_gltf(args, work)
        test_options_out_of_range_are_usage_errors(args, work)
        test_deep_hierarchies_are_flattened_in_place(args, work)
        test_command_line(args, work)
        test_pose_and_material_files_validate(args, work)
        test_animation_covers_the_active_segment(args, work)
        test_field_of_view_keys_animate_yfov(args, work)
        test_hotspot_and_falloff_keys_animate_the_cone(args, work)
        test_standard_input_streams_through(args, work)
        test_output_files(args, work)
        test_every_output_of_a_hostile_file_is_valid(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return checks_status()


def validate(args, files):
    result = subprocess.run([args.node, args.validate_script, "--validator", args.validator] + files,
                            capture_output=True, text=True)
    reports = [json.loads(line) for line in result.stdout.splitlines() if line.strip()]
    check(len(reports) == len(files), "the validator reported on %d of %d files: %s" %
          (len(reports), len(files), result.stderr[-2000:]))
    for r in reports:
        check("failure" not in r, "the validator failed on %s: %s" % (r["file"], r.get("failure")))
        check(r.get("errors", 1) == 0, "validator errors in %s: %s" % (r["file"], r.get("messages")))
        for m in r.get("messages", []):
            if m["severity"] == 1:
                print("validator warning: %s: %s %s %s" % (os.path.basename(r["file"]), m["code"], m["pointer"],
                                                           m["message"]))
    print("validated %d files: %d errors, %d warnings, %d infos, %d hints" % (
        len(reports), sum(r.get("errors", 0) for r in reports), sum(r.get("warnings", 0) for r in reports),
        sum(r.get("infos", 0) for r in reports), sum(r.get("hints", 0) for r in reports)))
    return {r["file"]: r for r in reports}


# Files whose start-frame pose the test works out itself (hierarchies, pivots, keys at the start frame).
POSE_FILES = ("hierarchy.3ds", "scene.3ds", "box.3ds", "CameraRollAnimWithChildObject.3ds", "RotatingCube.3DS",
              "TargetCameraAnim.3ds")


def test_pose_and_material_files_validate(args, work):
    """The built files of the pose and material-rule tests (tests/support, tests/) convert to valid glTF."""
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, ".."))
    import material_rule_test
    folder = os.path.join(work, "pose")
    os.makedirs(folder, exist_ok=True)
    inputs = pose_files.write_all(folder)
    for i, (_, parts, mapped, _) in enumerate(material_rule_test.CASES):
        inputs.append(os.path.join(folder, "material%d.3ds" % i))
        with open(inputs[-1], "wb") as f:
            f.write(material_rule_test.square_file(parts, mapped))
    with open(os.path.join(folder, "BLUE.PNG"), "wb") as f:
        f.write(material_rule_test.png(2, 2, material_rule_test.BLUE))
    outputs = []
    for source in inputs:
        outputs.append(source + ".glb")
        run(args, "--quiet", source, "-o", outputs[-1])
    reports = validate(args, outputs)
    for out in outputs:
        check(reports.get(out, {}).get("warnings", 1) == 0, "validator warnings in " + os.path.basename(out))


def test_animation_covers_the_active_segment(args, work):
    """Keys at frames 0 and 10 in a file whose active segment (B008) is 0 to 50: the animation runs from
    0 to 50 / fps; keys that cover the segment need no more."""
    for end, expected in ((50, 50), (10, 10)):
        mesh = pose_files.mesh_object("Box", pose_files.VERTICES, pose_files.FACES,
                                      [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
        node = pose_files.node(0xB002, 0, "Box", 0xFFFF,
                               [pose_files.track(0xB020, [(0, (0.0, 0.0, 0.0)), (10, (5.0, 0.0, 0.0))])])
        path = os.path.join(work, "segment%d.3ds" % end)
        with open(path, "wb") as f:
            f.write(pose_files.scene_file([mesh], [node], end))
        out = path + ".glb"
        run(args, "--quiet", "--fps", "25", path, "-o", out)
        g = Gltf(out)
        times = [t for a in g.json["animations"] for s in a["samplers"] for t in g.accessor(s["input"])]
        check(abs(min(times)) < 1e-6 and abs(max(times) - expected / 25.0) < 1e-6,
              "segment 0 to %d: the animation runs %s to %s s, expected 0 to %s" %
              (end, min(times), max(times), expected / 25.0))
        validate(args, [out])


def test_field_of_view_keys_animate_yfov(args, work):
    """samples/scene.3ds's camera has field-of-view keys: a KHR_animation_pointer channel of its yfov (the
    extension used, not required), whose values at the key frames are the keys' fields turned vertical by the
    aspect ratio (4:3)."""
    source = os.path.join(args.samples, "scene.3ds")
    out = os.path.join(work, "fov.glb")
    run(args, "--quiet", source, "-o", out)
    g = Gltf(out)
    check("KHR_animation_pointer" in g.json.get("extensionsUsed", []) and
          "KHR_animation_pointer" not in g.json.get("extensionsRequired", []), "KHR_animation_pointer used, not required")
    cameras = [n for n in scan_3ds(source)["nodes"] if n["chunk"] == 0xB003 and len(n.get("fov", [])) > 1]
    check(len(cameras) == 1, "the sample's camera has field-of-view keys")
    channels = [(a, c) for a in g.json["animations"] for c in a["channels"] if c["target"]["path"] == "pointer"]
    if not check(len(channels) == 1, "one pointer channel: %s" % channels):
        return
    animation, channel = channels[0]
    check(channel["target"]["extensions"]["KHR_animation_pointer"]["pointer"] == "/cameras/0/perspective/yfov",
          "it points at the camera's yfov")
    sampler = animation["samplers"][channel["sampler"]]
    times, values = g.accessor(sampler["input"]), g.accessor(sampler["output"])
    for frame, (hfov,) in cameras[0]["fov"]:
        want = 2 * math.atan(math.tan(math.radians(hfov) / 2) / (4 / 3))
        at = [v for t, v in zip(times, values) if abs(t - frame / 30.0) < 1e-6]
        check(at and abs(at[0] - want) < 1e-5, "yfov at frame %d: %s, expected %s" % (frame, at, want))
    validate(args, [out])


def test_hotspot_and_falloff_keys_animate_the_cone(args, work):
    """A spotlight whose hotspot goes from 20 to 40 degrees, falloff from 30 to 60 and colour from red to blue
    between frames 0 and 10: KHR_animation_pointer channels of the cone's half-angles (at the key frames the
    keys' halves in radians) and of its colour (red, then blue: linear as sRGB at 0 and 1)."""
    spot = pose_files.chunk(0x4000, pose_files.cstr("Spot"), pose_files.chunk(
        0x4600, struct.pack("<3f", 0, -20, 10),
        pose_files.chunk(0x4610, struct.pack("<5f", 0, 0, 0, 20, 30))))
    mesh = pose_files.mesh_object("Box", pose_files.VERTICES, pose_files.FACES,
                                  [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    keyframer = [pose_files.node(0xB007, 0, "Spot", 0xFFFF, [
                     pose_files.track(0xB020, [(0, (0.0, -20.0, 10.0))]),
                     pose_files.track(0xB027, [(0, (20.0,)), (10, (40.0,))]),
                     pose_files.track(0xB028, [(0, (30.0,)), (10, (60.0,))]),
                     pose_files.track(0xB025, [(0, (1.0, 0.0, 0.0)), (10, (0.0, 0.0, 1.0))])]),
                 pose_files.node(0xB006, 1, "Spot", 0xFFFF, [pose_files.track(0xB020, [(0, (0.0, 0.0, 0.0))])])]
    path = os.path.join(work, "cone.3ds")
    with open(path, "wb") as f:
        f.write(pose_files.scene_file([spot, mesh], keyframer, 10))
    out = path + ".glb"
    run(args, "--quiet", path, "-o", out)
    g = Gltf(out)
    channels = {c["target"]["extensions"]["KHR_animation_pointer"]["pointer"]: (a, c)
                for a in g.json.get("animations", []) for c in a["channels"] if c["target"]["path"] == "pointer"}
    colour = "/extensions/KHR_lights_punctual/lights/0/color"
    if check(colour in channels, "a channel of the light's colour: %s" % sorted(channels)):
        animation, channel = channels[colour]
        sampler = animation["samplers"][channel["sampler"]]
        times, values = g.accessor(sampler["input"]), g.accessor(sampler["output"])
        check(close(values[0], (1, 0, 0), 1e-6) and close(values[-1], (0, 0, 1), 1e-6) and
              abs(times[-1] - 10 / 30.0) < 1e-6, "the colour runs from red to blue: %s %s" % (values[0], values[-1]))
    for which, keys in (("innerConeAngle", (20, 40)), ("outerConeAngle", (30, 60))):
        pointer = "/extensions/KHR_lights_punctual/lights/0/spot/" + which
        if not check(pointer in channels, "a channel of %s: %s" % (pointer, sorted(channels))):
            continue
        animation, channel = channels[pointer]
        sampler = animation["samplers"][channel["sampler"]]
        times, values = g.accessor(sampler["input"]), g.accessor(sampler["output"])
        for frame, degrees in zip((0, 10), keys):
            at = [v for t, v in zip(times, values) if abs(t - frame / 30.0) < 1e-6]
            check(at and abs(at[0] - math.radians(degrees) / 2) < 1e-5,
                  "%s at frame %d: %s, expected %s" % (which, frame, at, math.radians(degrees) / 2))
    validate(args, [out])


def test_standard_input_streams_through(args, work):
    """FILE - reads standard input and, without -o, writes the .glb to standard output: the same bytes as the
    file converted to -o -. Both run in the file's folder: standard input's textures are looked for in the
    current folder, the file's beside it (scene.3ds's WAVES.BMP)."""
    source = os.path.join(args.samples, "scene.3ds")
    with open(source, "rb") as f:
        piped = subprocess.run([args.tool, "--quiet", "-"], stdin=f, capture_output=True, cwd=args.samples)
    direct = subprocess.run([args.tool, "--quiet", source, "-o", "-"], capture_output=True, cwd=args.samples)
    check(piped.returncode == 0 and piped.stdout[:4] == b"glTF", "- to standard output: %d %s" %
          (piped.returncode, piped.stderr[-300:]))
    check(piped.stdout == direct.stdout, "standard input gives the bytes the file does")


def test_real_files(args, work):
    inputs = sorted(glob.glob(os.path.join(args.models, "*.3ds")) + glob.glob(os.path.join(args.models, "*.3DS")))
    check(len(inputs) >= 9, "the real files are there (%d found in %s)" % (len(inputs), args.models))
    inputs += sorted(glob.glob(os.path.join(args.samples, "*.3ds")))
    inputs += [os.path.join(work, name) for name in ("typical.3ds", "hierarchy.3ds", "tcb.3ds", "smoothed.3ds",
                                                       "asymmetric.3ds", "textured.3ds", "outside.3ds")]
    outputs, pairs = [], []
    for source in inputs:
        stem = os.path.join(work, "out-" + os.path.basename(source))
        posed, modelled, as_text = stem + ".glb", stem + ".mesh.glb", stem + ".gltf"
        run(args, source, "-o", posed, "--quiet")
        run(args, "--pose", "mesh", source, "-o", modelled, "--quiet")
        run(args, "--normals", "always", source, "-o", as_text, "--quiet")
        outputs += [posed, modelled, as_text]
        pairs.append((source, posed, modelled, as_text))
    reports = validate(args, outputs)
    for source, posed, modelled, as_text in pairs:
        name = os.path.basename(source)
        scene = scan_3ds(source)
        stored, faces = [], 0
        for mesh in scene["objects"]:
            points, usable = used_vertices(mesh)
            stored += points
            faces += usable
        for out in (posed, modelled, as_text):
            g = Gltf(out)
            check(g.triangles() == faces, "%s: %d triangles read back, the file has %d usable faces" %
                  (os.path.basename(out), g.triangles(), faces))
            info = reports.get(out, {}).get("info", {})
            check(info.get("totalTriangleCount") == faces, "%s: the validator counts %s triangles, expected %d" %
                  (os.path.basename(out), info.get("totalTriangleCount"), faces))
        if stored:
            expected = box([axes_turn(p) for p in stored])
            boxes_agree(expected, box(Gltf(modelled).world_points()), name + " --pose mesh")
        if name in POSE_FILES:
            points = start_pose_points(scene)
            if check(points is not None, name + ": the test can work out its start pose"):
                boxes_agree(box([axes_turn(p) for p in points]), box(Gltf(posed).world_points()), name + " start pose")


def test_axis_rule(args, work):
    """The tetrahedron with edges 1, 2, 3 along file x, y, z: glTF x, z = -y, y = z; normals turn alike and
    the faces keep their winding (a mirror would turn one of them inside out)."""
    out = os.path.join(work, "axes.glb")
    run(args, os.path.join(work, "asymmetric.3ds"), "-o", out, "--normals", "always", "--quiet")
    g = Gltf(out)
    prim = g.json["meshes"][0]["primitives"][0]
    positions = g.accessor(prim["attributes"]["POSITION"])
    normals = g.accessor(prim["attributes"]["NORMAL"])
    indices = g.accessor(prim["indices"])
    acc = g.json["accessors"][prim["attributes"]["POSITION"]]
    check(close(acc["min"], [0, 0, -2], 0) and close(acc["max"], [1, 3, 0], 0),
          "the box of the tetrahedron is x 0..1, y 0..3, z -2..0: %s %s" % (acc["min"], acc["max"]))
    check(sorted(map(tuple, positions)) == sorted([(0, 0, 0), (1, 0, 0), (0, 0, -2), (0, 3, 0)] * 3),
          "the corners sit at (x, z, -y): %s" % sorted(set(map(tuple, positions))))
    # Per face (file order): its outward normal in the file, turned by hand: (x, y, z) -> (x, z, -y).
    expected = [(0, -1, 0), (0, 0, 1), (-1, 0, 0), tuple(v / 7 for v in (6, 2, -3))]
    for f in range(4):
        a, b, c = (positions[indices[3 * f + k]] for k in range(3))
        e1 = [b[i] - a[i] for i in range(3)]
        e2 = [c[i] - a[i] for i in range(3)]
        cross = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
        length = math.sqrt(sum(x * x for x in cross))
        check(close([x / length for x in cross], expected[f], 1e-6),
              "face %d winds counter-clockwise about %s: %s" % (f, expected[f], cross))
        for k in range(3):
            check(close(normals[indices[3 * f + k]], expected[f], 1e-6),
                  "face %d corner %d normal %s, expected %s" % (f, k, normals[indices[3 * f + k]], expected[f]))
    material = g.json["materials"][0]
    pbr = material["pbrMetallicRoughness"]
    # Red (255, 0, 0) is linear (1, 0, 0); transparency 25 %; shininess 40 % -> roughness 0.6; two-sided.
    check(close(pbr["baseColorFactor"], [1, 0, 0, 0.75], 1e-12) and material.get("alphaMode") == "BLEND" and
          material.get("doubleSided") is True and close([pbr["roughnessFactor"]], [0.6], 1e-7) and
          pbr["metallicFactor"] == 0, "the material Red: %s" % material)
    # Without --normals always the faceted tetrahedron has no NORMAL and needs no split: 4 vertices.
    plain = os.path.join(work, "axes-plain.glb")
    run(args, os.path.join(work, "asymmetric.3ds"), "-o", plain, "--quiet")
    prim = Gltf(plain).json["meshes"][0]["primitives"][0]
    check("NORMAL" not in prim["attributes"] and Gltf(plain).json["accessors"][prim["attributes"]["POSITION"]]["count"] == 4,
          "faceted faces: no NORMAL, one vertex per stored vertex: %s" % prim)
    # The scale and the master scale (0.0254 in the file) multiply every position.
    scaled = os.path.join(work, "axes-scaled.glb")
    result = run(args, os.path.join(work, "asymmetric.3ds"), "-o", scaled, "--scale", "2", "--master-scale")
    acc = Gltf(scaled).json["accessors"][Gltf(scaled).json["meshes"][0]["primitives"][0]["attributes"]["POSITION"]]
    unit = 2 * struct.unpack("<f", struct.pack("<f", 0.0254))[0]
    check(close(acc["max"], [unit, 3 * unit, 0], 1e-7), "--scale 2 --master-scale: %s, expected unit %g" % (acc["max"], unit))
    check("master scale: 0.0253999997 (applied)" in result.stderr, "the report states the master scale: " + result.stderr)


def test_small_meshes_share_views_each_accessor_its_own(args, work):
    """Five small objects (tetrahedra apart, the odd ones of three faces: 9 indices, 18 bytes) share their
    views: every accessor, read at its own byteOffset, holds its own object's corners and nothing else."""
    identity = [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]
    shapes = []
    for k in range(5):
        vertices = [(x + 10.0 * k, y - 3.0 * k, z + 0.5 * k) for x, y, z in pose_files.VERTICES]
        shapes.append(("Obj%d" % k, vertices, pose_files.FACES[:3] if k % 2 else pose_files.FACES))
    source = os.path.join(work, "five_small.3ds")
    with open(source, "wb") as f:
        f.write(pose_files.scene_file([pose_files.mesh_object(n, v, fs, identity) for n, v, fs in shapes], []))
    out = os.path.join(work, "five_small.glb")
    run(args, source, "-o", out, "--normals", "always", "--quiet")
    validate(args, [out])
    g = Gltf(out)
    views, accessors = g.json["bufferViews"], g.json["accessors"]
    check(len(views) < len(accessors), "%d views for %d accessors: small arrays share views" % (len(views), len(accessors)))
    meshes = {m["name"]: m for m in g.json["meshes"]}
    for name, vertices, faces in shapes:
        prim = meshes[name]["primitives"][0]
        positions, indices = g.accessor(prim["attributes"]["POSITION"]), g.accessor(prim["indices"])
        normals = g.accessor(prim["attributes"]["NORMAL"])
        check(len(indices) == 3 * len(faces) and len(normals) == len(positions),
              "%s: %d indices, %d normals for %d positions" % (name, len(indices), len(normals), len(positions)))
        corners = [tuple(positions[i]) for i in indices]
        expected = [tuple(axes_turn([f32(x) for x in vertices[v]])) for face in faces for v in face]
        check(corners == expected, "%s: the corners are its own: %s, expected %s" % (name, corners, expected))
        check(all(abs(sum(x * x for x in n) - 1.0) < 1e-6 for n in normals), "%s: its normals are unit" % name)
        for key in ("POSITION", "NORMAL"):
            view = views[accessors[prim["attributes"][key]]["bufferView"]]
            check(view.get("byteStride") == 12, "%s %s: a shared VEC3 view states its stride 12: %s" % (name, key, view))


def test_hierarchy(args, work):
    """Nodes A > B > C with pivots, at frames 0, 10 and 20, worked out by hand (file axes):
    A: position (10,0,0) -> (20,0,0), turn 0 -> +90 degrees about z (key angle -pi/2, negated), pivot (1,0,0).
    B below A: position (0,5,0), scale 1 -> 2, pivot (0,1,0).  C below B: position (0,0,3), pivot (1,1,0),
    its mesh matrix moves it by (0,0,7).  Two keys with no spline values are a straight line and a slerp.
    Corner 1 of each mesh (stored A (2,0,0), B (1,1,0), C (1,0,7)):
      A: R(t)(1,0,0) + T;  B: R(t)(s,5,0) + T;  C: R(t)(0,5-s,3s) + T, with T = (10+f/2, 0, 0), s = 1+f/20."""
    c = math.sqrt(0.5)
    expected = {
        0: {"A": (11, 0, 0), "B": (11, 5, 0), "C": (10, 4, 3)},
        10: {"A": (15 + c, c, 0), "B": (15 - 3.5 * c, 6.5 * c, 0), "C": (15 - 3.5 * c, 3.5 * c, 4.5)},
        20: {"A": (20, 1, 0), "B": (15, 2, 0), "C": (17, 0, 6)},
    }
    out = os.path.join(work, "hierarchy.glb")
    run(args, os.path.join(work, "hierarchy.3ds"), "-o", out, "--quiet")
    g = Gltf(out)
    meshes = {m["name"]: i for i, m in enumerate(g.json["meshes"])}
    for frame, corners in expected.items():
        worlds = g.worlds(g.animated_trs(frame / 30.0))
        for name, point in corners.items():
            holders = [i for i, n in enumerate(g.nodes) if n.get("mesh") == meshes[name] and i in worlds
                       and not g.nodes[i]["name"].startswith("A.Copy")]
            prim = g.json["meshes"][meshes[name]]["primitives"][0]
            corner = g.accessor(prim["attributes"]["POSITION"])[g.accessor(prim["indices"])[1]]
            got = mat_point(worlds[holders[0]], corner)
            check(close(got, axes_turn(point), 1e-4), "%s at frame %d: %s, expected %s" % (name, frame, got, axes_turn(point)))
    # The instance of A shares A's mesh; its hide keys (0, 10) hide it from frame 10 on.
    users = [n["name"] for n in g.nodes if n.get("mesh") == meshes["A"]]
    check(len(users) == 2, "two nodes show the mesh of A: %s" % users)
    copy = [i for i, n in enumerate(g.nodes) if n["name"] == "A.Copy mesh"]
    if check(len(copy) == 1, "the instance's mesh node: %s" % [n["name"] for n in g.nodes]):
        for frame, shown in ((5, 1), (10, 0), (20, 0)):
            scale = g.animated_trs(f32(frame / 30.0)).get((copy[0], "scale"))
            check(scale == [shown] * 3, "the instance at frame %d has scale %s, expected %s" % (frame, scale, shown))


def test_tcb_tangents(args, work):
    """Keys at frames 0, 10, 30 with x = 0, 10, 40; key 1 has tension 0.5, continuity 0.5, bias -0.5.
    Key 1: d- = 10, d+ = 30; s- = 2*10/30 = 2/3, s+ = 4/3, with |C| = 0.5: 5/6 and 7/6; (1-T)/2 = 1/4.
      incoming = 5/6 * 1/4 * (0.5*0.5*10 + 1.5*1.5*30) = 5/24 * 70 = 14.58333 (x per segment)
      outgoing = 7/6 * 1/4 * (1.5*0.5*10 + 0.5*1.5*30) = 7/24 * 30 = 8.75
    End keys copy the one difference: key 0 outgoing 10, key 2 incoming 30.
    glTF tangents are per second (30 fps): segment 0 lasts 1/3 s, segment 1 2/3 s:
      b0 = 10 * 3 = 30, a1 = 14.58333 * 3 = 43.75, b1 = 8.75 * 1.5 = 13.125, a2 = 30 * 1.5 = 45."""
    out = os.path.join(work, "tcb.glb")
    result = run(args, os.path.join(work, "tcb.3ds"), "-o", out)
    g = Gltf(out)
    animation = g.json["animations"][0]
    node_t = [i for i, n in enumerate(g.nodes) if n["name"] == "T"][0]
    node_e = [i for i, n in enumerate(g.nodes) if n["name"] == "E"][0]
    for channel in animation["channels"]:
        sampler = animation["samplers"][channel["sampler"]]
        if channel["target"]["node"] == node_t:
            check(sampler["interpolation"] == "CUBICSPLINE", "the TCB track is a cubic spline")
            times = g.accessor(sampler["input"])
            values = g.accessor(sampler["output"])
            check(close(times, [0, 1 / 3, 1], 1e-6), "key times %s" % (times,))
            xs = [v[0] for v in values]
            expected = [0, 0, 30, 43.75, 10, 13.125, 45, 40, 0]
            check(close(xs, expected, 1e-4), "in-tangent, value, out-tangent per key: %s, expected %s" % (xs, expected))
            check(all(v[1] == 0 and v[2] == 0 for v in values), "x only: %s" % (values,))
        if channel["target"]["node"] == node_e:
            # Keys at frames 10 (z = 10, ease from 0.5) and 20 (z = 20): two keys are a straight line in
            # the eased fraction w; k = 1 / (2 - 0.5) = 2/3. Frame 12.5: u = 0.25 < 0.5, w = k*u*u/0.5 = 1/12.
            # Frame 15: u = 0.5, w = k*(2u - 0.5) = 1/3.
            for frame, w in ((12.5, 1 / 12), (15, 1 / 3)):
                trs = g.animated_trs(frame / 30.0)[(node_e, "translation")]
                check(close(trs, axes_turn((0, 0, 10 + 10 * w)), 1e-4), "the eased track at frame %g: %s" % (frame, trs))
    check("sampled at their keys" in result.stderr, "the report says which channels are sampled: " + result.stderr)


def tga_bytes(width, height, pixels):
    """An uncompressed 24-bit TGA, rows from the bottom (pixels given top row first, as RGB)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    body = b"".join(bytes((b, g, r)) for row in reversed(pixels) for (r, g, b) in row)
    return header + body


def bmp_bytes(width, height, pixels):
    """A 24-bit BMP, rows from the bottom, each padded to 4 bytes."""
    stride = (3 * width + 3) & ~3
    rows = b"".join(b"".join(bytes((b, g, r)) for (r, g, b) in row).ljust(stride, b"\0") for row in reversed(pixels))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def chunk(identifier, payload=b"", *children):
    body = payload + b"".join(children)
    return struct.pack("<HI", identifier, 6 + len(body)) + body


def test_keys_far_apart_cost_in_proportion_to_the_file(args, work):
    """A small file whose keys lie 65,535 frames apart, eased, and whose many cameras all aim along:
    sampling every frame would write hundreds of megabytes. The output stays small, and the report
    says the animation was sampled more coarsely."""
    cameras = b"".join(chunk(0x4000, b"Cam%d\0" % i, chunk(0x4700, struct.pack("<10f", i, -10, 5, 0, 0, 0, 0, 35, 0, 0)))
                       for i in range(300))
    key = lambda frame, x: struct.pack("<IH", frame, 0x18) + struct.pack("<2f", 1.0, 1.0) + struct.pack("<3f", x, 0, 0)
    position_keys = struct.pack("<5H", 0, 0, 0, 0, 0) + struct.pack("<HH", 2, 0) + key(0, 0) + key(65535, 100)
    track = chunk(0xB003, b"", chunk(0xB010, b"Cam0\0" + struct.pack("<3H", 0, 0, 0xFFFF)),
                  chunk(0xB020, position_keys), chunk(0xB030, struct.pack("<H", 0)))
    data = chunk(0x4D4D, b"", chunk(0x3D3D, b"", cameras),
                 chunk(0xB000, b"", chunk(0xB008, struct.pack("<2I", 0, 65535)), track))
    path = os.path.join(work, "far_apart.3ds")
    with open(path, "wb") as f:
        f.write(data)
    out = os.path.join(work, "far_apart.glb")
    result = run(args, path, "-o", out)
    check(os.path.getsize(out) < 64 * len(data) + (8 << 20),
          "keys far apart: %d bytes of glTF for a %d-byte file" % (os.path.getsize(out), len(data)))
    check("animation-coarse" in result.stderr, "keys far apart: the report says the samples were coarser")


# ---------------------------------------------------------------------------
# Sampled channels: the spline follows the curve, and keys far apart cost little.

def spline_keys(identifier, keys, flags=0):
    """A key list: keys (frame, values, {bit: value}) with the spline values of the bits set
    (1 tension, 2 continuity, 4 bias, 8 ease to, 16 ease from); `flags` the track's flags word."""
    body = struct.pack("<H8xI", flags, len(keys))
    for frame, values, spline in keys:
        mask = sum(spline)
        body += struct.pack("<IH", frame, mask)
        body += b"".join(struct.pack("<f", spline[bit]) for bit in (1, 2, 4, 8, 16) if bit in spline)
        body += struct.pack("<%df" % len(values), *values)
    return pose_files.chunk(identifier, body)


# Rotation keys with tension, continuity, bias and ease, some 3,000 to 62,000 frames apart:
# (frame, angle, axis, tension, continuity, bias, ease to, ease from).
FAR_ROTATION_KEYS = [(0, 0.0, (0, 0, 1), 0, 0, 0, 0, 0), (20, 1.2, (1, 1, 0), 0.3, -0.2, 0, 0, 0.4),
                     (45, -0.8, (0, 1, 1), 0, 0, 0.5, 0.6, 0), (100, 2.0, (1, 0, 0), 0, 0.5, 0, 0, 0),
                     (3000, 2.5, (0, 1, 0), 0, 0, 0, 0.5, 0.5), (65535, 1.0, (1, -1, 1), -0.4, 0, -0.3, 0, 0)]


def far_rotation_file(work):
    keys = []
    for frame, angle, axis, t, c, b, to, fr in FAR_ROTATION_KEYS:
        spline = {bit: v for bit, v in ((1, t), (2, c), (4, b), (8, to), (16, fr)) if v}
        keys.append((frame, (angle,) + axis, spline))
    mesh = pose_files.mesh_object("Box", pose_files.VERTICES, pose_files.FACES,
                                  [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    position = [(0, (0.0, 0.0, 0.0), {16: 0.5}), (3000, (5.0, 2.0, 1.0), {8: 0.5}), (65535, (1.0, 1.0, 1.0), {})]
    node = pose_files.node(0xB002, 0, "Box", 0xFFFF, [spline_keys(0xB020, position), spline_keys(0xB021, keys)])
    path = os.path.join(work, "far_keys.3ds")
    with open(path, "wb") as f:
        f.write(pose_files.scene_file([mesh], [node], 65535))
    return path


def rotation_channel(g):
    for a in g.json["animations"]:
        for c in a["channels"]:
            if c["target"].get("path") == "rotation":
                s = a["samplers"][c["sampler"]]
                return s, g.accessor(s["input"]), g.accessor(s["output"])
    return None, [], []


def test_rotation_spline_follows_the_curve(args, work):
    """Eased TCB rotation keys far apart: a CUBICSPLINE rotation whose normalised spline is, at every key,
    the key's orientation, and between every two samples (at eighths) within the converter's tolerance of a
    hundredth of a degree (and a float's rounding) of squad worked out by the tests' own evaluator."""
    source = far_rotation_file(work)
    out = os.path.join(work, "far_keys.glb")
    run(args, "--quiet", source, "-o", out)
    g = Gltf(out)
    sampler, times, values = rotation_channel(g)
    if not check(sampler is not None and sampler["interpolation"] == "CUBICSPLINE", "a CUBICSPLINE rotation channel"):
        return
    curve = RotationCurve([RotationKey(f, a, axis, t, c, b, to, fr) for f, a, axis, t, c, b, to, fr in FAR_ROTATION_KEYS])

    def expected(frame):  # the file's (x, y, z) turned into glTF's (x, z, -y); glTF's order x, y, z, w
        w, x, y, z = curve.at(frame)
        return (x, z, -y, w)

    def written(time):
        x, y, z, w = sample(times, values, "CUBICSPLINE", time, True)
        return (w, x, y, z)

    for key in FAR_ROTATION_KEYS:
        x, y, z, w = expected(key[0])
        error = turn_degrees(written(f32(key[0] / 30.0)), (w, x, y, z))
        check(error < 1e-4, "at key frame %d the rotation is the key's: %g degrees off" % (key[0], error))
    worst, where = 0.0, None
    for t0, t1 in zip(times, times[1:]):
        for i in range(1, 8):
            t = t0 + (t1 - t0) * i / 8
            x, y, z, w = expected(t * 30.0)
            error = turn_degrees(written(t), (w, x, y, z))
            if error > worst:
                worst, where = error, t * 30.0
    check(worst <= 0.01 + 2e-4, "between samples the spline follows squad within 0.01 degrees: %g at frame %s" %
          (worst, where))
    validate(args, [out])


def test_keys_far_apart_give_few_samples(args, work):
    """The same file: six rotation keys and three eased position keys spread over 65,535 frames are written
    as a few hundred samples at most (every frame would be 65,536), without reaching the samples' budget."""
    source = far_rotation_file(work)
    out = os.path.join(work, "far_keys_count.glb")
    result = run(args, source, "-o", out)
    g = Gltf(out)
    counts = {c["target"]["path"]: len(g.accessor(a["samplers"][c["sampler"]]["input"]))
              for a in g.json["animations"] for c in a["channels"]}
    check(counts.get("rotation", 0) >= len(FAR_ROTATION_KEYS) and counts.get("rotation", 0) <= 400,
          "six rotation keys: %s samples" % counts.get("rotation"))
    check(3 <= counts.get("translation", 0) <= 400, "three position keys: %s samples" % counts.get("translation"))
    check(os.path.getsize(out) < 64 << 10, "keys far apart: %d bytes of glTF" % os.path.getsize(out))
    check("animation-coarse" not in result.stderr, "keys far apart stay within the budget: " + result.stderr)


def test_channels_keyed_alike_share_their_times(args, work):
    """Two nodes whose position and scale keys lie at the same frames (no ease): one time accessor for all
    four channels."""
    mesh = pose_files.mesh_object("Box", pose_files.VERTICES, pose_files.FACES,
                                  [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    nodes = [pose_files.node(0xB002, i, "Box", 0xFFFF, [
                 pose_files.track(0xB020, [(0, (0.0, 0.0, float(i))), (10, (5.0, 0.0, 0.0)), (25, (1.0, 2.0, 3.0))]),
                 pose_files.track(0xB022, [(0, (1.0, 1.0, 1.0)), (10, (2.0, 1.0, 1.0)), (25, (1.0, 3.0, 1.0))])])
             for i in range(2)]
    path = os.path.join(work, "keyed_alike.3ds")
    with open(path, "wb") as f:
        f.write(pose_files.scene_file([mesh], nodes, 25))
    out = path + ".glb"
    run(args, "--quiet", path, "-o", out)
    g = Gltf(out)
    inputs = [a["samplers"][c["sampler"]]["input"] for a in g.json["animations"] for c in a["channels"]]
    check(len(inputs) == 4 and len(set(inputs)) == 1, "four channels keyed alike, one time accessor: %s" % inputs)
    validate(args, [out])


def test_repeating_tracks_reach_the_budget(args, work):
    """An eased position track of two keys one frame apart that repeats over 65,535 frames: written in
    every period it would take 131,072 samples; the budget makes it coarser, and the report says so."""
    mesh = pose_files.mesh_object("Box", pose_files.VERTICES, pose_files.FACES,
                                  [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
    keys = [(0, (0.0, 0.0, 0.0), {16: 0.5}), (1, (5.0, 0.0, 0.0), {8: 0.5})]
    node = pose_files.node(0xB002, 0, "Box", 0xFFFF, [spline_keys(0xB020, keys, flags=0x0001)])
    path = os.path.join(work, "repeating.3ds")
    with open(path, "wb") as f:
        f.write(pose_files.scene_file([mesh], [node], 65535))
    out = path + ".glb"
    result = run(args, path, "-o", out)
    check(os.path.getsize(out) < 8 << 20, "a repeating track: %d bytes of glTF" % os.path.getsize(out))
    check("animation-coarse" in result.stderr and "budget" in result.stderr,
          "a repeating track: the report says the samples' budget was reached: " + result.stderr)
    validate(args, [out])


# ---------------------------------------------------------------------------
# Hostile files (make_gltf_test_files): the output stays in proportion to the
# file and valid glTF.

def node_levels(g):
    """The level of every node reached from the scene (roots 1), walked without recursion."""
    levels = {}
    stack = [(root, 1) for root in g.json["scenes"][g.json.get("scene", 0)]["nodes"]]
    while stack:
        index, level = stack.pop()
        levels[index] = level
        stack.extend((child, level + 1) for child in g.nodes[index].get("children", []))
    return levels


def test_small_files_give_output_in_proportion(args, work):
    """36 nodes with eased keys anywhere in 0..65535 (about 10 KB), and ten nodes with eased rotation keys
    65,535 frames apart: sampled every frame they would give 81 MB and 13 MB. Sampled at their keys and
    where they bend, the output takes less than 10 bytes per byte of the file, and the samples' budget is
    not reached (test_repeating_tracks_reach_the_budget reaches it)."""
    outputs = []
    for name in ("many_eased_tracks", "far_rotations"):
        path = os.path.join(work, name + ".3ds")
        out = os.path.join(work, name + ".glb")
        result = run(args, path, "-o", out)
        size, limit = os.path.getsize(out), 10 * os.path.getsize(path)
        check(size <= limit, "%s: %d bytes of glTF for a %d-byte file (at most %d)" %
              (name, size, os.path.getsize(path), limit))
        check("animation-coarse" not in result.stderr, "%s: within the samples' budget: %s" % (name, result.stderr))
        outputs.append(out)
    validate(args, outputs)


def test_extreme_values_give_valid_gltf(args, work):
    """Tension, continuity and bias of 1e30 (tangents beyond a float) and hide keys one frame apart near
    frame 2^31 (equal float times): valid glTF, the tangents clamped to 1e30, the times strictly increasing
    and the hide keys' states kept (shown, hidden, shown, ...)."""
    tcb, hide = os.path.join(work, "extreme_tcb.glb"), os.path.join(work, "late_hide_keys.glb")
    result = run(args, os.path.join(work, "extreme_tcb.3ds"), "-o", tcb)
    check("animation-clamped" in result.stderr, "the clamped tangents are reported: " + result.stderr)
    g = Gltf(tcb)
    for sampler in g.json["animations"][0]["samplers"]:
        values = g.accessor(sampler["output"])
        check(all(math.isfinite(x) and abs(x) <= f32(1e30) for v in values for x in v), "finite tangents: %s" % values)
    result = run(args, os.path.join(work, "late_hide_keys.3ds"), "-o", hide)
    check("times-spread" in result.stderr, "the moved times are reported: " + result.stderr)
    g = Gltf(hide)
    samplers = [s for s in g.json["animations"][0]["samplers"] if s["interpolation"] == "STEP"]
    if check(len(samplers) == 1, "one hide channel: %s" % samplers):
        times = g.accessor(samplers[0]["input"])
        check(all(b > a for a, b in zip(times, times[1:])), "hide times strictly increasing: %s" % (times,))
        check(len(times) == 6, "all six hide keys kept: %s" % (times,))
        states = [v[0] for v in g.accessor(samplers[0]["output"])]
        check(states == [1, 0, 1, 0, 1, 0], "hide states alternate from shown: %s" % states)
    validate(args, [tcb, hide])


def test_options_out_of_range_are_usage_errors(args, work):
    source = os.path.join(work, "tcb.3ds")
    for option, value in (("--fps", "1e-300"), ("--fps", "1e300"), ("--fps", "0"), ("--fps", "nan"),
                          ("--scale", "1e300"), ("--scale", "1e-300"), ("--scale", "inf"), ("--scale", "0"),
                          ("--aspect", "1e-300"), ("--aspect", "1e300:1"), ("--aspect", "1:0")):
        out = os.path.join(work, "range_%s_%s.glb" % (option.strip("-"), value.replace(":", "_")))
        result = run(args, option, value, source, "-o", out, expect=2)
        check(option in result.stderr, "%s %s: the message names the option: %s" % (option, value, result.stderr))
        check(not os.path.exists(out), "%s %s: nothing written" % (option, value))
    for option, value in (("--fps", "0.001"), ("--fps", "1e6"), ("--scale", "1e-6"), ("--scale", "1e6")):
        out = os.path.join(work, "range_ok.glb")
        run(args, option, value, source, "-o", out, "--quiet")
        validate(args, [out])


def chain_worlds(order):
    """World points (glTF axes) of a chain's nodes in `order` (root first): each is one unit along x from
    its parent and turned by the key's angle 0.01 (negated, as rotation keys are) about z."""
    step = mat_mul(translation((1, 0, 0)), axis_angle((0, 0, 1), -f32(0.01)))
    world, out = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]], {}
    for name in order:
        world = mat_mul(world, step)
        out[name] = axes_turn(mat_point(world, (0, 0, 0)))
    return out


def test_deep_hierarchies_are_flattened_in_place(args, work):
    """A chain of 10,000 nodes, and the same chain closed into a loop (which the loader cuts): the glTF
    hierarchy is at most 64 levels deep, every node stands where the deep chain puts it at the start
    frame, the report says so, and the validator (which walks the tree recursively) passes."""
    outputs = []
    for name in ("chain", "cycle"):
        out = os.path.join(work, name + ".glb")
        result = run(args, os.path.join(work, name + ".3ds"), "-o", out)
        check("nodes-moved-up" in result.stderr, "%s: the report tells of the moved nodes: %s" % (name, result.stderr[-500:]))
        g = Gltf(out)
        levels = node_levels(g)
        check(len(levels) == 10000 and max(levels.values()) <= 64,
              "%s: %d nodes, %d levels deep" % (name, len(levels), max(levels.values())))
        names = ["N%d" % i for i in range(9999)] + ["Tip"]
        # The file's chain: node i below node i - 1 (node 0 below the last in the loop); the loop is cut
        # where the output's one root is.
        roots = [g.nodes[r]["name"] for r in g.json["scenes"][0]["nodes"]]
        if not check(len(roots) == 1 and roots[0] in names, "%s: one root, a node of the chain: %s" % (name, roots)):
            continue
        first = names.index(roots[0])
        expected = chain_worlds(names[first:] + names[:first])
        worlds = g.worlds()
        wrong = [(g.nodes[i]["name"], mat_point(w, (0, 0, 0)), expected[g.nodes[i]["name"]])
                 for i, w in worlds.items() if not close(mat_point(w, (0, 0, 0)), expected[g.nodes[i]["name"]], 1e-3)]
        check(not wrong, "%s: %d nodes out of place, the first: %s" % (name, len(wrong), wrong[:1]))
        outputs.append(out)
    validate(args, outputs)


def test_textures(args, work):
    """WALL.TGA and Spec.bmp named in another case than the files wall.tga and SPEC.BMP, made here;
    MISSING.PNG is missing; BUMP.TGA is a bump map glTF has no place for."""
    folder = os.path.join(work, "textures")
    os.makedirs(folder)
    shutil.copy(os.path.join(work, "textured.3ds"), folder)
    wall = [[(255, 0, 0), (0, 255, 0), (0, 0, 255)], [(10, 20, 30), (40, 50, 60), (70, 80, 90)]]
    spec = [[(1, 2, 3), (4, 5, 6)], [(7, 8, 9), (250, 251, 252)]]
    open(os.path.join(folder, "wall.tga"), "wb").write(tga_bytes(3, 2, wall))
    open(os.path.join(folder, "SPEC.BMP"), "wb").write(bmp_bytes(2, 2, spec))
    for suffix in (".glb", ".gltf"):
        out = os.path.join(folder, "walls" + suffix)
        report = os.path.join(folder, "report.json")
        run(args, os.path.join(folder, "textured.3ds"), "-o", out, "--report", report, "--quiet")
        g = Gltf(out)
        images = {}
        for image in g.json.get("images", []):
            if "bufferView" in image:
                view = g.json["bufferViews"][image["bufferView"]]
                data = g.bin[view.get("byteOffset", 0):view.get("byteOffset", 0) + view["byteLength"]]
                check(image.get("mimeType") == "image/png", "converted images are PNG: %s" % image)
            else:
                check("bufferView" not in image, "")
                data = open(os.path.join(folder, image["uri"]), "rb").read()
                check(image["uri"].startswith("walls_"), "image files are named after the output: %s" % image["uri"])
            images[image["name"]] = png_pixels(data)
        check(sorted(images) == ["Spec.bmp", "WALL.TGA"], "two images: %s" % sorted(images))
        if "WALL.TGA" in images:
            w, h, channels, rows = images["WALL.TGA"]
            check((w, h) == (3, 2) and [rows[y][3 * x:3 * x + 3] for y in range(2) for x in range(3)] ==
                  [bytes(p) for row in wall for p in row], "wall.tga's pixels: %s" % (rows,))
        if "Spec.bmp" in images:
            w, h, channels, rows = images["Spec.bmp"]
            check((w, h) == (2, 2) and [rows[y][3 * x:3 * x + 3] for y in range(2) for x in range(2)] ==
                  [bytes(p) for row in spec for p in row], "SPEC.BMP's pixels: %s" % (rows,))
        materials = {m["name"]: m for m in g.json["materials"]}
        wall_material = materials["Wall"]
        base = wall_material["pbrMetallicRoughness"].get("baseColorTexture", {})
        transform = base.get("extensions", {}).get("KHR_texture_transform")
        # U scale 2 in the file's mapping space; v is flipped, so the offset keeps v: (0, 1 - 1) = (0, 0).
        check(transform is not None and close(transform["scale"], [2, 1], 0) and close(transform["offset"], [0, 0], 1e-12),
              "the map's scale through KHR_texture_transform: %s" % base)
        sampler = g.json["samplers"][g.json["textures"][base.get("index", 0)]["sampler"]]
        check(sampler["wrapS"] == 33648 and sampler["wrapT"] == 33648, "mirror tiling: %s" % sampler)
        specular = wall_material.get("extensions", {}).get("KHR_materials_specular", {})
        check("specularColorTexture" in specular, "the specular map: %s" % wall_material)
        check("baseColorTexture" not in materials["Gone"]["pbrMetallicRoughness"] and
              close(materials["Gone"]["pbrMetallicRoughness"]["baseColorFactor"], [0, 0, 1, 1], 0),
              "the material whose map is missing keeps its colour: %s" % materials["Gone"])
        items = json.load(open(report))["items"]
        kinds = [(i["kind"], i["name"]) for i in items]
        check(("texture-not-found", "Gone") in kinds and ("map-dropped", "Wall") in kinds,
              "the report lists the missing and the dropped maps: %s" % kinds)
        uv = g.accessor(g.json["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"])
        check(sorted(uv) == sorted([(0, 1), (1, 1), (1, 0), (0, 0)]), "v flipped: %s" % (uv,))
    validate(args, [os.path.join(folder, "walls.glb"), os.path.join(folder, "walls.gltf")])


def png_bytes(width, height, pixels):
    """An 8-bit RGB PNG (pixels given top row first)."""
    def chunk_of(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk_of(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk_of(b"IDAT", zlib.compress(raw)) + chunk_of(b"IEND", b""))


def test_hostile_textures(args, work):
    """The maps of hostile.3ds (make_gltf_test_files), one material each, M0 to M10, in an untrusted folder:
    M0 LINK.PNG a link to a PNG outside the folder; M1 INSIDE.PNG a link to real.png beside it;
    M2 ../outside/secret.png and M3 the same by its absolute path (no such name beside the model);
    M4 PIPE.TGA a FIFO; M5 FOLDER.TGA a directory; M6 HUGE.TGA an 18-byte header declaring 16384 x 16384;
    M7 SIGNATURE.PNG the 8-byte signature alone; M8 WIDE.PNG a header of 100000 x 100000 and no data;
    M9 SHORT.JPG 13 bytes of JPEG; M10 REAL.PNG a sound PNG. Only real.png may be embedded, the output
    must pass the validator, and what was refused is reported."""
    outside = os.path.join(work, "outside")
    folder = os.path.join(work, "hostile")
    os.makedirs(outside)
    os.makedirs(os.path.join(folder, "folder.tga"))
    secret = png_bytes(1, 1, [[(7, 7, 7)]])
    real = png_bytes(2, 1, [[(255, 0, 0), (0, 255, 0)]])
    open(os.path.join(outside, "secret.png"), "wb").write(secret)
    open(os.path.join(folder, "real.png"), "wb").write(real)
    os.symlink("../outside/secret.png", os.path.join(folder, "link.png"))
    os.symlink("real.png", os.path.join(folder, "inside.png"))
    os.mkfifo(os.path.join(folder, "pipe.tga"))
    open(os.path.join(folder, "huge.tga"), "wb").write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 16384, 16384,
                                                                   24, 0))
    open(os.path.join(folder, "signature.png"), "wb").write(b"\x89PNG\r\n\x1a\n")
    open(os.path.join(folder, "wide.png"), "wb").write(png_bytes(1, 1, [[(0, 0, 0)]])[:33] + b"\0\0\0\0IEND\xaeB`\x82")
    with open(os.path.join(folder, "wide.png"), "r+b") as f:  # IHDR's size and checksum made 100000 x 100000
        f.seek(16)
        ihdr = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
        f.write(ihdr + struct.pack(">I", zlib.crc32(b"IHDR" + ihdr)))
    open(os.path.join(folder, "short.jpg"), "wb").write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01")
    shutil.copy(os.path.join(work, "hostile.3ds"), folder)
    model = os.path.join(folder, "hostile.3ds")
    refused = {"M0": "symbolic link", "M6": "declares 16384 x 16384 pixels", "M7": "is not an image",
               "M8": "declares 100000 x 100000 pixels", "M9": "is not an image"}
    outputs = []
    for follow in (False, True):
        out = os.path.join(folder, "follow.glb" if follow else "hostile.glb")
        report = os.path.join(folder, "report.json")
        try:
            result = subprocess.run([args.tool, model, "-o", out, "--report", report, "--quiet"] +
                                    (["--follow-links"] if follow else []), capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            check(False, "hostile textures: meshpeek-gltf did not finish in 120 s")
            return
        if not check(result.returncode == 0, "hostile textures: exit %d\n%s" % (result.returncode, result.stderr[-2000:])):
            return
        outputs.append(out)
        items = [(i["kind"], i["name"], i["text"]) for i in json.load(open(report))["items"]]
        texture_items = {name: (kind, text) for kind, name, text in items if kind.startswith("texture-")}
        expected = dict(refused)
        if follow:
            del expected["M0"]
        for name, reason in expected.items():
            kind, text = texture_items.get(name, ("", ""))
            check(kind == "texture-rejected" and reason in text, "hostile textures: %s rejected for '%s': %s %s" %
                  (name, reason, kind, text))
        for name in ("M2", "M3", "M4", "M5"):
            check(texture_items.get(name, ("",))[0] == "texture-not-found", "hostile textures: %s not found: %s" %
                  (name, texture_items.get(name)))
        for name in ("M1", "M10") + (("M0",) if follow else ()):
            check(name not in texture_items, "hostile textures: %s used: %s" % (name, texture_items.get(name)))
        g = Gltf(out)
        embedded = set()
        for image in g.json.get("images", []):
            view = g.json["bufferViews"][image["bufferView"]]
            embedded.add(g.bin[view.get("byteOffset", 0):view.get("byteOffset", 0) + view["byteLength"]])
        check(embedded == ({real, secret} if follow else {real}), "hostile textures: the images embedded (follow %s): %d"
              % (follow, len(embedded)))
        check(follow or secret not in open(out, "rb").read(), "hostile textures: the file outside is not in the output")
    validate(args, outputs)


def test_texture_folder_listed_once(args, work):
    """2,000 maps named in a folder of 20,000 files: the folder is listed once, whatever the number of names
    (the directory opens counted with strace)."""
    strace = shutil.which("strace")
    if strace is None or subprocess.run([strace, "-o", os.devnull, "true"]).returncode != 0:
        print("NOTE: strace cannot run here: the texture folder's listings are not counted")
        return
    folder = os.path.join(work, "many")
    os.makedirs(folder)
    for i in range(20000):
        open(os.path.join(folder, "t%05d.png" % i), "wb").close()
    shutil.copy(os.path.join(work, "many_maps.3ds"), folder)
    trace = os.path.join(work, "many.trace")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"  # LeakSanitizer cannot run under ptrace
    result = subprocess.run([strace, "-f", "-e", "trace=open,openat", "-o", trace, args.tool,
                             os.path.join(folder, "many_maps.3ds"), "-o", os.path.join(work, "many.glb"), "--quiet"],
                            capture_output=True, text=True, env=env)
    check(result.returncode == 0, "many maps: exit %d\n%s" % (result.returncode, result.stderr[-2000:]))
    listings = [line for line in open(trace) if "O_DIRECTORY" in line and '"%s"' % folder in line]
    check(len(listings) == 1, "many maps: the folder was listed %d times" % len(listings))
    shutil.rmtree(folder)


def test_command_line(args, work):
    result = run(args, "--version")
    check(result.stdout == "meshpeek-gltf %s\n" % args.version, "--version: " + result.stdout)
    check("usage: meshpeek-gltf " in run(args, "--help").stdout, "--help")
    run(args, expect=2)
    run(args, "--pose", "sideways", os.path.join(work, "tcb.3ds"), expect=2)
    run(args, "--scale", "-1", os.path.join(work, "tcb.3ds"), expect=2)
    run(args, "--bogus", os.path.join(work, "tcb.3ds"), expect=2)
    result = run(args, os.path.join(work, "missing.3ds"), expect=1)
    check("missing.3ds" in result.stderr and "No such file" in result.stderr, "the cause: " + result.stderr)
    result = run(args, os.path.join(work, "tcb.3ds"), "-o", os.path.join(work, "no-such-dir", "x.glb"), expect=1)
    check("cannot write" in result.stderr, "the cause: " + result.stderr)
    damaged = os.path.join(work, "damaged.3ds")
    result = run(args, damaged, "-o", os.path.join(work, "damaged.glb"), "--quiet")
    check("warning" in result.stderr, "a damaged file is converted with a warning: " + result.stderr)
    check(Gltf(os.path.join(work, "damaged.glb")).triangles() == 4, "what was read of the damaged file")
    run(args, "--strict", damaged, "-o", os.path.join(work, "strict.glb"), expect=1)
    check(not os.path.exists(os.path.join(work, "strict.glb")), "--strict writes nothing")
    # A face with a corner beyond the vertex list: left out, and told with the object's name.
    result = run(args, os.path.join(work, "outside.3ds"), "-o", os.path.join(work, "outside.glb"))
    check("faces-left-out: \"Torn\"" in result.stderr and "faces left out: 1" in result.stderr,
          "the face left out is reported: " + result.stderr)
    check(Gltf(os.path.join(work, "outside.glb")).triangles() == 2, "two faces are written")
    # Default output name: beside the input, .glb.
    copy = os.path.join(work, "named.3ds")
    shutil.copy(os.path.join(work, "tcb.3ds"), copy)
    run(args, copy, "--quiet")
    check(os.path.exists(os.path.join(work, "named.glb")), "FILE.3ds becomes FILE.glb")


def test_output_files(args, work):
    """-o - and --report - are standard output; /dev/null stays a device; a
    write that fails leaves no file, half or temporary, beside OUT."""
    source = os.path.join(work, "tcb.3ds")
    folder = os.path.join(work, "outputs")
    os.makedirs(folder)
    run(args, "--quiet", source, "-o", os.path.join(folder, "file.glb"))
    piped = subprocess.run([args.tool, "--quiet", source, "-o", "-"], capture_output=True)
    check(piped.returncode == 0, "-o -: exit %d" % piped.returncode)
    with open(os.path.join(folder, "file.glb"), "rb") as f:
        check(piped.stdout == f.read(), "-o - writes the same .glb to standard output")
    report = subprocess.run([args.tool, "--quiet", source, "-o", os.path.join(folder, "r.glb"), "--report", "-"],
                            capture_output=True)
    check(json.loads(report.stdout)["counts"]["meshes"] >= 1, "--report - prints the report")
    run(args, "--quiet", source, "-o", "/dev/null")
    check(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null stays a device")
    os.mkdir(os.path.join(folder, "taken.glb"))
    run(args, "--quiet", source, "-o", os.path.join(folder, "taken.glb"), expect=1)
    check(sorted(os.listdir(folder)) == ["file.glb", "r.glb", "taken.glb"], "no temporary left: %s" % os.listdir(folder))

def test_every_output_of_a_hostile_file_is_valid(args, work):
    """Every .3DS file the tests hold: the tools' test files (make_gltf_test_files; meshpeek-json's with
    --json-files), the models the texture tests put in their hostile folders (links out, FIFOs, hostile
    headers beside them), the loader's hostile table (--hostile-files: damaged, truncated, oversized and
    adversarial chunk trees). Each is converted to .glb and to .gltf (with its .bin and images) where it
    lies, so that its folder's textures are looked up: a .3DS file converts (exit 0, also when damaged), a
    file that is none at all exits 1 and writes nothing, and the validator finds no error in any output."""
    for name, maker in (("hostile-loader", args.hostile_files), ("json-files", args.json_files)):
        if maker:
            os.makedirs(os.path.join(work, name))
            subprocess.run([maker, os.path.join(work, name)], check=True, stdout=subprocess.DEVNULL)
    inputs = sorted(os.path.join(folder, f) for folder, _, files in os.walk(work) for f in files
                    if f.lower().endswith(".3ds") and os.path.isfile(os.path.join(folder, f)))
    check(len(inputs) >= 20 + (100 if args.hostile_files else 0), "hostile outputs: %d inputs" % len(inputs))
    outputs, refused = [], 0
    for index, source in enumerate(inputs):
        stem = "%s.valid%d" % (source[:-4], index)
        for out in (stem + ".glb", stem + ".gltf"):
            result = subprocess.run([args.tool, "--quiet", source, "-o", out], capture_output=True, text=True,
                                    timeout=300)
            if result.returncode == 1 and "Not a 3DS file" in result.stderr:
                check(not os.path.exists(out), "hostile outputs: %s refused, yet %s written" % (source, out))
                refused += 1
                continue
            if check(result.returncode == 0, "hostile outputs: %s: exit %d\n%s" % (source, result.returncode,
                                                                                  result.stderr[-2000:])):
                outputs.append(out)
    print("hostile outputs: %d inputs, %d outputs, %d conversions refused (not .3DS)" %
          (len(inputs), len(outputs), refused))
    validate(args, outputs)


if __name__ == "__main__":
    sys.exit(main())

