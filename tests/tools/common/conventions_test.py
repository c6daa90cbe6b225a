#!/usr/bin/env python3
"""The command-line conventions that meshpeek-json, meshpeek-gltf,
meshpeek-render and meshpeek-info share, one table per convention over the
four programs, run as processes on files built here with struct:

- FILE "-" reads standard input and gives what the file gives;
- several files and folders (searched for .3ds in any letter case) give one
  output each, in the order of the arguments, each folder's files sorted;
- -o DIR with --jobs 4 gives the same bytes as the files one by one, named
  after the inputs (a name met before gets -2, in any letter case);
- an output extension that does not fit is a usage error naming it;
- a default output never goes into a folder the user cannot write: the
  tool fails before loading, naming the place and -o, and writes nothing;
- a reader of standard output that goes away (| head -c 10) ends the tool
  quietly: nothing on standard error, exit status 0, no signal;
- a missing file is named with the system's reason.

- -o FILE holds what -o - (standard output) gets.
- one wording in all five tools, meshpeek-convert too: the usage lines
  begin "usage: TOOL ", an unknown option, an option without its value and
  a value given to an option that takes none are named in one shape, and
  --option=value is --option value.

A tool to which a convention does not apply (meshpeek-json and
meshpeek-info have no default output file) has no row in that table.
"""
import argparse
import json
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

TOOLS = {}
# The tools that share the command line's wording: the four and meshpeek-convert.
WORDING_TOOLS = {}


def chunk(ident, payload=b"", children=()):
    body = payload + b"".join(children)
    return struct.pack("<HI", ident, 6 + len(body)) + body


def cstr(text):
    return text.encode() + b"\0"


def mesh_file(name, size):
    """One mesh NAME: a size x size grid of vertices with heights of a fixed
    pseudo-random pattern (each face its own shade, so pictures and
    documents are large and do not compress away), two faces per cell."""
    vertices = [struct.pack("<fff", i, j, ((i * 7919 + j * 104729) % 97) / 32.0) for j in range(size) for i in range(size)]
    faces = []
    for j in range(size - 1):
        for i in range(size - 1):
            a = j * size + i
            faces.append(struct.pack("<HHHH", a, a + 1, a + size + 1, 7))
            faces.append(struct.pack("<HHHH", a, a + size + 1, a + size, 7))
    mesh = chunk(0x4100, b"", [chunk(0x4110, struct.pack("<H", len(vertices)) + b"".join(vertices)),
                               chunk(0x4120, struct.pack("<H", len(faces)) + b"".join(faces))])
    return chunk(0x4D4D, b"", [chunk(0x3D3D, b"", [chunk(0x4000, cstr(name), [mesh])])])


def run(tool, *args, stdin=None, cwd=None):
    done = subprocess.run([WORDING_TOOLS[tool], *args], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          cwd=cwd, timeout=300, check=False)
    return done.returncode, done.stdout, done.stderr


def png_pixels(data):
    """The concatenated IDAT data of a PNG (the pixels, whatever the text chunks say)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    at, pixels = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            pixels += data[at + 8:at + 8 + length]
        at += 12 + length
    return pixels


def read(path):
    with open(path, "rb") as f:
        return f.read()


def without(document, *keys):
    return {k: v for k, v in document.items() if k not in keys}


def info_file(document):
    """meshpeek-info's record of a file, less what differs from run to run or by name."""
    return without(document["files"][0], "path", "loadMs")


def file_tree(folder):
    found = []
    for top, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(top, n), folder) for n in names]
    return sorted(found)


class Conventions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="conventions_test.")
        cls.small = os.path.join(cls.work, "small.3ds")
        cls.grid = os.path.join(cls.work, "grid.3ds")
        with open(cls.small, "wb") as f:
            f.write(mesh_file("Small", 4))
        with open(cls.grid, "wb") as f:
            f.write(mesh_file("Grid", 120))
        # A folder of mixed-case names, one of them deeper, and two that are no .3ds.
        cls.models = os.path.join(cls.work, "models")
        os.makedirs(os.path.join(cls.models, "sub"))
        for name, size in [("A.3DS", 3), ("b.3ds", 5), ("sub/C.3Ds", 6)]:
            with open(os.path.join(cls.models, name), "wb") as f:
                f.write(mesh_file(name[-5], size))
        for name in ["notes.txt", "d.3dsx"]:
            with open(os.path.join(cls.models, name), "wb") as f:
                f.write(b"not a model")
        # A second "small" in another letter case: its output name clashes.
        os.makedirs(os.path.join(cls.work, "other"))
        cls.clash = os.path.join(cls.work, "other", "SMALL.3DS")
        with open(cls.clash, "wb") as f:
            f.write(mesh_file("Other", 3))
        cls.inputs = [cls.small, cls.models, cls.clash]
        cls.files = [cls.small] + [os.path.join(cls.models, n) for n in ["A.3DS", "b.3ds", "sub/C.3Ds"]] + [cls.clash]
        # The outputs in -o DIR, by the rule worked out here: the stem, -2 for a stem met before.
        cls.stems = ["small", "A", "b", "C", "SMALL-2"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def fresh(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        return path

    def test_a_dash_reads_standard_input_and_gives_what_the_file_gives(self):
        with open(self.small, "rb") as f:
            data = f.read()
        single = self.fresh("single")
        os.makedirs(single)
        cases = {
            "json": (["-"], [self.small], lambda out, _: without(json.loads(out), "Source")),
            "gltf": (["-"], [self.small, "-o", os.path.join(single, "s.glb")],
                     lambda out, path: out if path is None else read(os.path.join(single, "s.glb"))),
            "render": (["-", "-o", "-"], [self.small, "-o", os.path.join(single, "s.png")],
                       lambda out, path: png_pixels(out if path is None else read(os.path.join(single, "s.png")))),
            "info": (["--json", "-"], ["--json", self.small], lambda out, _: info_file(json.loads(out))),
        }
        for tool, (piped, named, result) in cases.items():
            with self.subTest(tool=tool):
                code, out, err = run(tool, *piped, stdin=data)
                self.assertEqual(code, 0, err)
                from_pipe = result(out, None)
                code, out, err = run(tool, *named)
                self.assertEqual(code, 0, err)
                self.assertEqual(from_pipe, result(out, self.small))

    def test_several_files_and_folders_give_one_output_each_in_order(self):
        expected_sources = self.files
        cases = {
            "json": lambda: [json.loads(line)["Source"] for line in run("json", *self.inputs)[1].splitlines()],
            "info": lambda: [f["path"] for f in json.loads(run("info", "--json", *self.inputs)[1])["files"]],
        }
        for tool, sources in cases.items():
            with self.subTest(tool=tool):
                self.assertEqual(sources(), expected_sources)
        for tool, extension, magic in [("gltf", ".glb", b"glTF"), ("render", ".png", b"\x89PNG")]:
            with self.subTest(tool=tool):
                out = self.fresh("several_" + tool)
                code, _, err = run(tool, *self.inputs, "-o", out)
                self.assertEqual(code, 0, err)
                self.assertEqual(file_tree(out), sorted(stem + extension for stem in self.stems))
                for stem in self.stems:
                    with open(os.path.join(out, stem + extension), "rb") as f:
                        self.assertEqual(f.read(len(magic)), magic)

    def test_jobs_4_into_a_folder_gives_the_bytes_of_the_files_one_by_one(self):
        for tool, extension in [("gltf", ".glb"), ("render", ".png")]:
            with self.subTest(tool=tool):
                batch, single = self.fresh("batch_" + tool), self.fresh("single_" + tool)
                os.makedirs(single)
                code, _, err = run(tool, "--jobs", "4", *self.inputs, "-o", batch)
                self.assertEqual(code, 0, err)
                for path, stem in zip(self.files, self.stems):
                    one = os.path.join(single, stem + extension)
                    code, _, err = run(tool, path, "-o", one)
                    self.assertEqual(code, 0, err)
                    with open(one, "rb") as a, open(os.path.join(batch, stem + extension), "rb") as b:
                        self.assertEqual(a.read(), b.read(), stem)
        with self.subTest(tool="json"):
            code, out, err = run("json", "--jobs", "4", *self.inputs)
            self.assertEqual(code, 0, err)
            self.assertEqual(out, b"".join(run("json", "--compact", path)[1] for path in self.files))
        with self.subTest(tool="info"):
            code, out, err = run("info", "--jobs", "4", "--json", *self.inputs)
            self.assertEqual(code, 0, err)
            self.assertEqual([without(f, "loadMs") for f in json.loads(out)["files"]],
                             [without(json.loads(run("info", "--json", p)[1])["files"][0], "loadMs") for p in self.files])

    def test_an_output_extension_that_does_not_fit_is_a_usage_error_naming_it(self):
        one, two = [self.small], [self.small, self.clash]
        cases = [("gltf", one, "out.png", ".png"), ("gltf", one, "out.obj", ".obj"), ("gltf", one, "out", "no extension"),
                 ("render", one, "out.glb", ".glb"), ("render", one, "out.jpg", ".jpg"),
                 ("render", one, "out", "no extension"), ("render", ["--sheet"] + two, "out.gif", ".gif"),
                 ("json", one, "out.txt", ".txt"), ("json", two, "out.json", ".json"),  # JSON Lines: .jsonl
                 ("info", one, "out.json", ".json"), ("info", ["--json"] + one, "out.txt", ".txt")]
        for tool, inputs, output, named in cases:
            with self.subTest(tool=tool, inputs=inputs, output=output):
                folder = self.fresh("extension")
                os.makedirs(folder)
                code, out, err = run(tool, *inputs, "-o", output, cwd=folder)
                self.assertEqual((code, out, os.listdir(folder)), (2, b"", []))
                first = err.decode().splitlines()[0]
                self.assertIn(output, first)
                self.assertIn(named, first)

    def test_o_file_holds_what_standard_output_gets(self):
        cases = [("json", [self.small], "out.json"), ("json", self.inputs, "out.jsonl"),
                 ("info", ["--json", self.small], "out.json"), ("gltf", [self.small], "out.glb"),
                 ("render", [self.small], "out.png")]
        for tool, inputs, output in cases:
            with self.subTest(tool=tool, output=output):
                folder = self.fresh("to_file")
                os.makedirs(folder)
                code, to_file, err = run(tool, *inputs, "-o", output, cwd=folder)
                self.assertEqual((code, to_file, os.listdir(folder)), (0, b"", [output]), err)
                code, streamed, err = run(tool, *inputs, "-o", "-", cwd=folder)
                self.assertEqual(code, 0, err)
                written = read(os.path.join(folder, output))
                if tool == "info":
                    self.assertEqual(info_file(json.loads(streamed)), info_file(json.loads(written)))
                else:
                    self.assertEqual(streamed, written)

    def test_a_default_output_in_an_unwritable_folder_fails_before_loading_and_writes_nothing(self):
        locked = self.fresh("locked")
        os.makedirs(locked)
        shutil.copy(self.small, locked)
        os.chmod(locked, 0o555)
        try:
            try:  # root writes into it all the same: then there is nothing to test
                open(os.path.join(locked, "probe"), "wb").close()
                os.remove(os.path.join(locked, "probe"))
                self.skipTest("this user may write into a folder of mode 555 (root)")
            except PermissionError:
                pass
            for tool, extension in [("gltf", ".glb"), ("render", ".png")]:
                for args, place in [([os.path.join(locked, "small.3ds")], os.path.join(locked, "small" + extension)),
                                    ([locked], os.path.join(locked, "small" + extension)),
                                    ([self.small, self.clash, "-o", locked], os.path.join(locked, "small" + extension))]:
                    with self.subTest(tool=tool, args=args):
                        code, out, err = run(tool, *args)
                        self.assertEqual((code, out, os.listdir(locked)), (1, b"", ["small.3ds"]))
                        lines = err.decode().splitlines()
                        self.assertEqual(len(lines), 1, err)  # nothing was loaded: no report, no warning
                        self.assertIn(place, lines[0])
                        self.assertIn("-o", lines[0])
        finally:
            os.chmod(locked, 0o755)

    def big_outputs(self):
        many = os.path.join(self.work, "many")
        if not os.path.isdir(many):
            os.makedirs(many)
            for i in range(200):
                shutil.copy(self.small, os.path.join(many, "m%03d.3ds" % i))
        return {"json": ["--full", "--normals", self.grid], "gltf": [self.grid, "-o", "-"],
                "render": ["--size", "1024x1024", self.grid, "-o", "-"], "info": [many]}

    def test_a_reader_that_has_gone_before_the_output_ends_the_tool_quietly(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            for tool, args in self.big_outputs().items():
                with self.subTest(tool=tool):
                    done = subprocess.run([TOOLS[tool], *args], stdout=write_end, stderr=subprocess.PIPE, timeout=300)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
        finally:
            os.close(write_end)

    def test_head_c_10_ends_the_tool_quietly(self):
        for tool, args in self.big_outputs().items():
            with self.subTest(tool=tool):
                producer = subprocess.Popen([TOOLS[tool], *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                head = subprocess.run(["head", "-c", "10"], stdin=producer.stdout, stdout=subprocess.PIPE, timeout=300)
                producer.stdout.close()
                stderr = producer.stderr.read()
                producer.stderr.close()
                self.assertEqual((producer.wait(timeout=300), stderr), (0, b""))
                self.assertEqual(len(head.stdout), 10)

    def test_every_tool_words_usage_errors_alike_and_takes_option_equals_value(self):
        outputs = self.fresh("wording")
        os.makedirs(outputs)
        # Per tool: the options it needs besides -o, the output's extension,
        # and what of the output two runs must share.
        cases = {
            "json": ([], ".json", read),
            "gltf": ([], ".glb", read),
            "render": ([], ".png", lambda path: png_pixels(read(path))),
            "info": (["--json"], ".json", lambda path: info_file(json.loads(read(path)))),
            "convert": (["--quiet"], ".stl", read),
        }
        self.assertEqual(sorted(cases), sorted(WORDING_TOOLS))
        for tool, (options, extension, content) in cases.items():
            name = "meshpeek-" + tool
            see = " (see %s --help)" % name
            with self.subTest(tool=tool):
                code, out, _ = run(tool, "--help")
                self.assertEqual(code, 0)
                self.assertTrue(out.decode().startswith("usage: %s " % name), out[:80])
                usage = out.decode().split("\n\n")[0]
                for args, message in [
                        (["--bogus", self.small], "unknown option '--bogus'"),
                        (["--bogus=1", self.small], "unknown option '--bogus'"),
                        (["-x", self.small], "unknown option '-x'"),
                        ([self.small, "--jobs"], "option '--jobs' needs a value"),
                        ([self.small, "--version=2"], "option '--version' takes no value")]:
                    code, out, err = run(tool, *args)
                    lines = err.decode().split("\n")
                    self.assertEqual((code, out, lines[0]), (2, b"", "%s: %s%s" % (name, message, see)), args)
                    self.assertTrue(lines[1].startswith("usage: %s " % name), err)
                    self.assertTrue(usage.startswith(lines[1]), (usage, err))
                # A bad value is told the same whether it comes with = or as the next word.
                spaced, equals = run(tool, "--jobs", "0", self.small), run(tool, "--jobs=0", self.small)
                self.assertEqual(spaced[0], 2)
                self.assertEqual(spaced, equals)
                # --output=FILE writes what --output FILE writes.
                apart, joined = (os.path.join(outputs, tool + how + extension) for how in ("-apart", "-joined"))
                code, _, err = run(tool, *options, self.small, "--output", apart)
                self.assertEqual(code, 0, err)
                code, _, err = run(tool, *options, self.small, "--output=" + joined)
                self.assertEqual(code, 0, err)
                self.assertEqual(content(apart), content(joined))
                self.assertTrue(read(joined))

    def test_help_and_version_that_cannot_be_written_fail_and_say_so(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        for tool in WORDING_TOOLS:
            for option in ["--help", "--version"]:
                with self.subTest(tool=tool, option=option), open("/dev/full", "wb") as full:
                    done = subprocess.run([WORDING_TOOLS[tool], option], stdout=full, stderr=subprocess.PIPE,
                                          timeout=300, check=False)
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn("No space left on device", done.stderr.decode())

    def test_a_missing_file_is_named_with_the_reason(self):
        missing = os.path.join(self.work, "missing.3ds")
        for tool in TOOLS:
            with self.subTest(tool=tool):
                code, _, err = run(tool, missing)
                self.assertEqual(code, 1, err)
                self.assertIn(missing + ": ", err.decode())
                self.assertIn("No such file or directory", err.decode())


def main():
    parser = argparse.ArgumentParser()
    for tool in ["json", "gltf", "render", "info"]:
        parser.add_argument("--" + tool, required=True)
    parser.add_argument("--convert", required=True)
    args, rest = parser.parse_known_args()
    TOOLS.update({tool: os.path.abspath(getattr(args, tool)) for tool in ["json", "gltf", "render", "info"]})
    WORDING_TOOLS.update(TOOLS, convert=os.path.abspath(args.convert))
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
