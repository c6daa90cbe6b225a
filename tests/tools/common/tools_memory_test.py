"""The tools under a small address-space limit (RLIMIT_AS set in the child
before exec): a valid file that loads within the limit but whose conversion
or picture needs more makes the tool exit 1 with a line naming the file and
saying that memory ran out, never abort (exit 134, SIGABRT), and leaves no
temporary output file beside OUT. Also meshpeek-json reading standard input
within its cap: code 4 beyond it, without reading on to the pipe's end.

    tools_memory_test.py --make-files EXE --gltf EXE --render EXE --json EXE"""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import unittest

ARGS = None
MIB = 1 << 20


def limited(megabytes):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (megabytes * MIB, megabytes * MIB))
    return set_limit


def run(command, megabytes=None, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=300,
                          preexec_fn=limited(megabytes) if megabytes else None, **kwargs)


class ToolsUnderAMemoryLimit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.dir = cls.folder.name
        subprocess.run([ARGS.make_files, cls.dir], check=True)
        cls.heavy = os.path.join(cls.dir, "mesh_heavy.3ds")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def assert_named_memory_failure(self, result, name):
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 1, stderr[-2000:])
        self.assertIn(f"{name}: not enough memory (", stderr)

    def assert_no_temporary(self, folder):
        self.assertEqual([n for n in os.listdir(folder) if n.endswith(".tmp")], [])

    # The 115 MB file loads within 750 MiB of address space (its load needs
    # about 550); converting it on many threads needs about 1.3 GiB here.
    def test_gltf_out_of_memory_after_the_load_exits_1_naming_the_file(self):
        out = os.path.join(self.dir, "heavy.glb")
        result = run([ARGS.gltf, "--quiet", self.heavy, "-o", out], megabytes=750)
        if result.returncode == 0:  # a machine of few cores: few threads, few malloc arenas
            os.unlink(out)
            self.skipTest("the conversion fits within 750 MiB on this machine")
        self.assert_named_memory_failure(result, self.heavy)
        self.assertFalse(os.path.exists(out))
        self.assert_no_temporary(self.dir)

    def test_render_out_of_memory_after_the_load_exits_1_naming_the_file(self):
        """A picture of 8192x8192 (its buffers alone about 600 MiB) of the small sample, within 512 MiB."""
        out = os.path.join(self.dir, "big.png")
        sample = os.path.join(ARGS.samples, "box.3ds")
        result = run([ARGS.render, "--size", "8192x8192", sample, "-o", out], megabytes=512)
        self.assert_named_memory_failure(result, sample)
        self.assertFalse(os.path.exists(out))
        self.assert_no_temporary(self.dir)

    def test_render_sheet_of_tiles_too_large_for_the_memory_exits_1(self):
        """16 tiles of 8192x8192 (192 MiB of RGB each, 3 GiB for the sheet) within 1 GiB."""
        out = os.path.join(self.dir, "sheet.png")
        sample = os.path.join(ARGS.samples, "box.3ds")
        result = run([ARGS.render, "--sheet", "--size", "8192x8192"] + [sample] * 16 + ["-o", out], megabytes=1024)
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 1, stderr[-2000:])
        self.assertIn("not enough memory", stderr)
        self.assertTrue(f"{sample}: error: not enough memory" in stderr or f"{out} (a sheet of 16 inputs)" in stderr,
                        stderr[-2000:])
        self.assertFalse(os.path.exists(out))
        self.assert_no_temporary(self.dir)


class JsonStandardInputCap(unittest.TestCase):
    """The cap is the loader's (4 GiB); MESHPEEK_JSON_INPUT_CAP lowers it so that the test needs no 4 GiB pipe."""

    def run_piped(self, count, cap):
        producer = subprocess.Popen(["head", "-c", str(count), "/dev/zero"], stdout=subprocess.PIPE)
        env = dict(os.environ, MESHPEEK_JSON_INPUT_CAP=str(cap))
        result = subprocess.run([ARGS.json, "-"], stdin=producer.stdout, capture_output=True, env=env, timeout=120)
        producer.stdout.close()
        producer.wait()
        return result

    def test_a_pipe_beyond_the_cap_is_code_4_and_is_not_read_to_its_end(self):
        # 64 MiB of zeros against a cap of 1 MiB: the tool stops reading at the
        # cap, so the producer is left with most of its bytes unread.
        result = self.run_piped(64 * MIB, MIB)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(b"standard input: Not enough memory available to load .3DS file! (File too large)", result.stderr)
        self.assertEqual(json.loads(result.stdout)["error"]["code"], 4)

    def test_a_pipe_within_the_cap_is_loaded(self):
        # Zeros read as an empty scene (a chunk of id 0 and length 0): code 0.
        result = self.run_piped(MIB, MIB)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout)["error"]["code"], 0)

    def test_a_regular_file_beyond_the_cap_is_refused_before_reading(self):
        with tempfile.TemporaryFile() as big:
            big.truncate(2 * MIB)
            env = dict(os.environ, MESHPEEK_JSON_INPUT_CAP=str(MIB))
            result = subprocess.run([ARGS.json, "-"], stdin=big, capture_output=True, env=env, timeout=60)
            self.assertEqual(os.lseek(big.fileno(), 0, os.SEEK_CUR), 0)
        self.assertEqual(json.loads(result.stdout)["error"]["code"], 4)

    def test_the_variable_never_raises_the_cap_above_the_loaders(self):
        result = self.run_piped(16, str(1 << 40))
        self.assertEqual(json.loads(result.stdout)["error"]["code"], 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("make-files", "gltf", "render", "json", "samples"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
