#!/usr/bin/env python3
"""meshpeek-json: every document it prints is strict JSON of one fixed shape,
and carries the loaded scene field by field, links and all.

Run by CTest as
  json_test.py --tool meshpeek-json --make-files make_json_test_files --sample samples/box.3ds \
               --version 0.4.7
The .3DS inputs come from make_json_test_files (the project's chunk writer);
the hostile ones that need no chunk tree are made here.
"""
import argparse
import errno
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import json

TOOL = MAKE_FILES = SAMPLE = VERSION = None
FILES = None  # the folder of input files

USAGE = (b"usage: meshpeek-json [--log] [--full [--normals] [--frame N] [--up z|y] [--textures DIR]] [--compact] FILE"
         b" [-o OUT.json]\n"
         b"       meshpeek-json [--full ...] [--jobs N] FILE|FOLDER... [-o OUT.jsonl]"
         b"   (one document per line; - reads standard input)\n"
         b"       meshpeek-json --version | --help\n")
# The loader's messages by error code.
MESSAGES = {1: "Filename is empty!", 2: "Can't open .3DS file!", 3: "Can't read .3DS file!",
            4: "Not enough memory available to load .3DS file!", 5: "Not a 3DS file or corrupted file!",
            6: "Fatal error in .3DS file!"}

TOP_KEYS = ["Source", "Loader", "error", "MemoryUsed", "ObjectCount", "Objects", "CameraCount", "Cameras", "LightCount", "Lights",
            "MaterialCount", "Materials", "FrameCount", "StartFrame", "EndFrame", "TrackCount", "Tracks"]
XYZ = ["X", "Y", "Z"]
SPLINE_KEYS = ["Flags", "Tension", "Continuity", "Bias", "EaseTo", "EaseFrom"]
# Per key list: the fields of its keys.
KEY_FIELDS = {
    "PositionKeys": ["Frame", "X", "Y", "Z", "Spline"],
    "RotationKeys": ["Frame", "Angle", "AxisX", "AxisY", "AxisZ", "Spline"],
    "ScaleKeys": ["Frame", "X", "Y", "Z", "Spline"],
    "MorphKeys": ["Frame", "ObjectName", "Spline"],
    "FovKeys": ["Frame", "Fov", "Spline"],
    "RollKeys": ["Frame", "Roll", "Spline"],
}
TRACK_KEYS = ["TrackNumber", "Parent", "TrackType", "Name", "Pivot"]
for _list in KEY_FIELDS:
    TRACK_KEYS += [_list[:-1] + "Count", _list]
OBJECT_KEYS = ["Name", "VertexCount", "Vertices", "FaceCount", "Faces", "Rotation", "Translation", "Visible",
               "TrackIndex"]
VERTEX_KEYS = ["X", "Y", "Z", "U", "V"]
FACE_KEYS = ["A", "B", "C", "EdgeAB", "EdgeBC", "EdgeCA", "WrapU", "WrapV", "MaterialName", "MaterialIndex"]
CAMERA_KEYS = ["Name", "Position", "Target", "Roll", "Fov", "PositionTrack", "TargetTrack"]
MATERIAL_KEYS = ["Name", "AmbientColor", "TextureFile", "TextureAmount"]
NON_FINITE_REALS = ("NaN", "Infinity", "-Infinity")
NO_TRACK = 65535


def single_bits(value):
    """The bit pattern of the single that a JSON real stands for."""
    if isinstance(value, str):
        return {"NaN": None, "Infinity": 0x7F800000, "-Infinity": 0xFF800000}[value]
    return struct.unpack("<I", struct.pack("<f", value))[0]


class Bits:
    """An expected real given by its single-precision bit pattern."""

    def __init__(self, bits):
        self.bits = bits

    def expected_text(self):
        exponent, fraction = (self.bits >> 23) & 0xFF, self.bits & 0x7FFFFF
        if exponent == 0xFF:
            return "NaN" if fraction else ("Infinity" if self.bits < 0x80000000 else "-Infinity")
        return None


def latin1(data):
    return data.decode("latin-1")


# --- Reading a document --------------------------------------------------


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key in %r" % keys)
    return dict(pairs)


def refuse_constant(name):
    raise ValueError("bare %s is not JSON" % name)


def parse_document(stdout):
    """Strict JSON: ASCII only, no bare NaN/Infinity, no duplicate keys."""
    text = stdout.decode("ascii")
    return json.loads(text, object_pairs_hook=no_duplicates, parse_constant=refuse_constant)


class ShapeError(AssertionError):
    pass


def check_keys(value, keys, where):
    if not isinstance(value, dict) or list(value) != keys:
        raise ShapeError("%s: keys %r, expected %r" % (where, list(value) if isinstance(value, dict) else value, keys))


def check_u16(value, where):
    if type(value) is not int or not 0 <= value <= 65535:
        raise ShapeError("%s: %r is not a 16-bit count" % (where, value))


def check_real(value, where):
    ok = type(value) in (int, float) or value in NON_FINITE_REALS
    if not ok:
        raise ShapeError("%s: %r is not a real" % (where, value))


def check_bool(value, where):
    if type(value) is not bool:
        raise ShapeError("%s: %r is not a boolean" % (where, value))


def check_name(value, where, capacity):
    if not isinstance(value, str) or len(value) > capacity or any(ord(c) > 255 or c == "\0" for c in value):
        raise ShapeError("%s: %r is not a stored name" % (where, value))


def check_xyz(value, where):
    check_keys(value, XYZ, where)
    for k in XYZ:
        check_real(value[k], where + "." + k)


def check_list(doc, count_key, list_key, where):
    items = doc[list_key]
    check_u16(doc[count_key], where + count_key)
    if not isinstance(items, list) or len(items) != doc[count_key]:
        raise ShapeError("%s%s: %d entries for %s %r" % (where, list_key, len(items), count_key, doc[count_key]))
    return items


def check_object(obj, where):
    check_keys(obj, OBJECT_KEYS, where)
    check_name(obj["Name"], where + ".Name", 32)
    for i, v in enumerate(check_list(obj, "VertexCount", "Vertices", where + ".")):
        check_keys(v, VERTEX_KEYS, "%s.Vertices[%d]" % (where, i))
        for k in VERTEX_KEYS:
            check_real(v[k], "%s.Vertices[%d].%s" % (where, i, k))
    for i, f in enumerate(check_list(obj, "FaceCount", "Faces", where + ".")):
        at = "%s.Faces[%d]" % (where, i)
        check_keys(f, FACE_KEYS, at)
        for k in ("A", "B", "C", "MaterialIndex"):
            check_u16(f[k], at + "." + k)
        for k in ("EdgeAB", "EdgeBC", "EdgeCA", "WrapU", "WrapV"):
            check_bool(f[k], at + "." + k)
        check_name(f["MaterialName"], at + ".MaterialName", 32)
    rotation = obj["Rotation"]
    if not (isinstance(rotation, list) and len(rotation) == 3 and all(isinstance(r, list) and len(r) == 3
                                                                       for r in rotation)):
        raise ShapeError(where + ".Rotation: %r is not 3 rows of 3" % (rotation,))
    for row in rotation:
        for value in row:
            check_real(value, where + ".Rotation")
    check_xyz(obj["Translation"], where + ".Translation")
    check_bool(obj["Visible"], where + ".Visible")
    check_u16(obj["TrackIndex"], where + ".TrackIndex")


def check_track(track, where):
    check_keys(track, TRACK_KEYS, where)
    for k in ("TrackNumber", "Parent", "TrackType"):
        check_u16(track[k], where + "." + k)
    check_name(track["Name"], where + ".Name", 32)
    check_xyz(track["Pivot"], where + ".Pivot")
    for list_key, fields in KEY_FIELDS.items():
        for i, key in enumerate(check_list(track, list_key[:-1] + "Count", list_key, where + ".")):
            at = "%s.%s[%d]" % (where, list_key, i)
            check_keys(key, fields, at)
            check_u16(key["Frame"], at + ".Frame")
            for field in fields[1:-1]:
                if field == "ObjectName":
                    check_name(key[field], at + "." + field, 32)
                else:
                    check_real(key[field], at + "." + field)
            check_keys(key["Spline"], SPLINE_KEYS, at + ".Spline")
            check_u16(key["Spline"]["Flags"], at + ".Spline.Flags")
            for field in SPLINE_KEYS[1:]:
                check_real(key["Spline"][field], at + ".Spline." + field)


def check_shape(doc):
    """Every key in its place and order, every count equal to its list's length."""
    check_keys(doc, TOP_KEYS, "document")
    if not isinstance(doc["Source"], str) or not isinstance(doc["Loader"], str):
        raise ShapeError("Source, Loader: %r, %r" % (doc["Source"], doc["Loader"]))
    check_keys(doc["error"], ["code", "message"], "error")
    if type(doc["error"]["code"]) is not int or not isinstance(doc["error"]["message"], str):
        raise ShapeError("error: %r" % doc["error"])
    if type(doc["MemoryUsed"]) is not int or doc["MemoryUsed"] < 0:
        raise ShapeError("MemoryUsed: %r" % doc["MemoryUsed"])
    for k in ("FrameCount", "StartFrame", "EndFrame"):
        check_u16(doc[k], k)
    for i, obj in enumerate(check_list(doc, "ObjectCount", "Objects", "")):
        check_object(obj, "Objects[%d]" % i)
    for i, camera in enumerate(check_list(doc, "CameraCount", "Cameras", "")):
        at = "Cameras[%d]" % i
        check_keys(camera, CAMERA_KEYS, at)
        check_name(camera["Name"], at + ".Name", 32)
        check_xyz(camera["Position"], at + ".Position")
        check_xyz(camera["Target"], at + ".Target")
        check_real(camera["Roll"], at + ".Roll")
        check_real(camera["Fov"], at + ".Fov")
        check_u16(camera["PositionTrack"], at + ".PositionTrack")
        check_u16(camera["TargetTrack"], at + ".TargetTrack")
    for i, light in enumerate(check_list(doc, "LightCount", "Lights", "")):
        check_keys(light, ["Name"], "Lights[%d]" % i)
        check_name(light["Name"], "Lights[%d].Name" % i, 32)
    for i, material in enumerate(check_list(doc, "MaterialCount", "Materials", "")):
        at = "Materials[%d]" % i
        check_keys(material, MATERIAL_KEYS, at)
        check_name(material["Name"], at + ".Name", 32)
        color = material["AmbientColor"]
        if not (isinstance(color, list) and len(color) == 4 and all(type(c) is int and 0 <= c <= 255 for c in color)):
            raise ShapeError(at + ".AmbientColor: %r" % (color,))
        check_name(material["TextureFile"], at + ".TextureFile", 12)
        check_u16(material["TextureAmount"], at + ".TextureAmount")
    for i, track in enumerate(check_list(doc, "TrackCount", "Tracks", "")):
        check_track(track, "Tracks[%d]" % i)


# --- Running the tool ----------------------------------------------------


def run_tool(*args, cwd=None, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL):
    result = subprocess.run([TOOL, *args], cwd=cwd or FILES, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                            timeout=120)
    return result.returncode, result.stdout, result.stderr


def failure_line(name, code, reason=None):
    """What the tool says on stderr when the load of `name` ends with `code`."""
    shown = "standard input" if name == "-" else name or "(empty file name)"
    line = "meshpeek-json: %s: %s" % (shown, MESSAGES[code])
    if reason is not None:
        line += " (%s)" % os.strerror(reason)
    return os.fsencode(line) + b"\n"


def input_path(name):
    return os.path.join(FILES, name)


def write_input(name, data):
    path = input_path(name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def mismatches(actual, expected, path="document"):
    """Where `actual` differs from `expected`; dicts in `expected` name only
    the fields to compare, lists must match in length."""
    if isinstance(expected, Bits):
        text = expected.expected_text()
        if text is not None:
            return [] if actual == text else ["%s: %r, expected %s" % (path, actual, text)]
        if type(actual) not in (int, float) or single_bits(actual) != expected.bits:
            return ["%s: %r, expected the single with bits %08X" % (path, actual, expected.bits)]
        return []
    if isinstance(expected, bool) or isinstance(expected, str):
        return [] if type(actual) is type(expected) and actual == expected else [
            "%s: %r, expected %r" % (path, actual, expected)]
    if isinstance(expected, (int, float)):
        if type(actual) not in (int, float) or single_bits(actual) != single_bits(expected):
            return ["%s: %r, expected %r" % (path, actual, expected)]
        return []
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return ["%s: %r, expected an object" % (path, actual)]
        found = []
        for key, value in expected.items():
            if key not in actual:
                found.append("%s: no %s" % (path, key))
            else:
                found += mismatches(actual[key], value, "%s.%s" % (path, key))
        return found
    if isinstance(expected, list):
        if not isinstance(actual, list) or len(actual) != len(expected):
            return ["%s: %r, expected %d entries" % (path, actual, len(expected))]
        found = []
        for i, (a, e) in enumerate(zip(actual, expected)):
            found += mismatches(a, e, "%s[%d]" % (path, i))
        return found
    raise TypeError("cannot compare with %r" % (expected,))


def spline(flags=0, tension=0, continuity=0, bias=0, ease_to=0, ease_from=0):
    return {"Flags": flags, "Tension": tension, "Continuity": continuity, "Bias": bias, "EaseTo": ease_to,
            "EaseFrom": ease_from}


def xyz(x, y, z):
    return {"X": x, "Y": y, "Z": z}


def face(a, b, c, ab, bc, ca, material_name, material_index, wrap_u=False, wrap_v=False):
    return {"A": a, "B": b, "C": c, "EdgeAB": ab, "EdgeBC": bc, "EdgeCA": ca, "WrapU": wrap_u, "WrapV": wrap_v,
            "MaterialName": material_name, "MaterialIndex": material_index}


def no_keys():
    return {list_key[:-1] + "Count": 0 for list_key in KEY_FIELDS} | {list_key: [] for list_key in KEY_FIELDS}


ZERO_ROTATION = [[0, 0, 0], [0, 0, 0], [0, 0, 0]]
IDENTITY = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
OK = {"code": 0, "message": ""}


class DocumentTest(unittest.TestCase):
    def load(self, path, *options, expected_exit=0, reason=None, stdin=subprocess.DEVNULL):
        """Runs the tool on `path`; the document, checked for strict JSON and its shape, for its
        source, and for the line on stderr that tells why a load failed (with the system's `reason`)."""
        code, stdout, stderr = run_tool(*options, path, stdin=stdin)
        self.assertEqual(code, expected_exit, "exit status for %s; stderr: %r" % (path, stderr))
        try:
            doc = parse_document(stdout)
            check_shape(doc)
        except (ValueError, ShapeError) as error:
            self.fail("%s: %s" % (path, error))
        self.assertEqual(doc["Source"], latin1(os.fsencode(path)))
        expected_stderr = b"" if code == 0 else failure_line(path, doc["error"]["code"], reason)
        self.assertEqual(stderr, expected_stderr, path)
        return doc

    def assertMatches(self, actual, expected):
        found = mismatches(actual, expected)
        self.assertFalse(found, "\n".join(found))


class WellFormedFiles(DocumentTest):
    def test_box_mesh_gives_exchanged_vertices_mapping_face_flags_matrix_and_visibility(self):
        path = input_path("box_mesh.3ds")
        self.assertEqual(os.path.getsize(path), 195)
        self.assertMatches(self.load(path), {
            "error": OK, "MemoryUsed": 60 + 202 + 3 * 20 + 48 + 4, "ObjectCount": 1,
            "Objects": [{
                "Name": "Box", "VertexCount": 3,
                "Vertices": [{"X": 0, "Y": 0, "Z": 0, "U": 0.25, "V": 0.75},
                             {"X": 1, "Y": 3, "Z": 2, "U": 1, "V": 0},
                             {"X": -1.5, "Y": 4, "Z": 0, "U": 0.5, "V": 1}],
                "FaceCount": 1,
                # A file with no materials: the face keeps its name and links to 0.
                "Faces": [face(0, 1, 2, True, True, False, "Red", 0)],
                "Rotation": [[1, 0, 0], [0, 0, -1], [0, 1, 0]],
                "Translation": xyz(10, 30, 20), "Visible": True, "TrackIndex": 0}],
            "CameraCount": 0, "Cameras": [], "LightCount": 0, "Lights": [], "MaterialCount": 0, "Materials": [],
            "FrameCount": 0, "TrackCount": 0, "Tracks": []})

    def test_camera_and_light_give_exchanged_positions_and_no_tracks(self):
        path = input_path("camera_and_light.3ds")
        self.assertEqual(os.path.getsize(path), 129)
        self.assertMatches(self.load(path), {
            "error": OK, "MemoryUsed": 60 + 74 + 38 + 4 + 4, "ObjectCount": 0, "Objects": [],
            "CameraCount": 1,
            "Cameras": [{"Name": "Camera01", "Position": xyz(0, 50, -100), "Target": xyz(0, 0, 0), "Roll": 0,
                         "Fov": 50, "PositionTrack": NO_TRACK, "TargetTrack": NO_TRACK}],
            "LightCount": 1, "Lights": [{"Name": "Light01"}], "TrackCount": 0, "Tracks": []})

    def test_keyframer_node_gives_frame_range_and_track_fields(self):
        path = input_path("keyframer_node.3ds")
        self.assertEqual(os.path.getsize(path), 76)
        self.assertMatches(self.load(path), {
            "error": OK, "MemoryUsed": 60 + 94 + 4, "FrameCount": 100, "StartFrame": 0, "EndFrame": 100,
            "TrackCount": 1,
            "Tracks": [{"TrackNumber": 0, "Parent": 65535, "TrackType": 1, "Name": "Box01", "Pivot": xyz(1, 3, 2)}
                       | no_keys()]})

    def test_shipped_sample_gives_every_record_with_its_links(self):
        corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
        triangles = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
                     (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]
        self.assertMatches(self.load(SAMPLE), {
            "error": OK,
            "MemoryUsed": 60 + 66 + 202 + 8 * 20 + 12 * 48 + 74 + 38 + 3 * 94 + 2 * 36 + 56 + 36 + 36 + 28 + 28
                          + 4 * (1 + 1 + 1 + 1 + 3),
            "ObjectCount": 1,
            "Objects": [{
                "Name": "Box", "VertexCount": 8,
                # The mapping holds the file's first two values: U = X, V = the stored Z.
                "Vertices": [{"X": x, "Y": z, "Z": y, "U": x, "V": y} for x, y, z in corners],
                "FaceCount": 12,
                "Faces": [face(a, b, c, True, True, True, "Red", 0) for a, b, c in triangles],
                "Rotation": IDENTITY, "Translation": xyz(10, 30, 20), "Visible": True, "TrackIndex": 0}],
            "CameraCount": 1,
            "Cameras": [{"Name": "Camera01", "Position": xyz(0, 50, -100), "Target": xyz(0, 0, 0), "Roll": 0,
                         "Fov": 45, "PositionTrack": 1, "TargetTrack": 2}],
            "LightCount": 1, "Lights": [{"Name": "Light01"}],
            "MaterialCount": 1,
            "Materials": [{"Name": "Red", "AmbientColor": [255, 0, 0, 0], "TextureFile": "RED.BMP",
                           "TextureAmount": 100}],
            "FrameCount": 30, "StartFrame": 0, "EndFrame": 30,
            "TrackCount": 3,
            "Tracks": [
                no_keys() | {
                    "TrackNumber": 0, "Parent": 65535, "TrackType": 1, "Name": "Box", "Pivot": xyz(0.5, 0.5, 0.5),
                    "PositionKeyCount": 2,
                    "PositionKeys": [{"Frame": 0, "X": 0, "Y": 0, "Z": 0, "Spline": spline()},
                                     {"Frame": 30, "X": 10, "Y": 0, "Z": 0, "Spline": spline(1, tension=0.5)}],
                    "RotationKeyCount": 1,
                    "RotationKeys": [{"Frame": 30, "Angle": Bits(0x3FC90FDB), "AxisX": 0, "AxisY": 1, "AxisZ": 0,
                                      "Spline": spline()}],
                    "ScaleKeyCount": 1, "ScaleKeys": [{"Frame": 0, "X": 1, "Y": 1, "Z": 1, "Spline": spline()}]},
                no_keys() | {
                    "TrackNumber": 1, "Parent": 65535, "TrackType": 2, "Name": "Camera01", "Pivot": xyz(0, 0, 0),
                    "PositionKeyCount": 1,
                    "PositionKeys": [{"Frame": 0, "X": 0, "Y": 50, "Z": -100, "Spline": spline()}],
                    "FovKeyCount": 1, "FovKeys": [{"Frame": 0, "Fov": 45, "Spline": spline()}],
                    "RollKeyCount": 1, "RollKeys": [{"Frame": 0, "Roll": 0, "Spline": spline()}]},
                no_keys() | {"TrackNumber": 2, "Parent": 65535, "TrackType": 4, "Name": "Camera01"}]})

    def test_links_name_the_last_match_and_cameras_without_a_track_say_none(self):
        doc = self.load(input_path("links.3ds"))
        camera_values = {"Position": xyz(1, 3, 2), "Target": xyz(4, 6, 5), "Roll": 7, "Fov": 8}
        self.assertMatches(doc, {
            "error": OK,
            "MemoryUsed": 60 + 3 * 66 + 2 * 202 + 3 * 20 + 4 * 48 + 2 * 74 + 38 + 6 * 94 + 4 * (2 + 2 + 1 + 3 + 6),
            "Materials": [{"Name": "Red"}, {"Name": "Blue"}, {"Name": "Red"}],
            "Objects": [
                {"Name": "Box", "TrackIndex": 2,
                 "Faces": [face(0, 1, 2, False, False, False, "Blue", 1), face(0, 1, 2, False, False, False, "Red", 2),
                           face(0, 1, 2, False, False, False, "", 0), face(0, 1, 2, False, False, False, "red", 0)],
                 "Rotation": ZERO_ROTATION, "Translation": xyz(0, 0, 0), "Visible": False},
                {"Name": "Lonely", "TrackIndex": 0, "VertexCount": 0, "Vertices": [], "FaceCount": 0, "Faces": []}],
            "Cameras": [{"Name": "Cam01", "PositionTrack": 3, "TargetTrack": NO_TRACK} | camera_values,
                        {"Name": "Cam02", "PositionTrack": NO_TRACK, "TargetTrack": 4} | camera_values],
            "Lights": [{"Name": "Lamp"}],
            "Tracks": [{"TrackNumber": n, "TrackType": t, "Name": name, "Parent": 65535}
                       for n, (t, name) in enumerate([(1, "Other"), (1, "Box"), (1, "Box"), (2, "Cam01"),
                                                      (4, "Cam02"), (8, "Cam01")])]})

    def test_keys_give_low_frame_bits_their_values_and_the_announced_spline_values(self):
        self.assertMatches(self.load(input_path("splines.3ds")), {
            "error": OK, "MemoryUsed": 60 + 2 * 94 + 2 * 36 + 56 + 36 + 2 * 58 + 28 + 28 + 4 * 2,
            "FrameCount": 100, "StartFrame": 100, "EndFrame": 0,
            "Tracks": [
                no_keys() | {
                    "Name": "Box", "TrackType": 1,
                    "PositionKeyCount": 2,
                    "PositionKeys": [
                        {"Frame": 1, "X": 1, "Y": 3, "Z": 2, "Spline": spline(31, 0.25, -0.5, 0.75, 1, 2)},
                        # Bit 5 announces a value that is read but not kept.
                        {"Frame": 7, "X": 4, "Y": 6, "Z": 5, "Spline": spline(33, tension=0.5)}],
                    "RotationKeyCount": 1,
                    "RotationKeys": [{"Frame": 10, "Angle": Bits(0x40490FDB), "AxisX": 0, "AxisY": 0, "AxisZ": 1,
                                      "Spline": spline(2, continuity=0.125)}],
                    "ScaleKeyCount": 1,
                    "ScaleKeys": [{"Frame": 20, "X": 2, "Y": 4, "Z": 3, "Spline": spline(4, bias=-1)}],
                    "MorphKeyCount": 2,
                    "MorphKeys": [{"Frame": 3, "ObjectName": "Sphere", "Spline": spline(8, ease_to=0.5)},
                                  {"Frame": 4, "ObjectName": "Cone", "Spline": spline(16, ease_from=0.25)}]},
                no_keys() | {
                    "Name": "Cam", "TrackType": 2, "Parent": 0,
                    "FovKeyCount": 1, "FovKeys": [{"Frame": 0, "Fov": 60, "Spline": spline()}],
                    "RollKeyCount": 1, "RollKeys": [{"Frame": 5, "Roll": -0.5, "Spline": spline(1, tension=1)}]}]})


# The bit patterns that make_json_test_files stores in reals.3ds as U, V pairs.
REAL_BITS = [
    0x7FC00000, 0xFFC00000, 0x7F800001, 0x7F800000, 0xFF800000, 0x80000000, 0x00000000, 0x00000001,
    0x007FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x3DCCCCCD, 0x3FC90FDB, 0x3EAAAAAB, 0x4B800001,
    0xC2C80000, 0x3F800000, 0x5F000000, 0x2EDBE6FF,
]


class HostileFiles(DocumentTest):
    def test_names_with_every_byte_value_read_back_byte_for_byte(self):
        code, stdout, _ = run_tool(input_path("names.3ds"))
        self.assertEqual(code, 0)
        self.assertIn(b'"\\"\\\\\\u007f\\u00ff\\u0001\\u000a"', stdout)  # quote, backslash, DEL, 0xFF, 1, LF
        quoted = latin1(b'"\\\x7f\xff\x01\n')
        runs = [latin1(bytes(range(first, min(first + 32, 256)))) for first in range(1, 256, 32)]
        self.assertEqual("".join(runs), latin1(bytes(range(1, 256))))
        self.assertMatches(self.load(input_path("names.3ds")), {
            "error": OK,
            "Materials": [{"Name": quoted, "TextureFile": latin1(b'\xe9\xe8"\\.BMP')}],
            "Objects": [{"Name": run} for run in runs] + [{"Name": "F", "Faces": [{"MaterialName": quoted,
                                                                                 "MaterialIndex": 0}]}],
            "Tracks": [{"Name": latin1(b'\t\x7f"\\'), "MorphKeys": [{"ObjectName": latin1(b"\x80\x9f\xa0")}]}]})

    def test_nan_infinities_signed_zeros_and_extremes_read_back_to_the_same_single(self):
        doc = self.load(input_path("reals.3ds"))
        pairs = zip(REAL_BITS[0::2], REAL_BITS[1::2])
        self.assertMatches(doc, {
            "error": OK,
            "Objects": [{"Vertices": [{"X": 0, "Y": 0, "Z": 0, "U": Bits(u), "V": Bits(v)} for u, v in pairs]}],
            "Cameras": [{"Roll": "-Infinity", "Fov": "NaN"}]})
        zero = doc["Objects"][0]["Vertices"][2]["V"]
        self.assertEqual((type(zero), str(zero)), (float, "-0.0"))

    def test_every_cut_of_the_sample_gives_the_scene_decoded_so_far(self):
        with open(SAMPLE, "rb") as f:
            sample = f.read()
        # The box's vertex list: its header (id, length 104) and count 8.
        vertex_list = sample.index(b"\x10\x41" + struct.pack("<IH", 104, 8))
        for length in range(len(sample)):
            try:
                self.check_cut(sample[:length], vertex_list, len(sample))
            except AssertionError as error:
                self.fail("the sample cut to %d bytes: %s" % (length, error))

    def check_cut(self, cut, vertex_list, full_length):
        length = len(cut)
        first_vertex = vertex_list + 8
        # One byte is no header and is ignored; 0 and 2-5 bytes are no main
        # chunk; every longer cut ends inside the main chunk.
        code = 0 if length == 1 else 5 if length < 6 else 6
        doc = self.load(write_input("cut.3ds", cut), expected_exit=0 if code == 0 else 1)
        self.assertEqual(doc["error"]["code"], code)
        if code != 6:
            self.assertMatches(doc, {"MemoryUsed": 60, "ObjectCount": 0, "CameraCount": 0, "LightCount": 0,
                                     "MaterialCount": 0, "TrackCount": 0, "FrameCount": 0})
            return
        self.assertEqual(doc["error"]["message"], "Fatal error in .3DS file!")
        if length >= vertex_list:
            self.assertEqual(doc["ObjectCount"], 1)
            self.assertEqual(doc["Objects"][0]["VertexCount"], min(8, max(0, (length - first_vertex) // 12)))
        if length == full_length - 1:
            self.assertEqual((doc["CameraCount"], doc["LightCount"], doc["MaterialCount"], doc["TrackCount"]),
                             (1, 1, 1, 3))

    def test_files_that_are_not_3ds_give_code_5_and_the_empty_scene(self):
        for name, data in [("text.3ds", b"This is a plain text file, not a scene.\n"), ("empty.3ds", b"")]:
            with self.subTest(name=name):
                doc = self.load(write_input(name, data), expected_exit=1)
                self.assertMatches(doc, {
                    "error": {"code": 5, "message": "Not a 3DS file or corrupted file!"}, "MemoryUsed": 60,
                    "ObjectCount": 0, "Objects": [], "TrackCount": 0, "Tracks": []})

    def test_files_that_cannot_be_read_give_their_code_and_no_scene(self):
        no_scene = {"MemoryUsed": 0, "ObjectCount": 0, "Objects": [], "CameraCount": 0, "Cameras": [],
                    "LightCount": 0, "Lights": [], "MaterialCount": 0, "Materials": [], "FrameCount": 0,
                    "StartFrame": 0, "EndFrame": 0, "TrackCount": 0, "Tracks": []}
        # (A folder is no longer opened as a file: it is searched, see
        # test_a_folder_without_3ds_files_is_named_with_exit_1.)
        cases = [(input_path("missing.3ds"), 2, "Can't open .3DS file!", errno.ENOENT),
                 ("", 1, "Filename is empty!", None)]
        if os.geteuid() != 0:  # root reads any file
            unreadable = write_input("unreadable.3ds", b"MM")
            os.chmod(unreadable, 0)
            cases.append((unreadable, 2, "Can't open .3DS file!", errno.EACCES))
        for path, code, message, reason in cases:
            with self.subTest(path=path):
                doc = self.load(path, expected_exit=1, reason=reason)
                self.assertMatches(doc, {"error": {"code": code, "message": message}} | no_scene)


class CommandLine(DocumentTest):
    def test_usage_errors_exit_2_with_their_cause_and_the_usage_on_stderr_only(self):
        box = input_path("box_mesh.3ds")
        log_once = "--log takes one FILE only (every load would write 3dsload.log)"
        cases = [([], "no FILE given"), (["--log"], "no FILE given"),
                 (["--log", box, box], log_once), (["--bogus", box], "unknown option '--bogus' (see meshpeek-json --help)"),
                 (["-x", box], "unknown option '-x' (see meshpeek-json --help)"), (["--log", "--", box, "-"], log_once),
                 (["--jobs", "0", box, box], "bad value for --jobs"),
                 (["--jobs", box], "bad value for --jobs"),
                 (["--frame", "soon", box], "bad value for --frame"),
                 ([box, "--jobs"], "option '--jobs' needs a value (see meshpeek-json --help)")]
        for args, cause in cases:
            with self.subTest(args=args):
                code, stdout, stderr = run_tool(*args)
                self.assertEqual((code, stdout, stderr), (2, b"", os.fsencode("meshpeek-json: " + cause + "\n") + USAGE))

    def test_help_prints_the_usage_on_stdout(self):
        self.assertEqual(run_tool("--help"), (0, USAGE, b""))

    def test_version_prints_the_project_version_and_the_document_names_the_loader_version_of_the_log(self):
        self.assertEqual(run_tool("--version"), (0, b"meshpeek-json " + VERSION.encode() + b"\n", b""))
        with tempfile.TemporaryDirectory() as folder:
            code, stdout, _ = run_tool("--log", input_path("box_mesh.3ds"), cwd=folder)
            with open(os.path.join(folder, "3dsload.log"), "rb") as log:
                header = log.read().split(b"\r\n")
        self.assertIn(b" \xfe Loader version : " + VERSION.encode(), header)
        self.assertEqual((code, parse_document(stdout)["Loader"]), (0, VERSION))

    def test_a_dash_reads_the_file_from_standard_input(self):
        with open(input_path("links.3ds"), "rb") as f:
            by_name = parse_document(run_tool(input_path("links.3ds"))[1])
            from_stdin = self.load("-", stdin=f)
        self.assertEqual(from_stdin, by_name | {"Source": "-"})
        with open(write_input("empty.3ds", b""), "rb") as f:
            doc = self.load("-", stdin=f, expected_exit=1)
        self.assertEqual(doc["error"]["code"], 5)

    def test_a_dash_reads_standard_input_from_a_pipe_too(self):
        with open(input_path("links.3ds"), "rb") as f:
            data = f.read()
        result = subprocess.run([TOOL, "-"], cwd=FILES, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=120)
        by_name = parse_document(run_tool(input_path("links.3ds"))[1])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(parse_document(result.stdout), by_name | {"Source": "-"})

    def test_several_files_give_one_compact_document_per_line_in_their_order(self):
        names = sorted(n for n in os.listdir(FILES) if n.endswith(".3ds"))[:12]
        paths = [input_path(n) for n in names] + [input_path("missing.3ds")]
        for jobs in ["1", "3", "16"]:
            with self.subTest(jobs=jobs):
                code, stdout, stderr = run_tool("--jobs", jobs, *paths)
                lines = stdout.split(b"\n")
                self.assertEqual(lines[-1], b"")  # every document ends its line
                self.assertEqual(len(lines) - 1, len(paths))
                for path, line in zip(paths, lines):
                    alone = run_tool("--compact", path)[1]
                    self.assertEqual(line + b"\n", alone, path)
                    self.assertEqual(json.loads(line), parse_document(run_tool(path)[1]))
                self.assertEqual(code, 1)  # the missing file failed
                self.assertIn(failure_line(input_path("missing.3ds"), 2, errno.ENOENT), stderr)

    def test_a_file_named_like_an_option_is_read_after_a_double_dash(self):
        shutil.copy(input_path("box_mesh.3ds"), input_path("--log"))
        doc = self.load("--log", "--")
        self.assertEqual(doc["Objects"][0]["Name"], "Box")

    def test_the_log_is_written_only_with_the_log_option_and_changes_nothing_else(self):
        with tempfile.TemporaryDirectory() as folder:
            sample = input_path("links.3ds")
            code, quiet, _ = run_tool(sample, cwd=folder)
            self.assertEqual((code, os.listdir(folder)), (0, []))
            code, logged, _ = run_tool("--log", sample, cwd=folder)
            self.assertEqual((code, os.listdir(folder)), (0, ["3dsload.log"]))
            self.assertEqual(quiet, logged)
            with open(os.path.join(folder, "3dsload.log"), "rb") as log:
                self.assertIn(b"Object block chunk ID $4000", log.read())

    def test_output_that_cannot_be_written_exits_3(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "wb") as full:
            code, _, stderr = run_tool(SAMPLE, stdout=full)
        self.assertEqual((code, stderr), (3, output_failure(errno.ENOSPC)))

    def test_a_folder_without_3ds_files_is_named_with_exit_1(self):
        with tempfile.TemporaryDirectory() as folder:
            code, stdout, stderr = run_tool(folder)
        self.assertEqual((code, stdout), (1, b""))
        self.assertEqual(stderr, os.fsencode("meshpeek-json: %s: no .3ds files in this folder\n" % folder))

    def test_a_reader_that_has_gone_away_ends_quietly_not_by_sigpipe(self):
        # The child starts with SIGPIPE at its default (subprocess restores it), so
        # only the tool's own handling keeps it alive; the exit status is the
        # loads' (a failed load still says why).
        read_end, write_end = os.pipe()
        os.close(read_end)
        missing = input_path("missing.3ds")
        failed = os.fsencode("meshpeek-json: %s: Can't open .3DS file! (No such file or directory)\n" % missing)
        try:
            for args, status, said in [(["--version"], 0, b""), (["--help"], 0, b""), ([SAMPLE], 0, b""),
                                       ([SAMPLE, SAMPLE], 0, b""), ([missing], 1, failed)]:
                with self.subTest(args=args):
                    code, _, stderr = run_tool(*args, stdout=write_end)
                    self.assertEqual((code, stderr), (status, said))
        finally:
            os.close(write_end)

    def test_a_reader_that_stops_early_ends_it_quietly_after_what_it_read(self):
        # Megabytes of document: the writes outlast `head`, whatever it buffers.
        tool = subprocess.Popen([TOOL, input_path("big_mesh.3ds")], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        head = subprocess.run(["head", "-c", "10"], stdin=tool.stdout, stdout=subprocess.PIPE, timeout=120)
        tool.stdout.close()
        stderr = tool.stderr.read()
        tool.stderr.close()
        self.assertEqual((tool.wait(timeout=120), stderr), (0, b""))
        self.assertEqual(head.stdout, b'{\n  "Sourc')


def output_failure(reason):
    return os.fsencode("meshpeek-json: cannot write standard output: %s\n" % os.strerror(reason))


def main():
    global TOOL, MAKE_FILES, SAMPLE, VERSION, FILES
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--make-files", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--version", required=True, help="the project's version")
    args, rest = parser.parse_known_args()
    VERSION = args.version
    TOOL, MAKE_FILES, SAMPLE = (os.path.abspath(p) for p in (args.tool, args.make_files, args.sample))
    with tempfile.TemporaryDirectory(prefix="json_test.") as folder:
        FILES = folder
        subprocess.run([MAKE_FILES, FILES], check=True)
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
