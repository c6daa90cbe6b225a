#!/usr/bin/env python3
"""meshpeek-info on built files whose contents the test knows by construction
(tests/support/pose_files.py's chunk writer): counts, maps found and missing,
the box and size, the up-axis hint, warnings with their chunk, --json as one
document, folders searched for .3ds in any letter case, a missing file named
with its reason, and `| head` ending quietly.

  info_test.py --tool meshpeek-info --samples DIR
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pose_files import chunk, cstr, mesh_object  # noqa: E402
from checks import FAILURES, check, checks_status, run_tool  # noqa: E402  (the tests' counted checks)

IDENTITY = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def material(name, map_file):
    return chunk(0xAFFF, b"", chunk(0xA000, cstr(name)), chunk(0xA200, b"", chunk(0xA300, cstr(map_file))))


def tall_file():
    """Two meshes (3 + 4 vertices, 1 + 2 faces, one stray vertex at 1e35 no face uses), two materials whose
    maps are FOUND.PNG (beside it) and GONE.PNG (not), a camera: the faces' box is x 0..2, y 0..10, z 0..1."""
    a = mesh_object("A", [(0, 0, 0), (2, 0, 0), (0, 10, 1)], [(0, 1, 2)], IDENTITY)
    b = mesh_object("B", [(0, 0, 0), (1, 0, 0), (1, 1, 0), (1e35, 1e35, 1e35)], [(0, 1, 2), (0, 2, 1)], IDENTITY)
    camera = chunk(0x4000, cstr("Cam"), chunk(0x4700, struct.pack("<8f", 0, -10, 0, 0, 0, 0, 0, 35)))
    editor = chunk(0x3D3D, b"", chunk(0x0100, struct.pack("<f", 2.5)), material("M1", "FOUND.PNG"),
                   material("M2", "GONE.PNG"), a, b, camera)
    return chunk(0x4D4D, b"", editor)


def run(tool, *args):
    return run_tool(tool, *args, text=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="meshpeek-info-") as work:
        path = os.path.join(work, "tall.3ds")
        data = tall_file()
        open(path, "wb").write(data)
        open(os.path.join(work, "FOUND.PNG"), "wb").write(b"\x89PNG")
        result = run(args.tool, "--json", path)
        check(result.returncode == 0, "--json: exit %d: %s" % (result.returncode, result.stderr))
        info = json.loads(result.stdout)["files"][0]
        counts = info["counts"]
        expected = {"objects": 2, "vertices": 7, "faces": 3, "materials": 2, "mapsFound": 1, "mapsMissing": 1,
                    "cameras": 1, "lights": 0}
        for key, value in expected.items():
            check(counts[key] == value, "counts.%s: %s, expected %s" % (key, counts[key], value))
        check(info["missingMaps"] == ["GONE.PNG"], "missing maps: %s" % info["missingMaps"])
        check(info["box"]["min"] == [0, 0, 0] and info["box"]["max"] == [2, 10, 1],
              "box (faces' vertices only): %s" % info["box"])
        check(info["box"]["size"] == [2, 10, 1], "size: %s" % info["box"]["size"])
        check(info["upHint"] is not None and "--up y" in info["upHint"], "the up hint: %s" % info["upHint"])
        check(abs(info["masterScale"] - 2.5) < 1e-6, "master scale: %s" % info["masterScale"])
        check(info["loadMs"] >= 0, "load time")

        text = run(args.tool, path).stdout
        for line in ("objects 2, vertices 7, faces 3, materials 2, maps 2 (1 found, 1 missing)", "missing map: GONE.PNG",
                     "size: x 2, y 10, z 1", "up axis hint:", "master scale: 2.5", "load time:"):
            check(line in text, "the text has %r:\n%s" % (line, text))

        # Cut short: a warning with its chunk's offset and path, exit 0 (loaded as far as whole).
        cut = os.path.join(work, "cut.3DS")
        open(cut, "wb").write(data[:len(data) - 7])
        result = run(args.tool, "--json", cut)
        info = json.loads(result.stdout)["files"][0]
        check(result.returncode == 0 and info["error"] == 6, "a damaged file: exit %d, error %s" %
              (result.returncode, info["error"]))
        check(info["warnings"] and info["warnings"][0]["path"].startswith("4D4D"),
              "its warnings name their chunk: %s" % info["warnings"])

        # A folder: both files, whatever the letter case of .3ds; a missing file: named, with the reason, exit 1.
        result = run(args.tool, "--json", work, os.path.join(work, "none.3ds"))
        names = [os.path.basename(f["path"]) for f in json.loads(result.stdout)["files"]]
        check(names == ["cut.3DS", "tall.3ds", "none.3ds"], "the folder's files, then the missing one: %s" % names)
        check(result.returncode == 1 and "none.3ds" in result.stderr, "a missing file: exit %d, %s" %
              (result.returncode, result.stderr))

        # Standard input, and | head: the reader going away ends the output quietly.
        result = subprocess.run([args.tool, "-"], input=data, capture_output=True)
        check(result.returncode == 0 and b"objects 2" in result.stdout, "- reads standard input")
        samples = [os.path.join(args.samples, n) for n in sorted(os.listdir(args.samples)) if n.endswith(".3ds")]
        pipe = subprocess.run("'%s' %s | head -n 1" % (args.tool, " ".join(["'%s'" % s for s in samples] * 200)),
                              shell=True, capture_output=True, text=True)
        check(pipe.stderr == "", "| head: nothing on standard error: %r" % pipe.stderr[:200])
        check(run(args.tool).returncode == 2 and run(args.tool, "--bogus", path).returncode == 2, "usage errors: exit 2")
    return checks_status()


if __name__ == "__main__":
    sys.exit(main())
