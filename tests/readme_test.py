#!/usr/bin/env python3
"""The README's examples do what it says: every indented `$ command` line (with
the lines that continue its quoted text) is run by bash in a scratch folder
that sees the shipped samples as samples/, with the built tools on PATH, and
must exit 0 and print exactly the lines that follow it.

Run by CTest as
  readme_test.py --readme README.md --samples samples --bin DIR [--bin DIR ...]
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

README = SAMPLES = None
BIN_DIRS = []
PROMPT = "    $ "
INDENT = "    "


def quotes_open(command):
    try:
        shlex.split(command)
        return False
    except ValueError:
        return True


def examples(text):
    """(line number, command, expected output lines) of every `$` example."""
    found = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if not lines[i].startswith(PROMPT):
            i += 1
            continue
        number, command = i + 1, lines[i][len(PROMPT):]
        i += 1
        while quotes_open(command) and i < len(lines):
            command += "\n" + lines[i]
            i += 1
        output = []
        while i < len(lines) and lines[i].startswith(INDENT) and not lines[i].startswith(PROMPT):
            output.append(lines[i][len(INDENT):])
            i += 1
        found.append((number, command, output))
    return found


def console_text(data):
    """What a console shows: meshpeek's line starts with the byte 0xAF, which
    code page 437 shows as the README's "»"; lines end with CR LF there."""
    return data.decode("cp437").replace("\r\n", "\n")


class ReadmeExamples(unittest.TestCase):
    def test_the_parser_finds_the_examples(self):
        with open(README, encoding="utf-8") as f:
            text = f.read()
        found = examples(text)
        self.assertEqual(len(found), text.count("\n" + PROMPT))
        self.assertGreaterEqual(len(found), 7)
        for number, command, output in found:
            self.assertTrue(output, "README line %d: %r shows no output" % (number, command))

    def test_every_example_prints_what_the_readme_says(self):
        with open(README, encoding="utf-8") as f:
            found = examples(f.read())
        env = dict(os.environ, PATH=os.pathsep.join(BIN_DIRS + [os.environ.get("PATH", "")]))
        for number, command, output in found:
            with self.subTest(line=number, command=command), tempfile.TemporaryDirectory() as folder:
                os.symlink(SAMPLES, os.path.join(folder, "samples"))
                result = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=folder, env=env,
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                self.assertEqual((result.returncode, result.stderr), (0, b""), "README line %d" % number)
                self.assertEqual(console_text(result.stdout), "".join(line + "\n" for line in output),
                                 "README line %d" % number)


def main():
    global README, SAMPLES, BIN_DIRS
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--bin", action="append", required=True)
    args, rest = parser.parse_known_args()
    README, SAMPLES = os.path.abspath(args.readme), os.path.abspath(args.samples)
    BIN_DIRS = [os.path.abspath(d) for d in args.bin]
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
